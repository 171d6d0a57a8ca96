#include "engine/CorrectionEngine.h"
#include "engine/VoiceRange.h"
#include "support/PitchEstimator.h"
#include "support/SyntheticVoice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using zelfin::CorrectionEngine;
using namespace zelfin::test;

namespace
{
// Drives the Live shifter alone: the test writes the ring and sets the pitch
// the detector would have found, and watches both read pointers every sample.
struct ShifterRun
{
    CorrectionEngine e;
    // What the detector and the glide would report, set by each test.
    bool voiced = false;
    double period = 0.0;
    double ratio = 1.0;
    double minDistance = std::numeric_limits<double>::max();
    double maxDistance = 0.0;
    int hardJumps = 0;
    int splices = 0;

    ShifterRun (double sampleRate, int voice)
    {
        e.prepare (sampleRate, voice);
        period = e.detector.getPeriod();
    }

    float step (float input)
    {
        e.history.write (input, 0.0f);

        const bool wasStarted = e.liveShifter.hasReadStarted();
        const double before = e.liveShifter.getReadPosition();
        const float y = e.liveShifter.process (e.history, ratio, voiced, period);
        if (! e.liveShifter.hasReadStarted())
            return y;

        const auto now = static_cast<double> (e.history.getWritePosition() - 1);
        if (e.liveShifter.isCrossfading() && e.liveShifter.getCrossfadeIndex() == 0)
            ++splices;
        else if (wasStarted && std::abs (e.liveShifter.getReadPosition() - (before + e.liveShifter.getSmoothedRatio())) > 1e-6)
            ++hardJumps;

        for (const bool fading : { false, true })
        {
            if (fading && ! e.liveShifter.isCrossfading())
                continue;
            const double distance = now - (fading ? e.liveShifter.getCrossfadeReadPosition() : e.liveShifter.getReadPosition());
            minDistance = std::min (minDistance, distance);
            maxDistance = std::max (maxDistance, distance);
        }
        return y;
    }
};
}

TEST (LiveShifter, RatioOneIsAnExactDelayOfTheLiveLatency)
{
    for (const int voice : { 0, 1, 2 })
    {
        SCOPED_TRACE (voice);
        CorrectionEngine e;
        e.prepare (44100, voice);
        zelfin::EngineControls controls;
        controls.settings.noteMask = 0;   // nothing to correct to, no transposition: ratio 1
        e.applyControls (controls);
        VoiceSettings v;
        v.sampleRateHz = 44100;
        const auto input = renderVoice (v, { { 0.5, 200.0, 200.0 } });

        const int latency = e.liveShifter.getLatencySamples();
        for (size_t i = 0; i < input.size(); ++i)
        {
            const float y = e.processSample (input[i]);
            const auto n = static_cast<int> (i);
            if (n < latency + 4)
                ASSERT_EQ (y, 0.0f) << "sample " << n;
            else
                ASSERT_EQ (y, input[i - static_cast<size_t> (latency)]) << "sample " << n;
        }
        EXPECT_TRUE (e.detector.isVoiced());
        EXPECT_FALSE (e.liveShifter.isCrossfading());
    }
}

