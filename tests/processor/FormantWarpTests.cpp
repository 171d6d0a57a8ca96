// How far the formants move, end to end through processBlock: a steady sung
// vowel in, and the warp between the input's and the output's harmonic
// envelopes (tests/support/HarmonicEnvelope.h: each harmonic's level, no model
// fit) against the warp that throat and transpose ask for.

#include "processor/ParameterLayout.h"
#include "processor/ZelfinAudioProcessor.h"
#include "support/HarmonicEnvelope.h"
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
// The glide, the stage's fade-in and the first analyses are long over by then.
constexpr double settleSeconds = 0.5, measureSeconds = 1.0;
constexpr double fitLowHz = 300.0, fitHighHz = 3500.0;

struct WarpCase
{
    float throatPercent;
    float transposeSemitones;
    const char* what;
};

constexpr WarpCase warpCases[] = {
    { 70.0f, 0.0f, "throat at its lowest" },
    { 84.0f, 0.0f, "throat of the preset Bright Voice" },
    { 124.0f, 0.0f, "throat of the preset Deep Voice" },
    { 140.0f, 0.0f, "throat at its highest" },
    { 100.0f, 12.0f, "an octave up keeps the formants" },
    { 100.0f, 7.0f, "a fifth up keeps the formants" },
    { 100.0f, -7.0f, "a fifth down keeps the formants" },
    { 100.0f, -12.0f, "an octave down keeps the formants" },
    { 124.0f, 5.0f, "throat and transpose together" },
    { 140.0f, 6.0f, "the stage's strongest compression, x0.505" },
    { 70.0f, -6.0f, "the stage's strongest stretch, x2.02, clamped to 2" },
};

struct Voice
{
    int index;
    double sungHz;
    const char* what;
};

// Sung low enough in each range that the harmonics sample the formants densely.
constexpr Voice voices[] = {
    { 0, 233.08, "Soprano, A#3" },
    { 1, 146.83, "Alto / Tenor, D3" },
    { 2, 98.00, "Low Male, G2" },
};

std::vector<float> settledPart (const std::vector<float>& x, double sampleRate)
{
    const auto first = x.begin() + static_cast<std::ptrdiff_t> (settleSeconds * sampleRate);
    return { first, first + static_cast<std::ptrdiff_t> (measureSeconds * sampleRate) };
}

// The output's exact fundamental, searched a semitone either side of the expected one.
double pitchNear (const std::vector<float>& x, double sampleRate, double expectedHz)
{
    return estimatePitchHz (x.data(), static_cast<int> (x.size()), sampleRate, 0.94 * expectedHz, 1.06 * expectedHz);
}

// The warp of the output's envelope against the input's, in Live or Studio mode.
double measuredWarp (double sampleRate, const Voice& voice, const WarpCase& c, bool studio)
{
    ZelfinAudioProcessor p;
    setPlain (p, "voice", static_cast<float> (voice.index));
    setPlain (p, "mode", studio ? 1.0f : 0.0f);
    setPlain (p, "throat", c.throatPercent);
    setPlain (p, "transpose", c.transposeSemitones);
    // Nothing to correct towards: only throat and transpose act.
    for (const auto* id : zelfin::noteParamIds)
        setPlain (p, id, 0.0f);
    p.prepareToPlay (sampleRate, blockSize);

    VoiceSettings v;
    v.sampleRateHz = sampleRate;
    v.jitter = 0.0;
    // Every harmonic at full strength up to near Nyquist, so the envelope is
    // the formants' alone where a compressing warp reads it.
    v.maxPartialHz = 0.45 * sampleRate;
    const auto input = renderVoice (v, { { settleSeconds + measureSeconds, voice.sungHz, voice.sungHz } });
    const auto output = processMono (p, input, blockSize);

    const auto in = settledPart (input, sampleRate);
    const auto out = settledPart (output, sampleRate);
    const double outF0 = pitchNear (out, sampleRate, voice.sungHz * std::exp2 (c.transposeSemitones / 12.0));
    // The input reaches far enough for a fit of any warp down to 0.4.
    const auto before = measureHarmonics (in, sampleRate, voice.sungHz, 2.5 * fitHighHz + voice.sungHz);
    const auto after = measureHarmonics (out, sampleRate, outF0, fitHighHz + outF0);
    return fitWarpFactor (before, after, fitLowHz, fitHighHz);
}
}

// Throat warps the envelope by 1 / throat; transpose moves the pitch and leaves
// the envelope where it was. Live mode's formant stage does both by warping the
// envelope against the shifter's resampling, and must compress it as well as
// it stretches it.
TEST (FormantWarp, LiveFormantsMoveAsAsked)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto& voice : voices)
            for (const auto& c : warpCases)
            {
                SCOPED_TRACE (testing::Message() << rate << " Hz, " << voice.what << ", " << c.what);
                const double asked = 100.0 / c.throatPercent;
                const double live = measuredWarp (rate, voice, c, false);
                std::cout << "[ measured ] " << rate << " Hz " << voice.what << ", throat " << c.throatPercent
                          << " %, transpose " << c.transposeSemitones << ": asked x" << asked << ", Live x" << live << "\n";
                EXPECT_NEAR (live / asked, 1.0, 0.1);
            }
}

// The measure itself, on the mode that moves formants by resampling grains.
TEST (FormantWarp, StudioFormantsMoveAsAsked)
{
    for (const auto& voice : voices)
        for (const auto& c : warpCases)
        {
            SCOPED_TRACE (testing::Message() << voice.what << ", " << c.what);
            // Studio grains are read at the throat's rate and repeated at the
            // new pitch's: transposition leaves the formants alone.
            const double asked = 100.0 / c.throatPercent;
            const double studio = measuredWarp (48000.0, voice, c, true);
            std::cout << "[ measured ] " << voice.what << ", throat " << c.throatPercent << " %, transpose "
                      << c.transposeSemitones << ": asked x" << asked << ", Studio x" << studio << "\n";
            EXPECT_NEAR (studio / asked, 1.0, 0.1);
        }
}
