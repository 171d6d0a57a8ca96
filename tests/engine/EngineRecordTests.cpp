/*
 * Checks what CorrectionEngine::prepare derives from a sample rate and a voice index: detector
 * periods, lags and decimation, shifter latencies, ring sizes and the analysis filters. It also
 * checks how reset, plain construction and out-of-range rates leave the engine. Each test builds a
 * fresh engine and, except the construction test, calls prepare before reading its members. Two
 * tests check building blocks on their own: a Biquad redesign that keeps its delay state, and a
 * history read at fractional and wrapping positions.
 */
#include "engine/CorrectionEngine.h"
#include "engine/SampleRate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>

using zelfin::Biquad;
using zelfin::CorrectionEngine;

namespace
{
// One expected outcome of prepare for a sample rate and voice index; what is the label
// SCOPED_TRACE prints when a row fails.
struct PrepareCase
{
    double sampleRate;
    int voice;
    double maxPeriod, minPeriod;
    int studioLatency, liveLatency, ringSize, decimation;
    double decimatedRate;
    int minLag, maxLag, yinHop;
    const char* what;
};

// The voice 5 and -1 rows expect exactly the 48 kHz voice-1 row, so an out-of-range index behaves
// like index 1. In every row decimatedRate is sampleRate / decimation: 44100 / 4 = 11025, 18000 /
// 2 = 9000, 17999 / 1 = 17999. Ring size rises to 32768 only for voice 2, where the bound checked
// below no longer fits in 16384: at 44.1 kHz, 2 × 1427 + 8 × 711.29 + 8192 ≈ 16736.
constexpr PrepareCase prepareCases[] = {
    { 44100, 0, 315.0,  36.75, 634,  113, 16384, 4, 11025, 9,  81,  28, "44.1 kHz soprano" },
    { 44100, 1, 518.82, 49.0,  1042, 142, 16384, 4, 11025, 12, 132, 28, "44.1 kHz alto/tenor" },
    { 44100, 2, 711.29, 73.5,  1427, 180, 32768, 4, 11025, 18, 180, 28, "44.1 kHz low male" },
    { 48000, 0, 342.86, 40.0,  690,  123, 16384, 4, 12000, 10, 88,  30, "48 kHz soprano" },
    { 48000, 1, 564.71, 53.33, 1134, 154, 16384, 4, 12000, 13, 144, 30, "48 kHz alto/tenor" },
    { 48000, 2, 774.19, 80.0,  1553, 196, 32768, 4, 12000, 20, 196, 30, "48 kHz low male" },
    { 48000, 5, 564.71, 53.33, 1134, 154, 16384, 4, 12000, 13, 144, 30, "unknown range falls back" },
    { 48000, -1, 564.71, 53.33, 1134, 154, 16384, 4, 12000, 13, 144, 30, "negative range falls back" },
    { 18000, 1, 211.76, 20.0,  428,  58,  16384, 2, 9000,  10, 108, 23, "lround(1.5) rounds up" },
    { 17999, 1, 211.75, 20.0,  428,  58,  16384, 1, 17999, 19, 214, 45, "below 18 kHz no decimation" },
};
}

