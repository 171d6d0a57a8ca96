/*
 * Tests of the pitch detector inside CorrectionEngine, run either on whole samples through
 * processSample or on decimated frames written straight into the detector and analysed by calling
 * detectPitch by hand. Results are read from the detector's state (voiced flag, period, pending
 * onset, unvoiced run) and from the pitchHistory ring, which gains one row per analysis hop and is
 * counted by historyWriteCount. Hand-driven hops reuse whatever frame was written last, so
 * repeated detectPitch calls see the same data.
 */
#include "engine/CorrectionEngine.h"
#include "engine/VoiceRange.h"
#include "support/SyntheticVoice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using zelfin::CorrectionEngine;
using namespace zelfin::test;

namespace
{
constexpr double twoPi = 6.283185307179586;

// Newest pitch row: historyWriteCount counts rows written, so the newest sits at count - 1,
// wrapped into the ring by historyMask; with no row written yet, -1 masks to the ring's last slot.
zelfin::PitchFrame lastRow (const CorrectionEngine& e)
{
    return e.pitchHistory[static_cast<size_t> ((e.historyWriteCount.load() - 1) & CorrectionEngine::historyMask)];
}

void feedSine (CorrectionEngine& e, double hz, double amplitude, int64_t count)
{
    for (int64_t i = 0; i < count; ++i)
    {
        // Phase comes from the ring's write position, so successive calls continue one unbroken
        // sine rather than restarting at zero.
        const auto t = static_cast<double> (e.history.getWritePosition()) / e.sampleRate;
        e.processSample (static_cast<float> (amplitude * std::sin (twoPi * hz * t)));
    }
}
}

TEST (PitchDetection, SineIsFirstAnalysedThenConfirmedOneHopLater)
{
    CorrectionEngine e;
    e.prepare (48000, zelfin::VoiceRange::altoTenor);

    // 2 x maxLag = 288 decimated samples are needed; hops fall every 30, so the
    // first analysis is at decimated sample 300, input sample 1200.
    feedSine (e, 220.0, 0.5, 1199);
    EXPECT_EQ (e.historyWriteCount.load(), 0);

    feedSine (e, 220.0, 0.5, 1);
    EXPECT_EQ (e.historyWriteCount.load(), 1);
    EXPECT_FALSE (e.detector.isVoiced()) << "a first candidate only becomes pending";
    // A pending onset stores the log of the period in samples: 48000 / 220 is about 218.2.
    EXPECT_NEAR (e.detector.getPendingOnsetLogPeriod(), std::log (48000.0 / 220.0), 0.01);
    EXPECT_EQ (lastRow (e).detectedNote, -1.0f);

    feedSine (e, 220.0, 0.5, 120);
    EXPECT_EQ (e.historyWriteCount.load(), 2);
    EXPECT_TRUE (e.detector.isVoiced());
    // Confirming the onset clears the pending value back to 0.
    EXPECT_EQ (e.detector.getPendingOnsetLogPeriod(), 0.0);
    EXPECT_NEAR (e.detector.getPeriod(), 48000.0 / 220.0, 1.0);
    // 220 Hz is MIDI note 57 (A3); the tolerance is 8 cents.
    EXPECT_NEAR (lastRow (e).detectedNote, 57.0, 0.08);
}

