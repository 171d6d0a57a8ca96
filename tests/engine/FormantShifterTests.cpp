#include "engine/FormantShifter.h"

#include "../support/FormantEstimate.h"
#include "../support/SyntheticVoice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

using zelfin::FormantShifter;

namespace
{
FormantShifter preparedStage (double sampleRate = 48000.0, bool soprano = false)
{
    FormantShifter stage;
    stage.prepare (sampleRate, soprano);
    return stage;
}

std::vector<float> run (FormantShifter& stage, const std::vector<float>& input)
{
    std::vector<float> out (input.size());
    for (size_t n = 0; n < input.size(); ++n)
        out[n] = stage.process (input[n]);
    return out;
}

std::vector<float> vowel (double sampleRate, int numSamples, double f0Hz = 120.0)
{
    return zelfin::test::renderSteadyVowel (sampleRate, f0Hz, numSamples);
}

// The step-up recursion: prediction polynomial 1, a1 .. ap from reflections,
// in the sign convention of the lattices.
std::vector<double> polynomialFromReflections (const std::vector<double>& reflections)
{
    std::vector<double> a { 1.0 };
    for (const double k : reflections)
    {
        auto next = a;
        next.push_back (k);
        for (size_t j = 1; j < a.size(); ++j)
            next[j] = a[j] + k * a[a.size() - j];
        a = next;
    }
    return a;
}

std::complex<double> responseAt (const std::vector<double>& polynomial, double hz, double sampleRate)
{
    std::complex<double> sum;
    for (size_t i = 0; i < polynomial.size(); ++i)
        sum += polynomial[i] * std::polar (1.0, -2.0 * M_PI * hz * (double) i / sampleRate);
    return sum;
}

double harmonicMagnitude (const std::vector<float>& x, size_t from, size_t to, double hz, double sampleRate)
{
    std::complex<double> sum;
    for (size_t n = from; n < to; ++n)
    {
        const double w = 0.5 - 0.5 * std::cos (2.0 * M_PI * (double) (n - from) / (double) (to - from));
        sum += w * (double) x[n] * std::polar (1.0, -2.0 * M_PI * hz * (double) n / sampleRate);
    }
    return std::abs (sum);
}
}

TEST (FormantShifter, PrepareSizesAndTables)
{
    struct Case { double rate; bool soprano; int order, hop, window; };
    const Case cases[] = {
        { 44100, true, 29, 221, 1411 }, { 44100, false, 40, 221, 1411 },
        { 48000, true, 32, 240, 1536 }, { 48000, false, 44, 240, 1536 },
        { 96000, true, 64, 480, 3072 }, { 96000, false, 72, 480, 3072 },
        { 8000, false, 12, 40, 256 },   // the order and the window have floors
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, soprano " << c.soprano);
        auto stage = preparedStage (c.rate, c.soprano);
        EXPECT_EQ (stage.order, c.order);
        EXPECT_EQ (stage.hop, c.hop);
        EXPECT_EQ (stage.window, c.window);
        EXPECT_EQ (stage.currentA.size(), (size_t) c.order);
        EXPECT_EQ (stage.synthesisState.size(), (size_t) c.order + 1);
        EXPECT_EQ (stage.ring.size(), 8192u);
    }

    auto stage = preparedStage();
    // The power response of the 0.97 pre-emphasis: 0.03^2 at DC, 1.97^2 at Nyquist.
    EXPECT_NEAR (stage.preEmphasisResponse[0], 0.0009, 1e-12);
    EXPECT_NEAR (stage.preEmphasisResponse[512], 3.8809, 1e-12);
    EXPECT_GT (stage.hann.front(), 0.0);
    EXPECT_GT (stage.hann.back(), 0.0);
    EXPECT_NEAR (stage.hann.front(), stage.hann.back(), 1e-15);
}

TEST (FormantShifter, IdleWithinPointFourPercentOfNoWarp)
{
    struct Case { double warpRatio; bool active; const char* what; };
    const Case cases[] = {
        { 1.0, false, "no warp" },
        { 1.004, false, "the threshold itself is idle" },
        { 0.996, false, "the threshold below" },
        { 1.0041, true, "just past the threshold" },
        { 0.9959, true, "just past it below" },
    };
    const auto input = vowel (48000, 20000);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto stage = preparedStage();
        stage.warpRatio = c.warpRatio;

        stage.process (input[0]);
        EXPECT_DOUBLE_EQ (stage.stageMix, c.active ? 0.002 : 0.0);

        bool bitExact = true;
        for (size_t n = 1; n < input.size(); ++n)
            bitExact &= stage.process (input[n]) == input[n];

        EXPECT_EQ (bitExact, ! c.active);
        // An idle stage never analyses: its targets stay at zero.
        EXPECT_EQ (stage.targetA[0] != 0.0, c.active);
    }
}