TEST (CorrectionEngineRecord, PrepareDerivesSizesAndLatencies)
{
    for (const auto& c : prepareCases)
    {
        SCOPED_TRACE (c.what);
        CorrectionEngine engine;
        engine.prepare (c.sampleRate, c.voice);

        EXPECT_NEAR (engine.detector.getMaxPeriod(), c.maxPeriod, 0.01);
        EXPECT_NEAR (engine.detector.getMinPeriod(), c.minPeriod, 0.01);
        EXPECT_EQ (engine.studioShifter.getLatencySamples(), c.studioLatency);
        EXPECT_EQ (engine.liveShifter.getLatencySamples(), c.liveLatency);
        EXPECT_EQ (engine.history.getRingSize(), c.ringSize);
        // A mask of size − 1 works as a modulo only when the size is a power of two, as every
        // row's ring size is.
        EXPECT_EQ (engine.history.getRingMask(), c.ringSize - 1);
        EXPECT_EQ (engine.detector.getDecimation(), c.decimation);
        EXPECT_DOUBLE_EQ (engine.detector.getDecimatedRate(), c.decimatedRate);
        EXPECT_EQ (engine.detector.getMinLag(), c.minLag);
        EXPECT_EQ (engine.detector.getMaxLag(), c.maxLag);
        // The YIN window length is expected to equal the largest lag in every row.
        EXPECT_EQ (engine.detector.getYinWindow(), c.maxLag);
        EXPECT_EQ (engine.detector.getYinHop(), c.yinHop);
        // What the editor reads for the history's row rate.
        EXPECT_DOUBLE_EQ (engine.decimatedRate.load (std::memory_order_acquire), c.decimatedRate);
        EXPECT_EQ (engine.yinHop.load (std::memory_order_acquire), c.yinHop);

        EXPECT_EQ (engine.history.getInputRing().size(), (size_t) c.ringSize);
        EXPECT_EQ (engine.studioShifter.getOlaWeights().size(), (size_t) c.ringSize);
        EXPECT_EQ (engine.detector.getDecimatedRingSize(), 4096);
        // The input ring must hold twice the studio latency, eight of the longest periods and 8192
        // samples more; for 48 kHz alto/tenor that is 2 × 1134 + 8 × 564.71 + 8192 ≈ 14978, within
        // 16384.
        EXPECT_GE (engine.history.getRingSize(), 2 * engine.studioShifter.getLatencySamples() + 8 * engine.detector.getMaxPeriod() + 8192);
        // The decimated ring, fixed at 4096 entries, must hold a full YIN window plus the largest
        // lag; the largest row needs 196 + 196 = 392.
        EXPECT_GT (engine.detector.getDecimatedRingSize(), engine.detector.getYinWindow() + engine.detector.getMaxLag());
    }
}

TEST (CorrectionEngineRecord, DerivedTimesAtCommonRates)
{
    struct Case { double rate; int spliceDistance; double markSpacing; };
    // Both rates give about 1.2 ms of splice distance (53 / 44100, 58 / 48000) and about 5 ms of
    // unvoiced mark spacing (221 / 44100, 240 / 48000).
    for (const auto& c : { Case { 44100, 53, 221 }, Case { 48000, 58, 240 } })
    {
        CorrectionEngine engine;
        engine.prepare (c.rate, 1);
        EXPECT_EQ (engine.liveShifter.getMinSpliceDistance(), c.spliceDistance);
        EXPECT_DOUBLE_EQ (engine.studioShifter.getUnvoicedMarkSpacing(), c.markSpacing);
    }
}

namespace
{
// Evaluates the section's transfer function on the unit circle. Here z stands for the one-sample
// delay e^(-i·2π·hz/rate), so numerator and denominator are the direct-form polynomials with a0
// normalised to 1. The magnitude of their quotient is the gain at hz.
double magnitudeAt (const Biquad& f, double hz, double sampleRate)
{
    const auto z = std::polar (1.0, -6.283185307179586 * hz / sampleRate);
    const auto num = f.b0 + f.b1 * z + f.b2 * z * z;
    const auto den = 1.0 + f.a1 * z + f.a2 * z * z;
    return std::abs (num / den);
}
}

TEST (CorrectionEngineRecord, AnalysisFiltersAreFourthOrderButterworth)
{
    struct Case { double rate; int voice; double highPassHz, lowPassHz; };
    // At 48 kHz and 44.1 kHz the low-pass cutoff is 0.38 × the decimated rate (0.38 × 12000 =
    // 4560, 0.38 × 11025 = 4189.5). The high-pass cutoff follows the voice: voice 1 expects 72.25
    // Hz at both 48 kHz and 8 kHz.
    const Case cases[] = {
        { 48000, 0, 119.0, 4560.0 }, { 48000, 1, 72.25, 4560.0 }, { 44100, 2, 52.7, 4189.5 },
        { 8000, 1, 72.25, 3040.0 },   // 0.38 x the undecimated rate wins over 0.45 x rate
    };
    for (const auto& c : cases)
    {
        CorrectionEngine engine;
        engine.prepare (c.rate, c.voice);
        // A fourth-order Butterworth pair is 3 dB down (1/sqrt 2) at its cutoff.
        const double atHighCut = magnitudeAt (engine.detector.getHighPass1(), c.highPassHz, c.rate)
                               * magnitudeAt (engine.detector.getHighPass2(), c.highPassHz, c.rate);
        const double atLowCut = magnitudeAt (engine.detector.getLowPass1(), c.lowPassHz, c.rate)
                              * magnitudeAt (engine.detector.getLowPass2(), c.lowPassHz, c.rate);
        // Only each pair's product is compared, so neither section alone needs to be 3 dB down;
        // the 1e-3 tolerance is on the linear gain near 0.7071.
        EXPECT_NEAR (atHighCut, std::sqrt (0.5), 1e-3) << c.rate << " Hz, voice " << c.voice;
        EXPECT_NEAR (atLowCut, std::sqrt (0.5), 1e-3) << c.rate << " Hz, voice " << c.voice;
    }
}

