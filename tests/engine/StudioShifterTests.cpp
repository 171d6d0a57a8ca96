#include "engine/CorrectionEngine.h"
#include "engine/StudioShifter.h"

#include "../support/FormantEstimate.h"
#include "../support/PitchEstimator.h"
#include "../support/SyntheticVoice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

using zelfin::CorrectionEngine;
using zelfin::PitchMark;

namespace
{
// An engine driven by hand: the test plays the detector (voiced, period,
// pitchRatio) and the ring writes, so the Studio shifter runs on its own.
struct StudioRig
{
    explicit StudioRig (double sampleRate = 48000.0, int voice = 1)
    {
        engine.prepare (sampleRate, voice);
        engine.studioMode = 1;
    }

    // What the detector and the glide would report, set by holdVoiced.
    bool voiced = false;
    double period = 0.0;
    double ratio = 1.0;

    float push (float x)
    {
        engine.history.write (x, x);
        return shifter().process (engine.history, voiced, period, ratio);
    }

    std::vector<float> run (const std::vector<float>& input)
    {
        std::vector<float> out (input.size());
        for (size_t n = 0; n < input.size(); ++n)
            out[n] = push (input[n]);
        return out;
    }

    // What the detector would report for a steady voice.
    void holdVoiced (double periodSamples, double pitchRatio = 1.0)
    {
        voiced = true;
        period = periodSamples;
        ratio = pitchRatio;
    }

    // One process call at the current newest sample, without a new input.
    void processAgain() { shifter().process (engine.history, voiced, period, ratio); }

    zelfin::StudioShifter& shifter() { return engine.studioShifter; }

    // Writes the history up to the newest sample `now` without running the
    // shifter: input (p) and analysis (p) give the samples, silence by default.
    void jumpTo (int64_t now, const std::function<float (int64_t)>& input = silent,
                 const std::function<float (int64_t)>& analysis = silent)
    {
        for (int64_t p = engine.history.getWritePosition(); p <= now; ++p)
            engine.history.write (input (p), analysis (p));
    }

    static float silent (int64_t) { return 0.0f; }

    CorrectionEngine engine;
};

std::vector<float> noise (int numSamples, double level = 0.5)
{
    uint32_t seed = 987654321u;
    std::vector<float> out ((size_t) numSamples);
    for (auto& v : out)
    {
        seed = seed * 1664525u + 1013904223u;
        v = (float) (level * ((double) seed / 2147483648.0 - 1.0));
    }
    return out;
}

// Period in samples of a steady stretch of x from `from` on, by the tests' own
// pitch meter, searched within +-20 % of the expected period.
double measuredPeriod (const std::vector<float>& x, size_t from, double expectedPeriod, double sampleRate = 48000.0)
{
    const double hz = zelfin::test::estimatePitchHz (x.data() + from, (int) (x.size() - from), sampleRate,
                                                     sampleRate / (1.2 * expectedPeriod), sampleRate / (0.8 * expectedPeriod));
    return sampleRate / hz;
}

double cents (double ratio) { return 1200.0 * std::log2 (ratio); }
}

TEST (StudioShifter, UnvoicedInputComesOutDelayedByTheLatency)
{
    struct Case { double rate; int voice; const char* what; };
    const Case cases[] = {
        { 48000, 1, "48 kHz alto / tenor" },
        { 44100, 2, "44.1 kHz low male" },
        { 96000, 0, "96 kHz soprano" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        StudioRig rig (c.rate, c.voice);
        const auto& s = rig.shifter();
        const auto input = noise (20000);
        const auto out = rig.run (input);

        const auto latency = (size_t) s.getLatencySamples();
        for (size_t n = 0; n < latency; ++n)
            ASSERT_EQ (out[n], 0.0f) << n;

        // The first grain (centre 0) is cut around the first mark, one spacing in.
        const auto spacing = (size_t) s.getUnvoicedMarkSpacing();
        for (size_t n = latency + spacing; n < out.size(); ++n)
            ASSERT_NEAR (out[n], input[n - latency], 1e-6) << n;

        for (const auto& mark : s.getPitchMarks())
        {
            ASSERT_FALSE (mark.voiced);
            ASSERT_EQ (std::fmod (mark.position, s.getUnvoicedMarkSpacing()), 0.0);
        }
    }
}

TEST (StudioShifter, VoicedGrainsRepeatAtThePeriodOverTheRatio)
{
    struct Case { double ratio; const char* what; };
    const Case cases[] = {
        { 1.0, "no correction" },
        { std::pow (2.0, 1.0 / 12.0), "one semitone up" },
        { std::pow (2.0, -0.3 / 12.0), "thirty cents down" },
        { 1.5, "a fifth up" },
        { std::pow (2.0, -7.0 / 12.0), "a fifth down" },
        { 2.0, "an octave up" },
        { 0.5, "an octave down" },
    };
    constexpr double f0 = 200.0, rate = 48000.0;
    const auto input = zelfin::test::renderSteadyVowel (rate, f0, 24000);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        StudioRig rig;
        rig.holdVoiced (rate / f0, c.ratio);
        const auto out = rig.run (input);

        const double expected = rig.period / c.ratio;
        const double period = measuredPeriod (out, 8000, expected);
        EXPECT_NEAR (cents (expected / period), 0.0, 2.0);

        const auto& marks = rig.shifter().getPitchMarks();
        for (size_t i = 1; i < marks.size(); ++i)
            ASSERT_GT (marks[i].position, marks[i - 1].position);
    }
}