TEST (FormantShifter, StageMixFadesInAndOut)
{
    auto stage = preparedStage();
    stage.warpRatio = 0.8;
    const auto input = vowel (48000, 2300);
    run (stage, input);
    // 1 - 0.998^2300
    EXPECT_NEAR (stage.stageMix, 0.99, 0.001);

    stage.warpRatio = 1.0;
    const auto tail = vowel (48000, 6000);
    const auto out = run (stage, tail);
    EXPECT_EQ (stage.stageMix, 0.0);
    EXPECT_EQ (out.back(), tail.back());
}

TEST (FormantShifter, LevinsonDurbinRecoversAllPoleModels)
{
    struct Case { std::vector<double> a; const char* what; };
    const Case cases[] = {
        { { -1.6, 0.9 }, "AR(2), one resonance" },
        { { -2.2137, 2.9403, -2.1697, 0.9606 }, "AR(4), two resonances" },
        { { 0.5, 0.25 }, "AR(2), low-pass" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The exact autocorrelation of the model driven by unit white noise is
        // that of its impulse response.
        std::vector<double> h (20000, 0.0);
        for (size_t n = 0; n < h.size(); ++n)
        {
            double v = n == 0 ? 1.0 : 0.0;
            for (size_t j = 0; j < c.a.size() && j < n; ++j)
                v -= c.a[j] * h[n - 1 - j];
            h[n] = v;
        }

        auto stage = preparedStage();
        for (size_t lag = 0; lag < stage.autocorrelation.size(); ++lag)
        {
            double sum = 0.0;
            for (size_t n = lag; n < h.size(); ++n)
                sum += h[n] * h[n - lag];
            stage.autocorrelation[lag] = sum;
        }

        std::vector<double> reflections ((size_t) stage.order, 99.0);
        stage.levinsonDurbin (reflections, 0.995);

        EXPECT_EQ (stage.lpcCoefficients[0], 1.0);
        for (size_t i = 1; i < stage.lpcCoefficients.size(); ++i)
            EXPECT_NEAR (stage.lpcCoefficients[i], i <= c.a.size() ? c.a[i - 1] : 0.0, 1e-9) << "a" << i;
        for (size_t i = c.a.size(); i < reflections.size(); ++i)
            EXPECT_NEAR (reflections[i], 0.0, 1e-9) << "k" << i;
        EXPECT_NEAR (c.a.size() == 2 ? reflections[1] : 0.9606, c.a.back(), 1e-9);
        // The innovation variance of the model.
        EXPECT_NEAR (stage.predictionError, 1.0, 1e-9);
    }
}

TEST (FormantShifter, LevinsonDurbinStopsOnAPerfectPredictionAndLimitsReflections)
{
    auto stage = preparedStage();
    // A pure tone is predicted exactly from two samples: k2 = 1 ends the recursion.
    const double w = 0.3;
    for (size_t lag = 0; lag < stage.autocorrelation.size(); ++lag)
        stage.autocorrelation[lag] = std::cos (w * (double) lag);

    std::vector<double> reflections ((size_t) stage.order, 99.0);
    stage.levinsonDurbin (reflections, 1.0);
    EXPECT_NEAR (reflections[0], -std::cos (w), 1e-12);
    EXPECT_NEAR (reflections[1], 1.0, 1e-12);
    EXPECT_LE (stage.predictionError, 1e-12);
    for (size_t i = 2; i < reflections.size(); ++i)
        ASSERT_EQ (reflections[i], 0.0);
    for (size_t i = 3; i < stage.lpcCoefficients.size(); ++i)
        ASSERT_EQ (stage.lpcCoefficients[i], 0.0);

    stage.levinsonDurbin (reflections, 0.995);
    EXPECT_EQ (reflections[1], 0.995);
    for (const double k : reflections)
        ASSERT_LE (std::abs (k), 0.995);
}

// Steady state: with both lattices settled on a steady vowel, the stage filters
// by gain x energy match x |A / B|, the input's envelope out, the warped one in
// (the pre- and de-emphasis cancel).
TEST (FormantShifter, StageFiltersByTheAnalysedOverTheWarpedEnvelope)
{
    constexpr double f0 = 220.0, rate = 48000.0;
    auto stage = preparedStage();
    stage.warpRatio = 1.0 / 1.4;
    const auto input = vowel (rate, 48000, f0);
    const auto out = run (stage, input);

    const auto a = polynomialFromReflections (stage.currentA);
    const auto b = polynomialFromReflections (stage.currentB);
    const double gain = stage.gain * stage.energyMatch;
    // The last hop: coefficients glide by less than their rounding over it.
    const size_t from = input.size() - (size_t) (4 * stage.hop), to = input.size();
    std::vector<double> outLevels;
    for (int k = 1; k * f0 < 4000.0; ++k)
        outLevels.push_back (harmonicMagnitude (out, from, to, k * f0, rate));
    // Harmonics 80 dB under the strongest drown in the short window's leakage
    // from it: the measure, not the stage, fails there.
    const double floorLevel = 1.0e-4 * *std::max_element (outLevels.begin(), outLevels.end());
    for (int k = 1; k * f0 < 4000.0; ++k)
    {
        const double hz = k * f0;
        if (outLevels[(size_t) k - 1] < floorLevel)
            continue;
        const double measured = outLevels[(size_t) k - 1] / harmonicMagnitude (input, from, to, hz, rate);
        const double expected = gain * std::abs (responseAt (a, hz, rate)) / std::abs (responseAt (b, hz, rate));
        EXPECT_NEAR (20.0 * std::log10 (measured / expected), 0.0, 0.2) << hz << " Hz";
    }
}

TEST (FormantShifter, WarpMovesTheFirstFormantByTheRatio)
{
    struct Case { double warpRatio; const char* what; };
    const Case cases[] = {
        { 1.0 / 1.4, "throat 140 %: formants down by 1.4" },
        { 1.0 / 0.7, "throat 70 %: formants up by 1 / 0.7" },
        { 0.5, "transpose +12 pre-compensated: formants down an octave" },
        { 2.0, "transpose -12 pre-compensated: formants up an octave" },
    };
    const auto input = vowel (48000, 48000, 220.0);
    const auto inputPeaks = zelfin::test::formantPeaksHz (input, 48000, 1);
    ASSERT_EQ (inputPeaks.size(), 1u);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto stage = preparedStage();
        stage.warpRatio = c.warpRatio;
        const auto out = run (stage, input);

        // The 44-pole fits smooth the envelope a little, so "near" is 15 %.
        const std::vector<float> settled (out.begin() + 24000, out.end());
        const auto outputPeaks = zelfin::test::formantPeaksHz (settled, 48000, 1);
        ASSERT_EQ (outputPeaks.size(), 1u);
        EXPECT_NEAR (outputPeaks[0] / inputPeaks[0], c.warpRatio, 0.15 * c.warpRatio);

        double inPower = 0.0, outPower = 0.0;
        for (size_t n = 24000; n < out.size(); ++n)
        {
            inPower += (double) input[n] * input[n];
            outPower += (double) out[n] * out[n];
        }
        EXPECT_NEAR (10.0 * std::log10 (outPower / inPower), 0.0, 1.5);
    }
}