TEST (CorrectionEngineRecord, BiquadRedesignKeepsStateAndProcessesInTransposedForm)
{
    Biquad f;
    EXPECT_DOUBLE_EQ (f.process (0.25), 0.25);   // the default section is the identity

    // One sample through the low-pass leaves nonzero z1 and z2; a redesign that cleared them would
    // fail the two equalities below.
    f.setLowPass (48000, 1000, 0.7071);
    f.process (1.0);
    const double z1 = f.z1, z2 = f.z2;
    f.setHighPass (48000, 200, 0.5);
    EXPECT_EQ (f.z1, z1);
    EXPECT_EQ (f.z2, z2);

    // In the transposed direct form II the output is b0 · x + z1, so the new high-pass b0 and the
    // kept z1 give exactly this sum.
    const double y = f.process (0.5);
    EXPECT_DOUBLE_EQ (y, f.b0 * 0.5 + z1);
}

TEST (CorrectionEngineRecord, ResetKeepsHistoryAndClearsSignalState)
{
    CorrectionEngine engine;
    engine.prepare (48000, 1);
    // A voiced tone leaves the analysis filters with state and takes the
    // onset flag, which a reset must not raise again.
    for (int i = 0; i < 24000; ++i)
        engine.processSample ((float) (0.5 * std::sin (6.283185307179586 * 220.0 * i / 48000.0)));
    // Half a second of a 220 Hz tone at 48 kHz gives the detector time to call the signal voiced.
    ASSERT_TRUE (engine.detector.isVoiced());
    ASSERT_NE (engine.detector.getHighPass1().z1, 0.0);
    // The write counter, a pitch row, the glide ratio, the studio mode and a pitch mark are set by
    // hand, so the checks after reset can tell kept state from cleared state.
    engine.historyWriteCount = 77;
    engine.pitchHistory[5] = { 60.0f, 60.5f, 61.0f };
    zelfin::CorrectionSettings transposed;
    transposed.transpose = 3.0;
    // A transpose of 3 moves the glide ratio away from 1 after one update; reset must bring it
    // back to exactly 1.
    engine.glide.setControls (transposed, 0, -1);
    engine.glide.update (false, 0.0, false);
    ASSERT_NE (engine.glide.getPitchRatio(), 1.0);
    engine.studioMode = 1;
    // The capacity is recorded so the check below shows reset empties the mark list without
    // releasing its storage.
    const auto markCapacity = engine.studioShifter.getPitchMarks().capacity();
    engine.studioShifter.appendMark ({ 100.0, 240.0, 1.0, false }, 100.0);

    engine.reset();

    // Kept across reset: the write count, the pitch rows (targetNote is the third of the three
    // values set above) and the studio mode. Cleared: the write position, both rings, filter
    // state, voicing and the marks.
    EXPECT_EQ (engine.historyWriteCount.load(), 77);
    EXPECT_EQ (engine.pitchHistory[5].targetNote, 61.0f);
    EXPECT_EQ (engine.history.getWritePosition(), 0);
    for (const auto* ring : { &engine.history.getInputRing(), &engine.history.getAnalysisRing() })
        EXPECT_TRUE (std::all_of (ring->begin(), ring->end(), [] (float v) { return v == 0.0f; }));
    EXPECT_EQ (engine.glide.getPitchRatio(), 1.0);
    EXPECT_EQ (engine.detector.getHighPass1().z1, 0.0);
    EXPECT_FALSE (engine.detector.isVoiced());
    // After reset the period estimate starts at half the longest period.
    EXPECT_DOUBLE_EQ (engine.detector.getPeriod(), 0.5 * engine.detector.getMaxPeriod());
    // takeFirstVoicedFrame stays false, so the onset taken before reset is not reported again.
    EXPECT_FALSE (engine.detector.takeFirstVoicedFrame());
    EXPECT_EQ (engine.studioMode.load(), 1);
    EXPECT_TRUE (engine.studioShifter.getPitchMarks().empty());
    EXPECT_EQ (engine.studioShifter.getPitchMarks().capacity(), markCapacity);
}

