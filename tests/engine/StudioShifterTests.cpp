#include "engine/CorrectionEngine.h"
#include "engine/StudioShifter.h"

#include "../support/FormantEstimate.h"
#include "../support/PitchEstimator.h"
#include "../support/SyntheticVoice.h"

#include <gtest/gtest.h>

#include <cmath>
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

    double ratio = 1.0;   // the glide's ratio, set by holdVoiced

    float push (float x)
    {
        const auto slot = (size_t) (engine.history.writePosition & engine.history.ringMask);
        engine.history.inputRing[slot] = x;
        engine.history.analysisRing[slot] = x;
        ++engine.history.writePosition;
        return engine.studioShifter.process (engine.history, engine.detector.voiced, engine.detector.period, ratio);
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
        engine.detector.voiced = true;
        engine.detector.period = periodSamples;
        ratio = pitchRatio;
    }

    // Leaves the newest sample at `now` without running the shifter.
    void jumpTo (int64_t now) { engine.history.writePosition = now + 1; }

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
        const auto& e = rig.engine;
        const auto input = noise (20000);
        const auto out = rig.run (input);

        const auto latency = (size_t) e.studioShifter.studioLatency;
        for (size_t n = 0; n < latency; ++n)
            ASSERT_EQ (out[n], 0.0f) << n;

        // The first grain (centre 0) is cut around the first mark, one spacing in.
        const auto spacing = (size_t) e.studioShifter.unvoicedMarkSpacing;
        for (size_t n = latency + spacing; n < out.size(); ++n)
            ASSERT_NEAR (out[n], input[n - latency], 1e-6) << n;

        for (size_t i = 0; i < e.studioShifter.pitchMarks.size(); ++i)
        {
            ASSERT_FALSE (e.studioShifter.pitchMarks[i].voiced);
            ASSERT_EQ (std::fmod (e.studioShifter.pitchMarks[i].position, e.studioShifter.unvoicedMarkSpacing), 0.0);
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
        auto& e = rig.engine;
        rig.holdVoiced (rate / f0, c.ratio);
        const auto out = rig.run (input);

        const double expected = e.detector.period / c.ratio;
        const double period = measuredPeriod (out, 8000, expected);
        EXPECT_NEAR (cents (expected / period), 0.0, 2.0);

        for (size_t i = 1; i < e.studioShifter.pitchMarks.size(); ++i)
            ASSERT_GT (e.studioShifter.pitchMarks[i].position, e.studioShifter.pitchMarks[i - 1].position);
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
        auto& e = rig.engine;
        rig.holdVoiced (rate / f0);
        e.studioShifter.throatScale = 1.0 / c.throat;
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

        const double period = measuredPeriod (out, 24000, e.detector.period);
        EXPECT_NEAR (cents (e.detector.period / period), 0.0, 2.0);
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
        for (int64_t p = 4000; p < 6000; ++p)
            e.history.inputRing[(size_t) (p & e.history.ringMask)] = (float) (0.0001 * (double) p);

        const int64_t now = (int64_t) c.centre + e.studioShifter.studioLatency;
        rig.jumpTo (now);
        // One grain due exactly now, cut around a mark at its own centre.
        e.studioShifter.nextSynthesisPosition = c.centre;
        e.studioShifter.pitchMarks.push_back ({ c.centre, halfWidth, 1.0, false });
        e.studioShifter.lastMarkPosition = (double) now;
        e.studioShifter.throatScale = c.throatScale;
        const double outPos = (double) (now - e.studioShifter.studioLatency);
        e.studioShifter.nextSynthesisPosition = outPos + e.studioShifter.maxGrainHalfWidth;
        const double centre = e.studioShifter.nextSynthesisPosition;
        e.studioShifter.pitchMarks.back().position = centre;

        e.studioShifter.process (e.history, e.detector.voiced, e.detector.period, rig.ratio);
        EXPECT_EQ (e.studioShifter.nextSynthesisPosition, centre + halfWidth);

        const auto first = (int64_t) std::ceil (centre - halfWidth), last = (int64_t) std::floor (centre + halfWidth);
        EXPECT_EQ (e.studioShifter.olaWeights[(size_t) ((first - 1) & e.history.ringMask)], 0.0f);
        EXPECT_EQ (e.studioShifter.olaWeights[(size_t) ((last + 1) & e.history.ringMask)], 0.0f);
        for (int64_t j = first; j <= last; ++j)
        {
            const double offset = (double) j - centre;
            const auto w = (float) (0.5 * std::cos (M_PI * offset / halfWidth) + 0.5);
            const auto slot = (size_t) (j & e.history.ringMask);
            ASSERT_NEAR (e.studioShifter.olaWeights[slot], w, 1e-6f) << j << ": the raised cosine, up to rounding";
            ASSERT_NEAR (e.studioShifter.olaAccumulator[slot], w * 0.0001 * (centre + offset * c.throatScale), 2e-6) << j;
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
        e.studioShifter.lastMarkPosition = previous;
        e.studioShifter.lastMarkVoiced = c.lastVoiced;
        e.studioShifter.nextSynthesisPosition = 1.0e9;   // no grains: only the marks
        if (c.spikeAt >= 0.0)
            e.history.analysisRing[(size_t) (previous + c.spikeAt)] = 1.0f;

        // Just late enough for one search to see its whole last energy window.
        const double radius = (c.lastVoiced ? 0.3 : 0.5) * c.period;
        const double halfWidth = std::max (std::trunc (0.1 * c.period), 3.0);
        rig.jumpTo ((int64_t) std::ceil (previous + c.period + radius + halfWidth + 2.0));
        e.studioShifter.process (e.history, e.detector.voiced, e.detector.period, rig.ratio);

        ASSERT_EQ (e.studioShifter.pitchMarks.size(), 1u);
        const PitchMark& mark = e.studioShifter.pitchMarks[0];
        // A spike's energy is a flat box: the fit between samples may move the
        // mark up to one sample off the best candidate, never further.
        EXPECT_NEAR (mark.position, previous + c.expectedOffset, 1.0);
        EXPECT_EQ (mark.period, c.period);
        EXPECT_EQ (mark.ratio, 1.25);
        EXPECT_TRUE (mark.voiced);
        EXPECT_TRUE (e.studioShifter.lastMarkVoiced);
        EXPECT_EQ (e.studioShifter.lastMarkPosition, mark.position);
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
        e.studioShifter.lastMarkPosition = previous;
        e.studioShifter.lastMarkVoiced = false;
        e.studioShifter.nextSynthesisPosition = 1.0e9;
        // A burst wider than the energy window, so its energy is a smooth hump.
        const double width = 0.2 * c.period;
        for (int64_t m = 0; m < (int64_t) e.history.analysisRing.size(); ++m)
        {
            const double x = ((double) m - previous - c.peakAt) / width;
            e.history.analysisRing[(size_t) m] = (float) std::exp (-x * x);
        }

        rig.jumpTo ((int64_t) std::ceil (previous + 1.5 * c.period + std::trunc (0.1 * c.period) + 2.0));
        e.studioShifter.process (e.history, e.detector.voiced, e.detector.period, rig.ratio);

        ASSERT_EQ (e.studioShifter.pitchMarks.size(), 1u);
        EXPECT_NEAR (e.studioShifter.pitchMarks[0].position, previous + c.peakAt, 0.05);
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
        auto& e = rig.engine;
        e.studioShifter.pitchMarks.push_back (c.mark);
        e.studioShifter.lastMarkPosition = 299.0;
        rig.jumpTo (299);
        constexpr double start = -1000.0;
        e.studioShifter.nextSynthesisPosition = start;
        e.studioShifter.process (e.history, e.detector.voiced, e.detector.period, rig.ratio);

        // Grains run while the output position plus the largest half-width reaches them.
        const double reach = 299.0 - e.studioShifter.studioLatency + e.studioShifter.maxGrainHalfWidth;
        const double steps = std::floor ((reach - start) / c.expectedStep) + 1.0;
        EXPECT_DOUBLE_EQ (e.studioShifter.nextSynthesisPosition, start + steps * c.expectedStep);
    }
}