// With the warp barely past the threshold both fits describe the same envelope,
// so whitening and re-colouring must give the voice back.
TEST (FormantShifter, NearIdentityWarpReconstructsTheVoice)
{
    auto stage = preparedStage();
    stage.warpRatio = 1.0041;
    const auto input = vowel (48000, 48000, 220.0);
    const auto out = run (stage, input);

    const auto inputPeaks = zelfin::test::formantPeaksHz (input, 48000, 2);
    const std::vector<float> settled (out.begin() + 24000, out.end());
    const auto outputPeaks = zelfin::test::formantPeaksHz (settled, 48000, 2);
    ASSERT_EQ (inputPeaks.size(), 2u);
    ASSERT_EQ (outputPeaks.size(), 2u);
    for (size_t i = 0; i < 2; ++i)
        EXPECT_NEAR (outputPeaks[i] / inputPeaks[i], 1.0, 0.05) << "formant " << i;
}

TEST (FormantShifter, SilenceGlidesTheLatticesToPassThrough)
{
    auto stage = preparedStage();
    stage.warpRatio = 0.8;
    run (stage, vowel (48000, 4800));
    ASSERT_NE (stage.currentA[0], 0.0);

    // Once a whole window is silent, one hop brings every coefficient to zero and
    // the gain target stays.
    run (stage, std::vector<float> ((size_t) (stage.window + stage.hop), 0.0f));
    const double gainTarget = stage.gainTarget;
    run (stage, std::vector<float> ((size_t) (2 * stage.hop), 0.0f));
    for (size_t i = 0; i < stage.currentA.size(); ++i)
    {
        ASSERT_NEAR (stage.currentA[i], 0.0, 1e-12);
        ASSERT_NEAR (stage.currentB[i], 0.0, 1e-12);
    }
    EXPECT_EQ (stage.gainTarget, gainTarget);
}