TEST (StudioShifter, ThroatScalesTheFormantsAndKeepsThePitch)
{
    struct Case { double throat; const char* what; };
    const Case cases[] = {
        { 1.4, "throat 140 %: formants lower" },
        { 0.7, "throat 70 %: formants higher" },
    };
    constexpr double f0 = 100.0, rate = 48000.0;
    const auto formants = zelfin::test::steadyVowelFormants();
    const auto input = zelfin::test::renderSteadyVowel (rate, f0, 48000);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        StudioRig rig;
        rig.holdVoiced (rate / f0);
        rig.shifter().setThroatScale (1.0 / c.throat);
        const auto out = rig.run (input);

        // Each of the two lowest formants has a peak of the output near its
        // scaled place; resampled grains may add weaker peaks between them.
        const std::vector<float> tail (out.begin() + 24000, out.end());
        const auto peaks = zelfin::test::formantPeaksHz (tail, rate, 4);
        for (size_t i = 0; i < 2; ++i)
        {
            const double expected = formants[i].hz / c.throat;
            double nearest = 0.0;
            for (const double p : peaks)
                if (std::abs (p - expected) < std::abs (nearest - expected))
                    nearest = p;
            EXPECT_NEAR (nearest / expected, 1.0, 0.1) << "formant " << i;
        }

        const double period = measuredPeriod (out, 24000, rig.period);
        EXPECT_NEAR (cents (rig.period / period), 0.0, 2.0);
    }
}

TEST (StudioShifter, GrainIsARaisedCosineReadAtTheThroatRate)
{
    struct Case { double throatScale, centre; const char* what; };
    const Case cases[] = {
        { 1.0, 5000.0, "throat 100 %, whole centre: both ends weigh 0" },
        { 1.0 / 1.4, 5000.25, "throat 140 %: source read slower" },
        { 1.0 / 0.7, 5000.5, "throat 70 %: source read faster" },
    };
    constexpr double halfWidth = 100.0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        StudioRig rig;
        auto& e = rig.engine;
        // A ramp: the cubic read reproduces it exactly between samples.
        const auto ramp = [] (int64_t p) { return p >= 4000 && p < 6000 ? (float) (0.0001 * (double) p) : 0.0f; };
        rig.jumpTo ((int64_t) c.centre + rig.shifter().getLatencySamples(), ramp);

        // One grain cut around a mark at its own centre.
        auto& s = rig.shifter();
        s.setThroatScale (c.throatScale);
        s.addGrain (e.history, { c.centre, halfWidth, 1.0, false }, c.centre, halfWidth);

        const auto& weights = s.getOlaWeights();
        const auto& sums = s.getOlaAccumulator();
        const auto first = (int64_t) std::ceil (c.centre - halfWidth), last = (int64_t) std::floor (c.centre + halfWidth);
        EXPECT_EQ (weights[(size_t) ((first - 1) & e.history.getRingMask())], 0.0f);
        EXPECT_EQ (weights[(size_t) ((last + 1) & e.history.getRingMask())], 0.0f);
        for (int64_t j = first; j <= last; ++j)
        {
            const double offset = (double) j - c.centre;
            const auto w = (float) (0.5 * std::cos (M_PI * offset / halfWidth) + 0.5);
            const auto slot = (size_t) (j & e.history.getRingMask());
            ASSERT_NEAR (weights[slot], w, 1e-6f) << j << ": the raised cosine, up to rounding";
            ASSERT_NEAR (sums[slot], w * 0.0001 * (c.centre + offset * c.throatScale), 2e-6) << j;
        }
    }
}

