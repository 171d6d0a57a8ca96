// Studio mode must keep a steady voice as periodic as it came in: end to end
// through processBlock, the output's cycle-to-cycle jitter and its
// harmonics-to-noise ratio, measured by tests/support/Periodicity.h (cycle
// matching and autocorrelation, nothing the engine uses), against the input's.

#include "processor/ZelfinAudioProcessor.h"
#include "support/Periodicity.h"
#include "support/PitchEstimator.h"
#include "support/ProcessorHarness.h"
#include "support/SyntheticVoice.h"

#include <gtest/gtest.h>

#include <iostream>

using namespace zelfin::test;

namespace
{
constexpr int blockSize = 512;
// The glide onto the note is long over by then.
constexpr double settleSeconds = 0.6, totalSeconds = 1.6;

struct Steady
{
    int voice;
    double sungHz;
    const char* what;
};

// On the note, so the correction holds still: what is left is the shifter's own.
constexpr Steady steadyVoices[] = {
    { 0, 587.33, "Soprano, D5: the shortest periods, where a whole-sample error weighs most" },
    { 1, 220.00, "Alto / Tenor, A3" },
    { 2, 98.00, "Low Male, G2" },
};

struct Periodicity
{
    double jitterPercent;
    double hnrDb;
};

Periodicity measure (const std::vector<float>& x, double sampleRate, double expectedHz)
{
    const auto from = static_cast<size_t> (settleSeconds * sampleRate);
    const double hz = estimatePitchHz (x.data() + from, static_cast<int> (x.size() - from), sampleRate,
                                       0.94 * expectedHz, 1.06 * expectedHz);
    const double period = sampleRate / hz;
    return { jitterPercent (cycleLengths (x, from, x.size(), period)), harmonicsToNoiseDb (x, from, x.size(), period) };
}
}

TEST (StudioJitter, SteadyVowelStaysPeriodic)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto& v : steadyVoices)
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, " << v.what);
            ZelfinAudioProcessor p;
            setPlain (p, "voice", static_cast<float> (v.voice));
            setPlain (p, "mode", 1.0f);
            p.prepareToPlay (rate, blockSize);

            const auto input = renderSteadyVowel (rate, v.sungHz, static_cast<int> (totalSeconds * rate));
            const auto output = processMono (p, input, blockSize);

            const auto in = measure (input, rate, v.sungHz);
            const auto out = measure (output, rate, v.sungHz);
            std::cout << "[ measured ] " << rate << " Hz " << v.what << ": jitter in " << in.jitterPercent << " %, out "
                      << out.jitterPercent << " %; HNR in " << in.hnrDb << " dB, out " << out.hnrDb << " dB\n";

            EXPECT_LT (out.jitterPercent, 0.03);
            EXPECT_GT (out.hnrDb, in.hnrDb - 6.0);
        }
}