// At large shifts a splice must win back what the pointers drift during its own
// crossfade; otherwise the fading pointer reads unwritten samples (speeding up)
// or the delay creeps towards the ring's end (slowing down) until a hard jump.
TEST (LiveShifter, SustainedLargeShiftsKeepBothPointersInTheirBand)
{
    constexpr double ratios[] = { 0.5, 0.71, 1.41, 2.0, 2.5 };
    constexpr double sampleRate = 48000.0;
    for (const int voice : { 0, 1, 2 })
    {
        const auto range = zelfin::VoiceRange::forIndex (voice);
        for (const double f0 : { range.minHz, range.maxHz })
        {
            for (const double ratio : ratios)
            {
                SCOPED_TRACE (testing::Message() << "voice " << voice << ", " << f0 << " Hz x " << ratio);
                ShifterRun run (sampleRate, voice);
                run.voiced = true;
                run.period = sampleRate / f0;
                run.ratio = ratio;

                VoiceSettings v;
                v.sampleRateHz = sampleRate;
                v.jitter = 0.0;
                SyntheticVoice source (v);
                std::vector<float> out (static_cast<size_t> (sampleRate));
                for (auto& y : out)
                    y = run.step (source.next (f0));

                const double period = sampleRate / f0;
                const double window = std::clamp (period, 0.004 * sampleRate, 0.012 * sampleRate);
                EXPECT_EQ (run.hardJumps, 0);
                EXPECT_GT (run.splices, 0);
                EXPECT_GE (run.minDistance, 8.0);
                EXPECT_LE (run.maxDistance, run.e.liveShifter.getMinSpliceDistance() + 1.25 * period + 2.0 * window);

                // Jumps of whole samples would leave octave shifts of high voices
                // several cents off; measured where the meter can see the pitch.
                const double outHz = f0 * ratio;
                if (outHz > 50.0)
                {
                    const double measured = estimatePitchHz (out.data() + out.size() / 2, static_cast<int> (out.size() / 2),
                                                             sampleRate, 0.8 * outHz, 1.25 * outHz);
                    EXPECT_NEAR (centsBetween (measured, outHz), 0.0, 1.5);
                }
            }
        }
    }
}

TEST (LiveShifter, SpeedRisingDuringAFadeNeverReadsAheadOfTheWriter)
{
    ShifterRun run (48000.0, zelfin::VoiceRange::altoTenor);
    run.voiced = true;
    run.period = 48000.0 / 220.0;
    run.ratio = 1.06;

    VoiceSettings v;
    SyntheticVoice source (v);
    int fadesSeen = 0;
    for (int i = 0; i < 96000; ++i)
    {
        run.step (source.next (220.0));
        // The moment a slow splice starts, ask for the fastest speed.
        if (run.e.liveShifter.isCrossfading() && run.e.liveShifter.getCrossfadeIndex() == 0)
        {
            ++fadesSeen;
            run.ratio = run.ratio > 2.0 ? 1.06 : 2.5;
        }
    }
    EXPECT_GT (fadesSeen, 4);
    EXPECT_GE (run.minDistance, 3.0);
}

TEST (LiveShifter, SpeedsAtTheDeadBandNeverSpliceAndRequestsAreClamped)
{
    struct Case { double ratio; double settledSpeed; bool splices; const char* what; };
    constexpr Case cases[] = {
        { 1.0002, 1.0002, false, "just inside the dead band above 1" },
        { 0.9998, 0.9998, false, "just inside the dead band below 1" },
        { 4.0, 2.5, true, "a request above 2.5 runs at 2.5" },
        { 0.1, 0.4, true, "a request below 0.4 runs at 0.4" },
        { std::numeric_limits<double>::quiet_NaN(), 1.0, false, "a ratio that is not a number runs at 1" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ShifterRun run (48000.0, zelfin::VoiceRange::altoTenor);
        run.voiced = true;
        run.period = 200.0;
        run.ratio = c.ratio;
        for (int i = 0; i < 48000; ++i)
            run.step (static_cast<float> (std::sin (i * 6.283185307179586 / 200.0)));

        EXPECT_NEAR (run.e.liveShifter.getSmoothedRatio(), c.settledSpeed, 1e-9);
        EXPECT_EQ (run.splices > 0, c.splices);
        EXPECT_EQ (run.hardJumps, 0);
    }
}

TEST (LiveShifter, ForwardSearchWithoutRoomGivesNoJump)
{
    CorrectionEngine e;
    e.prepare (48000.0, zelfin::VoiceRange::altoTenor);
    for (int i = 0; i < 10000; ++i)
        e.history.write (0.0f, 0.0f);
    // Candidate windows must end 6 samples behind the newest sample: with a
    // distance of 300 and a 240-sample window nothing of 192..292 fits.
    EXPECT_EQ (e.liveShifter.findSpliceJump (e.history, 1, 240.0, 240, 300.0, true), 0.0);
    EXPECT_EQ (e.liveShifter.findSpliceJump (e.history, -1, 240.0, 240, 300.0, true), 240.0) << "a silent ring: the expected period wins";
}