TEST (StudioShifter, VoicedMarkSearch)
{
    struct Case
    {
        bool lastVoiced;
        double period;
        double spikeAt;          // relative to the previous mark; < 0 = silence
        double expectedOffset;   // of the new mark from the previous one
        const char* what;
    };
    const Case cases[] = {
        { false, 100, -1, 100, "silence after an unvoiced mark: the first candidate is too close, replaced" },
        { true, 100, -1, 70, "silence after a voiced mark: the first candidate of the 0.3 radius" },
        { false, 100, 40, 100, "a peak only half a period on is replaced by a whole period" },
        { false, 100, 120, 110, "the candidate nearest the expected place within the peak's reach" },
        { false, 100, 145, 135, "radius 0.5 after an unvoiced mark" },
        { true, 100, 145, 70, "radius 0.3 after a voiced mark: the peak is out of reach" },
        { true, 20, 29, 26, "the energy window keeps 3 samples a side for short periods" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        StudioRig rig;
        auto& e = rig.engine;
        constexpr double previous = 1000.0;
        rig.holdVoiced (c.period, 1.25);
        rig.shifter().appendMark ({ previous, c.period, 1.0, c.lastVoiced }, previous);

        // Just late enough for one search to see its whole last energy window.
        const double radius = (c.lastVoiced ? 0.3 : 0.5) * c.period;
        const double halfWidth = std::max (std::trunc (0.1 * c.period), 3.0);
        const auto spike = [&c] (int64_t p) { return c.spikeAt >= 0.0 && p == (int64_t) (previous + c.spikeAt) ? 1.0f : 0.0f; };
        rig.jumpTo ((int64_t) std::ceil (previous + c.period + radius + halfWidth + 2.0), StudioRig::silent, spike);
        rig.processAgain();

        const auto& s = rig.shifter();
        ASSERT_EQ (s.getPitchMarks().size(), 2u);
        const PitchMark& mark = s.getPitchMarks().back();
        // A spike's energy is a flat box: the fit between samples may move the
        // mark up to one sample off the best candidate, never further.
        EXPECT_NEAR (mark.position, previous + c.expectedOffset, 1.0);
        EXPECT_EQ (mark.period, c.period);
        EXPECT_EQ (mark.ratio, 1.25);
        EXPECT_TRUE (mark.voiced);
        EXPECT_TRUE (s.isLastMarkVoiced());
        EXPECT_EQ (s.getLastMarkPosition(), mark.position);
    }
}

// A mark on a whole sample is up to half a sample off: on a smooth energy peak
// the mark lies where the peak does, between samples. The peaks lie within half
// a sample of the expected place, where the search's pull towards that place
// moves the score's peak by less than the tolerance.
TEST (StudioShifter, VoicedMarkFollowsASmoothPeakBetweenSamples)
{
    struct Case { double period; double peakAt; const char* what; };
    const Case cases[] = {
        { 100, 100.0, "on a sample" },
        { 100, 100.3, "three tenths past one" },
        { 100, 100.5, "halfway between two" },
        { 100, 99.6, "before the expected place" },
        { 450, 450.35, "a long period" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        StudioRig rig;
        auto& e = rig.engine;
        constexpr double previous = 1000.0;
        rig.holdVoiced (c.period);
        rig.shifter().appendMark ({ previous, c.period, 1.0, false }, previous);
        // A burst wider than the energy window, so its energy is a smooth hump.
        const double width = 0.2 * c.period;
        const auto burst = [&c, width] (int64_t m)
        {
            const double x = ((double) m - previous - c.peakAt) / width;
            return (float) std::exp (-x * x);
        };
        rig.jumpTo ((int64_t) std::ceil (previous + 1.5 * c.period + std::trunc (0.1 * c.period) + 2.0), StudioRig::silent, burst);
        rig.processAgain();

        const auto& marks = rig.shifter().getPitchMarks();
        ASSERT_EQ (marks.size(), 2u);
        EXPECT_NEAR (marks.back().position, previous + c.peakAt, 0.05);
    }
}

TEST (StudioShifter, GrainStepIsThePeriodOverTheRatioWithAFloorOf8)
{
    struct Case { PitchMark mark; double expectedStep; const char* what; };
    const Case cases[] = {
        { { 100, 30, 4.0, true }, 8, "7.5 samples raised to 8" },
        { { 100, 30, 2.0, true }, 15, "period / ratio" },
        { { 100, 30, 4.0, false }, 30, "unvoiced marks ignore their ratio" },
        { { 100, 30, std::numeric_limits<double>::quiet_NaN(), true }, 240, "a non-finite step takes the unvoiced spacing" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        StudioRig rig;
        auto& s = rig.shifter();
        // The only mark, the newest sample before the next unvoiced one is due.
        constexpr int64_t now = 1400;
        auto mark = c.mark;
        mark.position = 1300.0;
        s.appendMark (mark, (double) now);
        rig.jumpTo (now);
        rig.processAgain();

        // Grains run from 0 while the output position plus the largest half-width reaches them.
        const double reach = (double) (now - s.getLatencySamples()) + s.getMaxGrainHalfWidth();
        const double steps = std::floor (reach / c.expectedStep) + 1.0;
        EXPECT_EQ (s.getPitchMarks().size(), 1u);
        EXPECT_DOUBLE_EQ (s.getNextSynthesisPosition(), steps * c.expectedStep);
    }
}

TEST (StudioShifter, PruningKeepsTheLastTwoMarksAndErasesInChunks)
{
    struct Case { int oldMarks, recentMarks; size_t cursor; int expectedErased; size_t expectedCursor; const char* what; };
    const Case cases[] = {
        { 300, 0, 100, 298, 0, "all out of range: only the last two stay" },
        { 258, 2, 259, 258, 1, "the cursor stays on its mark" },
        { 256, 10, 5, 0, 5, "fewer than 257 wait" },
        { 259, 0, 258, 257, 1, "257 is enough" },
        { 2, 0, 1, 0, 1, "two marks are never pruned" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        StudioRig rig;
        auto& s = rig.shifter();
        constexpr int64_t now = 100000;
        const double cutoff = (double) now - 0.5 * rig.engine.history.getRingSize();
        for (int i = 0; i < c.oldMarks; ++i)
            s.appendMark ({ cutoff - 10.0 * (c.oldMarks - i), 240, 1, false }, (double) now);
        for (int i = 0; i < c.recentMarks; ++i)
            s.appendMark ({ cutoff + 10.0 * i, 240, 1, false }, (double) now);
        const auto keptFirst = s.getPitchMarks()[(size_t) c.expectedErased].position;
        s.seekMarkCursor (s.getPitchMarks()[c.cursor].position);
        ASSERT_EQ (s.getMarkCursor(), c.cursor);

        s.pruneMarks ((double) now, zelfin::markPruneChunk);

        EXPECT_EQ (s.getPitchMarks().size(), (size_t) (c.oldMarks + c.recentMarks - c.expectedErased));
        EXPECT_EQ (s.getPitchMarks().front().position, keptFirst);
        EXPECT_EQ (s.getMarkCursor(), c.expectedCursor);
    }
}

// The list is reserved in prepare; the audio thread never grows it, not even
// when a period far shorter than any the detector reports fills it.
TEST (StudioShifter, MarkListNeverReallocatesWhileRunning)
{
    struct Case { double period; bool withinDetectorRange; const char* what; };
    const Case cases[] = {
        { 0.9 * 53.333, true, "the shortest period the detector accepts" },
        { 240.0, true, "a typical period" },
        { 4.0, false, "a period no detector reports" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        StudioRig rig;
        auto& e = rig.engine;
        const auto& marks = rig.shifter().getPitchMarks();
        ASSERT_GE (marks.capacity(), zelfin::studioMarkCapacity (e.history.getRingSize(), e.detector.getMinPeriod(), e.detector.getMaxPeriod(), rig.shifter().getUnvoicedMarkSpacing()));
        const auto capacity = marks.capacity();
        rig.holdVoiced (c.period, 1.3);

        const auto input = zelfin::test::renderSteadyVowel (48000, 48000.0 / c.period, 48000);
        const PitchMark* storage = nullptr;
        size_t largest = 0;
        for (int second = 0; second < 10; ++second)
            for (const float x : input)
            {
                const float y = rig.push (x);
                ASSERT_TRUE (std::isfinite (y));
                if (storage == nullptr && ! marks.empty())
                    storage = marks.data();
                largest = std::max (largest, marks.size());
            }

        EXPECT_EQ (marks.capacity(), capacity);
        EXPECT_EQ (marks.data(), storage);
        // Within the detector's range the list settles below its capacity: the
        // forced pruning of a full list never acts there.
        if (c.withinDetectorRange)
            EXPECT_LT (largest, capacity);
        for (size_t i = 1; i < marks.size(); ++i)
            ASSERT_GT (marks[i].position, marks[i - 1].position);
    }
}

TEST (StudioShifter, ResetSilencesTheOutputForTheLatency)
{
    StudioRig rig;
    auto& e = rig.engine;
    rig.run (noise (5000));
    e.reset();
    EXPECT_TRUE (rig.shifter().getPitchMarks().empty());

    const int latency = rig.shifter().getLatencySamples();
    const auto out = rig.run (noise (latency + 1));
    for (int n = 0; n < latency; ++n)
        ASSERT_EQ (out[(size_t) n], 0.0f);
}
