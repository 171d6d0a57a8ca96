// End to end through processBlock: Studio correction, transposition and throat
// in both modes, measured on a synthetic sung vowel by the tests' own pitch
// meter and formant estimate; and the reported latency against the delay the
// output really has.

#include "processor/ParameterLayout.h"
#include "processor/ZelfinAudioProcessor.h"
#include "support/FormantEstimate.h"
#include "support/PitchEstimator.h"
#include "support/ProcessorHarness.h"
#include "support/SyntheticVoice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

using namespace zelfin::test;

namespace
{
constexpr int blockSize = 512;

enum class Mode { live, studio };

const char* nameOf (Mode m) { return m == Mode::studio ? "Studio" : "Live"; }

struct Singer
{
    ZelfinAudioProcessor p;
    double sampleRate;

    Singer (double rate, int voice, Mode mode) : sampleRate (rate)
    {
        setPlain (p, "voice", static_cast<float> (voice));
        setPlain (p, "mode", mode == Mode::studio ? 1.0f : 0.0f);
        p.prepareToPlay (rate, blockSize);
    }

    // Leaves nothing to correct towards, so only transpose and throat act.
    void allowNoNotes()
    {
        for (const auto* id : zelfin::noteParamIds)
            setPlain (p, id, 0.0f);
    }

    std::vector<float> sing (double hz, double seconds)
    {
        VoiceSettings v;
        v.sampleRateHz = sampleRate;
        v.jitter = 0.0005;
        return renderVoice (v, { { seconds, hz, hz } });
    }

    // The settled part of a signal, from fromSeconds on.
    std::vector<float> from (const std::vector<float>& x, double fromSeconds) const
    {
        return { x.begin() + static_cast<std::ptrdiff_t> (fromSeconds * sampleRate), x.end() };
    }

    double pitchHz (const std::vector<float>& x, double fromSeconds) const
    {
        const auto settled = from (x, fromSeconds);
        return estimatePitchHz (settled.data(), static_cast<int> (settled.size()), sampleRate, 50.0, 2000.0);
    }
};

// Where the wet path's copy of the input sits in the output: the lag of the
// largest cross-correlation.
int measuredDelay (const std::vector<float>& input, const std::vector<float>& output, size_t from, int maxDelay)
{
    int best = -1;
    double bestValue = 0.0;
    for (int lag = 0; lag <= maxDelay; ++lag)
    {
        double sum = 0.0;
        for (size_t n = from; n < output.size(); ++n)
            sum += (double) output[n] * input[n - (size_t) lag];
        if (sum > bestValue)
        {
            bestValue = sum;
            best = lag;
        }
    }
    return best;
}

std::vector<float> noise (size_t length)
{
    uint32_t seed = 2024u;
    std::vector<float> out (length);
    for (auto& v : out)
    {
        seed = seed * 1664525u + 1013904223u;
        v = 0.3f * (static_cast<float> (seed >> 8) / 8388608.0f - 1.0f);
    }
    return out;
}
}

// Studio grains are cut at the input's own rate, so the envelope stays where it
// was; in Live mode the formant stage warps it against the shifter's resampling,
// which the 14-pole measure sees a little less exactly than Studio's.
TEST (FormantQuality, TransposeMovesThePitchAndKeepsTheFormants)
{
    struct Case { Mode mode; float semitones; int voice; double sungNote; };
    // Sung notes low enough that input and output harmonics both sample the
    // formants densely.
    constexpr Case cases[] = {
        { Mode::live, 7.0f, 2, 46.3 },   { Mode::live, -7.0f, 1, 52.3 },
        { Mode::live, 12.0f, 2, 43.3 },  { Mode::live, -12.0f, 1, 55.0 },
        { Mode::studio, 7.0f, 2, 46.3 }, { Mode::studio, -7.0f, 1, 52.3 },
        { Mode::studio, 12.0f, 2, 43.3 }, { Mode::studio, -12.0f, 1, 55.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << nameOf (c.mode) << ", transpose " << c.semitones);
        Singer s (48000, c.voice, c.mode);
        s.allowNoNotes();
        setPlain (s.p, "transpose", c.semitones);
        const auto input = s.sing (noteToHz (c.sungNote), 1.5);
        const auto output = processMono (s.p, input, blockSize);

        EXPECT_NEAR (centsBetween (s.pitchHz (output, 0.5), s.pitchHz (input, 0.5)), 100.0 * c.semitones, 3.0);

        const auto before = fitEnvelope (s.from (input, 0.5), s.sampleRate);
        const auto after = fitEnvelope (s.from (output, 0.5), s.sampleRate);
        const double shapeChange = envelopeDistanceDb (after, before);
        const double followingPitch = envelopeDistanceDb (before, before, std::exp2 (c.semitones / 12.0));
        std::cout << "[ measured ] " << nameOf (c.mode) << " transpose " << c.semitones << ": envelope " << shapeChange
                  << " dB from the input's (" << followingPitch << " dB if it followed the pitch)\n";

        if (c.mode == Mode::studio)
        {
            EXPECT_LT (shapeChange, 2.5);
            const auto peaksBefore = formantPeaksHz (s.from (input, 0.5), s.sampleRate, 2);
            const auto peaksAfter = formantPeaksHz (s.from (output, 0.5), s.sampleRate, 2);
            ASSERT_EQ (peaksBefore.size(), 2u);
            ASSERT_EQ (peaksAfter.size(), 2u);
            for (size_t i = 0; i < 2; ++i)
                EXPECT_NEAR (peaksAfter[i] / peaksBefore[i], 1.0, 0.1) << "formant " << i + 1;
        }
        else
        {
            EXPECT_LT (shapeChange, 0.3 * followingPitch);
        }
    }
}