TEST (FormantShifter, RunawaySynthesisSampleSoftResets)
{
    auto stage = preparedStage();
    stage.warpRatio = 0.8;
    const auto input = vowel (48000, 4800);
    run (stage, input);

    const double mixBefore = stage.stageMix;
    const double peakBefore = stage.peak;
    const auto samplesBefore = stage.samplesIn;
    const int hopPhaseBefore = stage.hopPhase;

    // A de-emphasis memory this large makes the next synthesis sample exceed 1000.
    stage.deEmphasisMemory = 2000.0;
    const float x = 0.01f;   // below the peak, which decays
    EXPECT_EQ (stage.process (x), x);

    for (const auto* v : { &stage.currentA, &stage.currentB, &stage.targetA, &stage.targetB,
                           &stage.stepA, &stage.stepB, &stage.analysisState, &stage.synthesisState })
        for (const double c : *v)
            ASSERT_EQ (c, 0.0);
    EXPECT_EQ (stage.gain, 1.0);
    EXPECT_EQ (stage.gainTarget, 1.0);
    EXPECT_EQ (stage.energyMatch, 1.0);
    EXPECT_EQ (stage.limiterGain, 1.0);
    EXPECT_EQ (stage.deEmphasisMemory, 0.0);

    EXPECT_NEAR (stage.stageMix, mixBefore + (1.0 - mixBefore) * 0.002, 1e-12);
    EXPECT_EQ (stage.peak, peakBefore * stage.peakDecay);
    EXPECT_EQ (stage.samplesIn, samplesBefore + 1);
    EXPECT_EQ (stage.hopPhase, (hopPhaseBefore + 1) % stage.hop);
    EXPECT_EQ (stage.ring[(size_t) (samplesBefore & stage.ringMask())], x);
}

// Without an analysis to re-target them, the coefficients would keep moving by
// the last steps, past 1, and the lattices would blow up at the next fade-in.
// Idle and faded out, the lattices rest; waking, the stage starts from a clean
// pass-through (as after a reset), so its first samples are the input and the
// fade-in stays bounded by the limiter.
TEST (FormantShifter, LatticesRestWhileIdleAndWakeCleanly)
{
    auto stage = preparedStage();
    stage.warpRatio = 0.75;
    const auto input = vowel (48000, 48000 * 6, 180.0);
    const size_t activeLength = 48000;
    for (size_t n = 0; n < activeLength; ++n)
        stage.process (input[n]);

    stage.warpRatio = 1.0;
    size_t n = activeLength;
    for (; stage.stageMix > 0.0; ++n)
        stage.process (input[n]);

    for (; n < 5 * activeLength; ++n)
        ASSERT_EQ (stage.process (input[n]), input[n]);
    EXPECT_TRUE (stage.latticesResting);

    // Wake just after a hop boundary: until the next analysis the lattices
    // pass the input through.
    while (stage.hopPhase != 1)
        stage.process (input[n++]);
    stage.warpRatio = 0.75;
    for (int k = 0; k + 2 < stage.hop; ++k, ++n)
        ASSERT_NEAR (stage.process (input[n]), input[n], 1e-5f) << "sample " << k << " after waking";
    for (const double c : stage.currentA)
        ASSERT_EQ (c, 0.0);

    for (; n < input.size(); ++n)
    {
        const float y = stage.process (input[n]);
        ASSERT_TRUE (std::isfinite (y));
        ASSERT_LE (std::abs (y), 2.2f * 0.5f + 1e-3f);
    }
}