TEST (StudioShifter, PruningKeepsTheLastTwoMarksAndErasesInChunks)
{
    struct Case { int oldMarks, recentMarks; size_t cursor; int expectedErased; size_t expectedCursor; const char* what; };
    const Case cases[] = {
        { 300, 0, 100, 298, 0, "all out of range: only the last two stay" },
        { 258, 2, 270, 258, 12, "the cursor stays on its mark" },
        { 256, 10, 5, 0, 5, "fewer than 257 wait" },
        { 259, 0, 258, 257, 1, "257 is enough" },
        { 2, 0, 1, 0, 1, "two marks are never pruned" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        StudioRig rig;
        auto& e = rig.engine;
        constexpr int64_t now = 100000;
        const double cutoff = (double) now - 0.5 * e.history.ringSize;
        for (int i = 0; i < c.oldMarks; ++i)
            e.studioShifter.pitchMarks.push_back ({ cutoff - 10.0 * (c.oldMarks - i), 240, 1, false });
        for (int i = 0; i < c.recentMarks; ++i)
            e.studioShifter.pitchMarks.push_back ({ cutoff + 10.0 * i, 240, 1, false });
        const auto keptFirst = e.studioShifter.pitchMarks[(size_t) c.expectedErased].position;
        e.studioShifter.markCursor = c.cursor;
        e.studioShifter.lastMarkPosition = (double) now;
        e.studioShifter.nextSynthesisPosition = 1.0e9;
        rig.jumpTo (now);
        e.studioShifter.process (e.history, e.detector.voiced, e.detector.period, rig.ratio);

        EXPECT_EQ (e.studioShifter.pitchMarks.size(), (size_t) (c.oldMarks + c.recentMarks - c.expectedErased));
        EXPECT_EQ (e.studioShifter.pitchMarks.front().position, keptFirst);
        EXPECT_EQ (e.studioShifter.markCursor, c.expectedCursor);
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
        ASSERT_GE (e.studioShifter.pitchMarks.capacity(), zelfin::studioMarkCapacity (e.history.ringSize, e.detector.minPeriod, e.detector.maxPeriod, e.studioShifter.unvoicedMarkSpacing));
        const auto capacity = e.studioShifter.pitchMarks.capacity();
        rig.holdVoiced (c.period, 1.3);

        const auto input = zelfin::test::renderSteadyVowel (48000, 48000.0 / c.period, 48000);
        const PitchMark* storage = nullptr;
        size_t largest = 0;
        for (int second = 0; second < 10; ++second)
            for (const float x : input)
            {
                const float y = rig.push (x);
                ASSERT_TRUE (std::isfinite (y));
                if (storage == nullptr && ! e.studioShifter.pitchMarks.empty())
                    storage = e.studioShifter.pitchMarks.data();
                largest = std::max (largest, e.studioShifter.pitchMarks.size());
            }

        EXPECT_EQ (e.studioShifter.pitchMarks.capacity(), capacity);
        EXPECT_EQ (e.studioShifter.pitchMarks.data(), storage);
        // Within the detector's range the list settles below its capacity: the
        // forced pruning of a full list never acts there.
        if (c.withinDetectorRange)
            EXPECT_LT (largest, capacity);
        for (size_t i = 1; i < e.studioShifter.pitchMarks.size(); ++i)
            ASSERT_GT (e.studioShifter.pitchMarks[i].position, e.studioShifter.pitchMarks[i - 1].position);
    }
}

TEST (StudioShifter, ResetSilencesTheOutputForTheLatency)
{
    StudioRig rig;
    auto& e = rig.engine;
    rig.run (noise (5000));
    e.reset();
    EXPECT_TRUE (e.studioShifter.pitchMarks.empty());

    const auto out = rig.run (noise (e.studioShifter.studioLatency + 1));
    for (int n = 0; n < e.studioShifter.studioLatency; ++n)
        ASSERT_EQ (out[(size_t) n], 0.0f);
}