TEST (FormantQuality, ThroatMovesTheFormantsAndKeepsThePitch)
{
    struct Case { Mode mode; float throatPercent; };
    constexpr Case cases[] = {
        { Mode::live, 70.0f }, { Mode::live, 140.0f }, { Mode::studio, 70.0f }, { Mode::studio, 140.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << nameOf (c.mode) << ", throat " << c.throatPercent);
        Singer s (48000, 1, c.mode);
        s.allowNoNotes();
        setPlain (s.p, "throat", c.throatPercent);
        const auto input = s.sing (noteToHz (50.2), 1.5);
        const auto output = processMono (s.p, input, blockSize);

        EXPECT_NEAR (centsBetween (s.pitchHz (output, 0.5), s.pitchHz (input, 0.5)), 0.0, 3.0);

        const double scale = 100.0 / c.throatPercent;
        const auto before = fitEnvelope (s.from (input, 0.5), s.sampleRate);
        const auto after = fitEnvelope (s.from (output, 0.5), s.sampleRate);
        const double centroidRatio = envelopeCentroidHz (after) / envelopeCentroidHz (before);
        std::cout << "[ measured ] " << nameOf (c.mode) << " throat " << c.throatPercent << " %: envelope centroid x "
                  << centroidRatio << ", " << envelopeDistanceDb (after, before, scale) << " dB from the input's scaled by "
                  << scale << "\n";

        // Both modes move the whole envelope, compressing it as well as stretching it.
        EXPECT_LT (envelopeDistanceDb (after, before, scale), 3.5);
        const auto peaksBefore = formantPeaksHz (s.from (input, 0.5), s.sampleRate, 2);
        const auto peaksAfter = formantPeaksHz (s.from (output, 0.5), s.sampleRate, 2);
        ASSERT_EQ (peaksBefore.size(), 2u);
        ASSERT_EQ (peaksAfter.size(), 2u);
        for (size_t i = 0; i < 2; ++i)
            EXPECT_NEAR (peaksAfter[i] / peaksBefore[i], scale, 0.1 * scale) << "formant " << i + 1;
    }
}

// Unvoiced input is neither corrected nor spliced: the wet path is the input
// delayed, and that delay is what the host must be told.
TEST (Latency, ReportedLatencyIsTheMeasuredDelay)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const int voice : { 0, 1, 2 })
            for (const Mode mode : { Mode::live, Mode::studio })
            {
                SCOPED_TRACE (testing::Message() << rate << " Hz, voice " << voice << ", " << nameOf (mode));
                Singer s (rate, voice, mode);
                const auto input = noise (static_cast<size_t> (0.25 * rate));
                const auto output = processMono (s.p, input, blockSize);
                const int reported = s.p.getLatencySamples();
                EXPECT_EQ (measuredDelay (input, output, static_cast<size_t> (0.1 * rate), 2 * reported + 100), reported);
            }
}

TEST (Latency, SwitchDuringPlaybackTellsTheHostTheNewDelay)
{
    struct Step { int voice; Mode mode; };
    constexpr Step steps[] = { { 1, Mode::live }, { 2, Mode::studio }, { 0, Mode::studio }, { 0, Mode::live }, { 2, Mode::live } };
    Singer s (48000, steps[0].voice, steps[0].mode);
    const auto input = noise (static_cast<size_t> (0.2 * s.sampleRate));
    for (const auto& step : steps)
    {
        SCOPED_TRACE (testing::Message() << "voice " << step.voice << ", " << nameOf (step.mode));
        *s.p.voiceParam = static_cast<float> (step.voice);
        *s.p.modeParam = step.mode == Mode::studio ? 1.0f : 0.0f;
        const auto output = processMono (s.p, input, blockSize);
        // The message thread reports the change.
        s.p.handleUpdateNowIfNeeded();
        const int reported = s.p.getLatencySamples();
        EXPECT_EQ (reported, s.p.engines[(size_t) step.voice].getLatencySamples());
        EXPECT_EQ (measuredDelay (input, output, static_cast<size_t> (0.1 * s.sampleRate), 2 * reported + 100), reported);
    }
}