TEST (PitchDetection, SungVowelIsMeasuredAcrossRangesAndRates)
{
    struct Case { double sampleRate; int voice; double note; const char* what; };
    constexpr Case cases[] = {
        { 44100, 0, 77.0, "F5, soprano, 44.1 kHz" },
        { 48000, 0, 86.0, "D6, near the soprano top" },
        { 96000, 0, 51.0, "D#3, near the soprano bottom, 96 kHz" },
        { 44100, 1, 57.3, "A3 a little sharp, alto/tenor" },
        { 48000, 1, 43.0, "G2, near the alto/tenor bottom" },
        { 96000, 1, 79.0, "G5, near the alto/tenor top, 96 kHz" },
        { 44100, 2, 37.0, "C#2, near the low male bottom" },
        { 48000, 2, 50.6, "D3 between notes, low male" },
        { 96000, 2, 73.0, "C#5, near the low male top, 96 kHz" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        CorrectionEngine e;
        e.prepare (c.sampleRate, c.voice);
        VoiceSettings voice;
        voice.sampleRateHz = c.sampleRate;
        const auto input = renderVoice (voice, { { 0.4, noteToHz (c.note), noteToHz (c.note) } });
        for (const float x : input)
            e.processSample (x);

        ASSERT_TRUE (e.detector.isVoiced());
        // The jitter of the synthetic voice alone moves single hops by a cent or two.
        EXPECT_NEAR (lastRow (e).detectedNote, c.note, 0.05);
    }
}

TEST (PitchDetection, SilenceNoiseAndWhispersStayUnvoiced)
{
    // Each generator keeps its own state, so noise and tone restart identically for every case.
    struct Case { const char* what; float (*sample) (uint32_t&); };
    const Case cases[] = {
        { "silence", [] (uint32_t&) { return 0.0f; } },
        { "white noise at -10 dBFS", [] (uint32_t& state) {
              // Linear congruential step; its top 24 bits over 2^24 give [0, 1), mapped to [-0.3,
              // 0.3).
              state = state * 1664525u + 1013904223u;
              return static_cast<float> (state >> 8) / 16777216.0f * 0.6f - 0.3f; } },
        { "a 220 Hz tone below the voicing level", [] (uint32_t& state) {
              // Here the state is just the sample index, giving a sine of amplitude 0.001.
              ++state;
              return static_cast<float> (0.001 * std::sin (twoPi * 220.0 * state / 48000.0)); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        CorrectionEngine e;
        e.prepare (48000, zelfin::VoiceRange::altoTenor);
        uint32_t state = 1;
        for (int i = 0; i < 48000; ++i)
            e.processSample (c.sample (state));

        EXPECT_FALSE (e.detector.isVoiced());
        // One second at 48 kHz with the first hop at sample 1200 and a hop every 120 samples gives
        // (48000 - 1200) / 120 + 1 = 391 rows, so every row written is checked below.
        ASSERT_GT (e.historyWriteCount.load(), 390);
        for (int row = 0; row < e.historyWriteCount.load(); ++row)
            EXPECT_EQ (e.pitchHistory[static_cast<size_t> (row)].detectedNote, -1.0f) << "row " << row;
    }
}

TEST (PitchDetection, HoldsThePeriodOverFourRejectedHops)
{
    CorrectionEngine e;
    e.prepare (48000, zelfin::VoiceRange::altoTenor);
    feedSine (e, 220.0, 0.5, 24000);
    ASSERT_TRUE (e.detector.isVoiced());
    const double heldPeriod = e.detector.getPeriod();

    // A silent frame gives no candidate.
    const std::vector<float> silence (static_cast<size_t> (e.detector.getYinWindow() + e.detector.getMaxLag()), 0.0f);
    e.detector.writeDecimatedFrame (silence.data(), static_cast<int> (silence.size()));
    // Each rejected hop raises the unvoiced run by one while voicing and period are held.
    for (int hop = 1; hop <= 4; ++hop)
    {
        e.detector.detectPitch (e.history);
        EXPECT_TRUE (e.detector.isVoiced()) << "hop " << hop;
        EXPECT_EQ (e.detector.getUnvoicedRun(), hop);
        EXPECT_EQ (e.detector.getPeriod(), heldPeriod);
    }
    // The fifth rejection ends the voice and clears both stored log periods.
    e.detector.detectPitch (e.history);
    EXPECT_FALSE (e.detector.isVoiced());
    EXPECT_EQ (e.detector.getLogPeriodHistory1(), 0.0);
    EXPECT_EQ (e.detector.getLogPeriodHistory2(), 0.0);
}

// Frames that no finite input gives (the ring written straight) never leave a
// period that is not a positive number after the hop.
TEST (PitchDetection, BrokenFramesLeaveAFinitePeriod)
{
    struct Case { float value; const char* what; };
    const Case cases[] = {
        { std::numeric_limits<float>::quiet_NaN(), "not a number" },
        { std::numeric_limits<float>::infinity(), "infinite" },
        { 3.0e38f, "near the float limit" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        CorrectionEngine e;
        e.prepare (48000, zelfin::VoiceRange::lowMale);
        feedSine (e, 110.0, 0.5, 24000);
        ASSERT_TRUE (e.detector.isVoiced());

        // Alternating blocks of 10, a square wave of 20 decimated samples, at plus and minus the
        // broken value.
        std::vector<float> frame (static_cast<size_t> (e.detector.getYinWindow() + e.detector.getMaxLag()));
        for (size_t i = 0; i < frame.size(); ++i)
            frame[i] = i % 20 < 10 ? c.value : -c.value;
        e.detector.writeDecimatedFrame (frame.data(), static_cast<int> (frame.size()));
        // closeHop follows each hop, as the full pipeline would, so any state it updates from a
        // broken frame is checked too.
        for (int hop = 0; hop < 6; ++hop)
        {
            e.detector.detectPitch (e.history);
            e.detector.closeHop();
            ASSERT_TRUE (std::isfinite (e.detector.getPeriod()) && e.detector.getPeriod() > 0.0) << "hop " << hop;
        }
    }
}

TEST (PitchDetection, InputBeyondFloatRangeGivesNoPitch)
{
    // Filter overshoot on samples near the float limit overflows the analysis
    // rings; the detector must reject such frames rather than hold a period
    // that is not a number.
    CorrectionEngine e;
    e.prepare (48000, zelfin::VoiceRange::altoTenor);
    // A square wave of 100 samples at nearly the float limit, for half a second.
    for (int i = 0; i < 24000; ++i)
        e.processSample (i % 100 < 50 ? 3.0e38f : -3.0e38f);

    EXPECT_TRUE (std::isfinite (e.detector.getPeriod()));
    EXPECT_TRUE (std::isfinite (e.glide.getPitchRatio()));
    // Every row's detected, output and target notes must stay finite, not only the held period.
    for (int row = 0; row < e.historyWriteCount.load(); ++row)
    {
        const auto& r = e.pitchHistory[static_cast<size_t> (row)];
        EXPECT_TRUE (std::isfinite (r.detectedNote) && std::isfinite (r.outputNote) && std::isfinite (r.targetNote));
    }
}

TEST (PitchDetection, OctaveGuardPrefersTheHeldLagOnlyWhenItsDipIsNearlyAsGood)
{
    // A decimated frame with a tone of 40 lags, its subharmonic (80 lags) and
    // noise: the dip at 40 misses the absolute threshold, the one at 80 passes.
    struct Case { double subharmonic, noise; bool held; double expectedLag; const char* what; };
    constexpr Case cases[] = {
        { 0.22, 0.45, true, 40.0, "dips 0.21 and 0.125: the held lag wins" },
        { 0.30, 0.40, true, 80.0, "dips 0.26 and 0.10: the deeper dip an octave down stands" },
        { 0.22, 0.45, false, 80.0, "nothing held: no guard" },
    };
    // Lags are in decimated samples; the held voice is fed at 48000 / (40 * decimation) Hz so its
    // period is 40 lags.
    constexpr double heldLag = 40.0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        CorrectionEngine e;
        e.prepare (48000, zelfin::VoiceRange::altoTenor);
        const int decimation = e.detector.getDecimation();
        // Only held cases first lock the detector onto 40 lags; the unheld case starts from a
        // fresh engine.
        if (c.held)
        {
            feedSine (e, 48000.0 / (heldLag * decimation), 0.5, 24000);
            ASSERT_TRUE (e.detector.isVoiced());
            ASSERT_NEAR (e.detector.getPeriod() / decimation, heldLag, 0.05);
        }

        std::vector<float> frame (static_cast<size_t> (e.detector.getYinWindow() + e.detector.getMaxLag()));
        uint32_t state = 7;
        for (size_t i = 0; i < frame.size(); ++i)
        {
            state = state * 1664525u + 1013904223u;
            // The top 24 bits over 2^23, minus 1, give noise in [-1, 1).
            const double noise = static_cast<double> (state >> 8) / 8388608.0 - 1.0;
            const auto t = static_cast<double> (i);
            frame[i] = static_cast<float> (
                0.5 * (std::sin (twoPi * t / heldLag) + c.subharmonic * std::sin (twoPi * t / (2.0 * heldLag)) + c.noise * noise));
        }
        e.detector.writeDecimatedFrame (frame.data(), static_cast<int> (frame.size()));
        // A default InputHistory is empty, so the detector's result is the decimated lag alone.
        const zelfin::InputHistory noHistory;   // too little full-rate history: no refinement

        // Two hops on the same frame: a held voice takes a new period only once
        // the median agrees, a fresh one only once the onset is confirmed.
        e.detector.detectPitch (noHistory);
        e.detector.detectPitch (noHistory);

        ASSERT_TRUE (e.detector.isVoiced());
        // A tolerance of one lag tells 40 from 80 while allowing interpolation between lags.
        EXPECT_NEAR (e.detector.getPeriod() / decimation, c.expectedLag, 1.0);
    }
}