TEST (CorrectionEngineRecord, ConstructedEngineHoldsNoStorageAndEmptyHistory)
{
    // Before prepare the rings are empty, every pitch row is zero, and the reported latency is
    // already 200 samples.
    CorrectionEngine engine;
    EXPECT_TRUE (engine.history.getInputRing().empty());
    EXPECT_EQ (engine.historyWriteCount.load(), 0);
    for (const auto& row : engine.pitchHistory)
        ASSERT_EQ (row.detectedNote, 0.0f);
    EXPECT_EQ (engine.getLatencySamples(), 200);
}

TEST (CorrectionEngineRecord, AbsurdSampleRatesGiveFiniteBoundedState)
{
    // Zero, negative, NaN, infinite, very high and 1 Hz rates; prepare must clamp each into
    // [minSampleRateHz, maxSampleRateHz] and leave finite filters and rings of bounded size.
    const double rates[] = { 0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity(), 10.0e6, 1.0 };
    for (const double rate : rates)
    {
        SCOPED_TRACE (rate);
        CorrectionEngine engine;
        engine.prepare (rate, 1);
        EXPECT_TRUE (std::isfinite (engine.sampleRate));
        EXPECT_GE (engine.sampleRate, zelfin::minSampleRateHz);
        EXPECT_LE (engine.sampleRate, zelfin::maxSampleRateHz);
        for (const auto* f : { &engine.detector.getHighPass1(), &engine.detector.getHighPass2(), &engine.detector.getLowPass1(), &engine.detector.getLowPass2() })
            EXPECT_TRUE (std::isfinite (f->b0) && std::isfinite (f->a1) && std::isfinite (f->a2));
        EXPECT_GT (engine.history.getRingSize(), 0);
        // Whatever the rate, the ring is at most 1 << 20 = 1048576 samples.
        EXPECT_LE (engine.history.getRingSize(), 1 << 20);
        EXPECT_GT (engine.liveShifter.getLatencySamples(), 0);
        EXPECT_LT (engine.detector.getMaxLag() + engine.detector.getYinWindow(), engine.detector.getDecimatedRingSize());
        // The formant shifter's ring must hold at least one analysis window.
        EXPECT_GE (engine.formantShifter.ring.size(), (size_t) engine.formantShifter.window);
    }
}

TEST (CorrectionEngineRecord, InterpolatedReadPassesThroughSamplesAndWraps)
{
    CorrectionEngine engine;
    engine.prepare (48000, 1);
    // Writing exactly one ring's worth puts sin(0.01 · i) in slot i for every slot.
    const auto size = (int64_t) engine.history.getRingSize();
    for (int64_t i = 0; i < size; ++i)
        engine.history.write ((float) std::sin (0.01 * (double) i), 0.0f);

    // At an integer position the interpolation returns the stored sample unchanged.
    EXPECT_EQ (engine.history.readInterpolated (100.0), engine.history.inputAt (100));
    // A slowly varying signal is read between its samples with cubic accuracy.
    EXPECT_NEAR (engine.history.readInterpolated (100.25), std::sin (1.0025), 1e-6);
    // Positions are on an unbounded axis: the read wraps with the ring mask.
    EXPECT_EQ (engine.history.readInterpolated ((double) (size + 7)), engine.history.inputAt (7));
}
