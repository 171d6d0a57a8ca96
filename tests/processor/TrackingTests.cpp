// What "tracking" does, end to end: it sets how deep a dip the detector needs
// to call a hop voiced, so a breathy voice counts as voiced at 100 and not at
// 0, while a clean voice is voiced at either. Read from the pitch history that the editor
// draws: a row with a detected note is a voiced hop.

#include "processor/ZelfinAudioProcessor.h"
#include "support/ProcessorHarness.h"
#include "support/SyntheticVoice.h"

#include <gtest/gtest.h>

#include <iostream>

using namespace zelfin::test;

namespace
{
constexpr int blockSize = 512;
constexpr double sampleRate = 48000.0, seconds = 2.0;

// The share of the hops after the onset that the detector took as voiced.
double voicedShare (float trackingPercent, double breath)
{
    ZelfinAudioProcessor p;
    setPlain (p, "tracking", trackingPercent);
    p.prepareToPlay (sampleRate, blockSize);

    VoiceSettings v;
    v.sampleRateHz = sampleRate;
    v.breath = breath;
    v.seed = 7;
    processMono (p, renderVoice (v, { { seconds, 196.0, 247.0 } }), blockSize);

    const auto& engine = p.engines[1];
    const int rows = engine.historyWriteCount.load();
    const int onsetRows = rows / 10;
    int voiced = 0;
    for (int i = onsetRows; i < rows; ++i)
        voiced += engine.pitchHistory[(size_t) (i & zelfin::CorrectionEngine::historyMask)].detectedNote >= 0.0f ? 1 : 0;
    return static_cast<double> (voiced) / static_cast<double> (rows - onsetRows);
}
}

TEST (Tracking, DecidesHowBreathyAVoiceMayBeAndStillCountAsVoiced)
{
    struct Case { double breath; float tracking; double atLeast, atMost; const char* what; };
    // Breath 2: noise through the same formants, about as strong as the voice.
    const Case cases[] = {
        { 0.0, 0.0f, 0.98, 1.0, "a clean voice is voiced at the strictest tracking" },
        { 0.0, 100.0f, 0.98, 1.0, "and at the loosest" },
        { 2.0, 0.0f, 0.0, 0.1, "a breathy voice is unvoiced at the strictest tracking" },
        { 2.0, 50.0f, 0.2, 0.8, "partly voiced at the default" },
        { 2.0, 100.0f, 0.85, 1.0, "and voiced at the loosest" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const double share = voicedShare (c.tracking, c.breath);
        std::cout << "[ measured ] breath " << c.breath << ", tracking " << c.tracking << ": " << 100.0 * share << " % voiced\n";
        EXPECT_GE (share, c.atLeast);
        EXPECT_LE (share, c.atMost);
    }
}