// Each hop's analysis takes the lag sums of the newest window: gathered as the
// samples arrive, or over the whole frame when the stage woke within it. Both
// must be the plain sums over the window, in increasing order, bit for bit;
// 32 ms outgrow an 8192-sample history above 256 kHz.
TEST (FormantShifter, AnalysisTakesTheLagSumsOfTheNewestWindow)
{
    struct Case { double rate; int hops; int wakeBeforeEndHops; int blockSize; bool gathered; const char* what; };
    constexpr Case cases[] = {
        { 44100.0, 40, 20, 1, true, "44.1 kHz, one sample at a time" },
        { 96000.0, 40, 20, 32, true, "96 kHz in blocks of 32" },
        { 384000.0, 40, 20, 37, true, "384 kHz, a window beyond the history's minimum" },
        { 96000.0, 40, 3, 32, false, "woken within the last window: the whole-frame path" },
        { 96000.0, 2, 2, 32, true, "the second hop after a reset: a frame begun before the first sample" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto stage = preparedStage (c.rate);
        const size_t window = (size_t) stage.window, hop = (size_t) stage.hop;
        const size_t length = hop * (size_t) c.hops;
        std::vector<float> input (length);
        for (size_t n = 0; n < length; ++n)
            input[n] = (float) (0.5 * std::sin (0.0123 * (double) n) + 0.1 * std::sin (0.00071 * (double) (n * n % 100003)));

        // Idle (the lattices resting) until the wake, then at work. A first
        // run of other input leaves every frame slot holding old samples.
        const size_t wake = length - hop * (size_t) c.wakeBeforeEndHops;
        std::vector<float> out (length);
        std::vector<float> other (hop * 40, 0.0f);
        for (size_t n = 0; n < other.size(); ++n)
            other[n] = (float) (0.4 * std::sin (0.031 * (double) n));
        stage.warpRatio = 0.8;
        std::vector<float> ignored (other.size());
        stage.process (other.data(), ignored.data(), (int) other.size());
        stage.reset();

        for (size_t n = 0; n < length; n += (size_t) c.blockSize)
        {
            stage.warpRatio = n < wake ? 1.0 : 0.8;
            const int count = (int) std::min ((size_t) c.blockSize, length - n);
            stage.process (input.data() + n, out.data() + n, count);
        }
        ASSERT_EQ (stage.hopPhase, 0);   // the last sample ran an analysis

        const bool gathered = stage.takeRunningAutocorrelation();
        EXPECT_EQ (gathered, c.gathered);
        if (! gathered)
            stage.frameAutocorrelation();

        // The history before the first sample is silence.
        std::vector<double> frame (window);
        double previous = 0.0;
        for (size_t k = 0; k < window; ++k)
        {
            const double s = length + k >= window ? input[length + k - window] : 0.0;
            frame[k] = (s - 0.97 * previous) * stage.hann[k];
            previous = s;
        }
        for (size_t lag = 0; lag < stage.autocorrelation.size(); ++lag)
        {
            double sum = 0.0;
            for (size_t m = lag; m < window; ++m)
                sum += frame[m - lag] * frame[m];
            ASSERT_EQ (stage.autocorrelation[lag], stage.lagWindow[lag] * sum) << "lag " << lag;
        }
        for (const float y : out)
            ASSERT_TRUE (std::isfinite (y));
    }
}

// The block path overlaps the two lattices of neighbouring samples; it must
// give what one sample at a time gives, bit for bit, through hop boundaries,
// fades in and out, and a soft reset after a runaway.
TEST (FormantShifter, BlocksGiveExactlyWhatSingleSamplesGive)
{
    auto input = vowel (48000, 48000 * 2, 150.0);
    // A spike the synthesis lattice cannot follow: a runaway and a soft reset.
    input[30000] = 3.0e4f;

    struct Case { int blockSize; const char* what; };
    constexpr Case cases[] = {
        { 1, "blocks of one" }, { 7, "blocks shorter than a hop" }, { 256, "blocks longer than a hop" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto single = preparedStage(), blocked = preparedStage();
        std::vector<float> expected (input.size()), actual (input.size());
        for (size_t start = 0; start < input.size(); start += static_cast<size_t> (c.blockSize))
        {
            // The warp changes now and then between blocks: active, idle, active.
            const double warp = (start / 20000) % 3 == 1 ? 1.0 : 0.7;
            single.warpRatio = blocked.warpRatio = warp;
            const int n = static_cast<int> (std::min (input.size() - start, static_cast<size_t> (c.blockSize)));
            for (int j = 0; j < n; ++j)
                expected[start + static_cast<size_t> (j)] = single.process (input[start + static_cast<size_t> (j)]);
            blocked.process (input.data() + start, actual.data() + start, n);
        }
        EXPECT_EQ (actual, expected);
    }
}
