/*
 * Checks the processor's setup and host contract apart from audio quality. That covers defaults
 * after construction, what prepareToPlay sizes and settles, and the latency reported per voice
 * range, mode and rate. It also covers which bus layouts are accepted and the passthrough at
 * unsupported rates or before preparing. Tests reach directly into members such as engines,
 * dryDelay and the smoothers. Latency reaches the host by two routes: prepareToPlay reports it at
 * once, while a pending latencyChanged waits for handleAsyncUpdate. That update notifies listeners
 * only when the value differs.
 */
#include "processor/ZelfinAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Sets a parameter from plain units through the host path, so listeners see an ordinary edit.
void setPlain (ZelfinAudioProcessor& p, const char* id, float plain)
{
    auto* param = p.parameters.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (plain));
}

// Counts only change notifications that flag a latency change; parameter changes are ignored.
struct LatencyCounter : juce::AudioProcessorListener
{
    int latencyChanges = 0;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        latencyChanges += details.latencyChanged ? 1 : 0;
    }
};
}

TEST (Processor, NewProcessorReportsAltoTenorLiveLatency)
{
    ZelfinAudioProcessor p;
    // Before any prepareToPlay, the processor already assumes 48 kHz with the alto/tenor engine
    // (1).
    EXPECT_EQ (p.activeEngine.load(), 1);
    EXPECT_EQ (p.currentSampleRate, 48000.0);
    EXPECT_EQ (p.getLatencySamples(), 154);
    // Milliseconds round to the nearest whole number: 154 / 48 = 3.2 gives 3.
    EXPECT_EQ (p.getLatencyMs(), 3);
    EXPECT_EQ (p.getName(), "ZEL-FIN Pro");
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    // Room for all 128 MIDI note numbers is reserved up front.
    EXPECT_EQ (p.heldNoteOrder.capacity(), 128u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (p.engines[(size_t) i].voiceRange, i);
}

TEST (Processor, PrepareToPlaySizesWorkBuffersAndDryDelay)
{
    struct Case { double rate; int block; size_t work; int delaySamples; int rampSteps; };
    // work is the size of dryMono and wetMono, and rampSteps is the mix smoother's step count. The
    // trailing 1427 and 1553 are the low male Studio latencies at 44.1 and 48 kHz from the latency
    // table. The ramp lasts 30 ms: 0.03 × 44100 = 1323 and 0.03 × 48000 = 1440.
    const Case cases[] = {
        { 44100, 512,   8192,  17819, 1323 },   // (8192 + 4) x 2 + 1427
        { 48000, 10000, 20000, 21561, 1440 },   // (10000 + 4) x 2 + 1553
        { 48000, 0,     8192,  17945, 1440 },   // a block size of 0 counts as 1
        { 48000, -5,    8192,  17945, 1440 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.block);
        ZelfinAudioProcessor p;
        p.prepareToPlay (c.rate, c.block);
        EXPECT_EQ (p.dryMono.size(), c.work);
        EXPECT_EQ (p.wetMono.size(), c.work);
        EXPECT_EQ (p.dryDelay.getNumChannels(), 2);
        EXPECT_EQ (p.dryDelay.getNumSamples(), c.delaySamples);
        // Each prepare restarts the dry delay's write position at 0.
        EXPECT_EQ (p.dryDelayWritePos, 0);

        // The ramp length shows as the number of steps a new target takes.
        p.smoothedMix.setTargetValue (0.0f);
        int steps = 0;
        while (p.smoothedMix.isSmoothing())
        {
            p.smoothedMix.getNextValue();
            ++steps;
        }
        EXPECT_EQ (steps, c.rampSteps);
    }
}

TEST (Processor, MonoInputStillGivesTwoDryDelayChannels)
{
    ZelfinAudioProcessor p;
    ASSERT_TRUE (p.setChannelLayoutOfBus (true, 0, juce::AudioChannelSet::mono()));
    ASSERT_TRUE (p.setChannelLayoutOfBus (false, 0, juce::AudioChannelSet::mono()));
    p.prepareToPlay (48000, 256);
    EXPECT_EQ (p.getTotalNumInputChannels(), 1);
    // The dry delay keeps two channels even when there is only one input channel.
    EXPECT_EQ (p.dryDelay.getNumChannels(), 2);
}

TEST (Processor, GainAndMixStartSettledAfterPrepare)
{
    ZelfinAudioProcessor p;
    setPlain (p, "output", -12.0f);
    setPlain (p, "mix", 50.0f);
    p.prepareToPlay (48000, 512);
    EXPECT_FALSE (p.smoothedOutputGain.isSmoothing());
    // −12 dB is 10^(−12/20) ≈ 0.2512 as a linear gain. Both smoothers start at their targets right
    // after prepareToPlay instead of ramping toward them.
    EXPECT_NEAR (p.smoothedOutputGain.getCurrentValue(), 0.2512f, 1e-4f);
    EXPECT_FLOAT_EQ (p.smoothedMix.getCurrentValue(), 0.5f);
}

TEST (Processor, ReportedLatencyFollowsVoiceModeAndRate)
{
    // Each case also gives the expected milliseconds, rounded to nearest: 1042 / 44.1 = 23.6 gives
    // 24, and 634 / 44.1 = 14.4 gives 14. Latency grows with rate; low male Studio is 1427, 1553
    // and 3101 samples at 44.1, 48 and 96 kHz.
    struct Case { double rate; int voice; bool studio; int samples; int ms; };
    const Case cases[] = {
        { 44100, 0, false, 113, 3 },  { 44100, 1, false, 142, 3 },  { 44100, 2, false, 180, 4 },
        { 44100, 0, true,  634, 14 }, { 44100, 1, true,  1042, 24 }, { 44100, 2, true,  1427, 32 },
        { 48000, 0, false, 123, 3 },  { 48000, 1, false, 154, 3 },  { 48000, 2, false, 196, 4 },
        { 48000, 0, true,  690, 14 }, { 48000, 1, true,  1134, 24 }, { 48000, 2, true,  1553, 32 },
        { 96000, 0, false, 245, 3 },  { 96000, 1, false, 308, 3 },  { 96000, 2, false, 392, 4 },
        { 96000, 0, true,  1376, 14 }, { 96000, 1, true,  2263, 24 }, { 96000, 2, true,  3101, 32 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz voice " + juce::String (c.voice) + (c.studio ? " Studio" : " Live"));
        ZelfinAudioProcessor p;
        setPlain (p, "voice", (float) c.voice);
        setPlain (p, "mode", c.studio ? 1.0f : 0.0f);
        p.prepareToPlay (c.rate, 512);
        // prepareToPlay sets the active engine from "voice", writes the mode into every engine
        // rather than only the active one, and stores it in lastStudioMode.
        EXPECT_EQ (p.activeEngine.load(), c.voice);
        EXPECT_EQ (p.getLatencySamples(), c.samples);
        EXPECT_EQ (p.getLatencyMs(), c.ms);
        for (const auto& engine : p.engines)
            EXPECT_EQ (engine.studioMode.load(), c.studio ? 1 : 0);
        EXPECT_EQ (p.lastStudioMode, c.studio ? 1 : 0);
    }
}

TEST (Processor, HostHearsOfLatencyOnlyWhenItChanges)
{
    ZelfinAudioProcessor p;
    LatencyCounter counter;
    p.addListener (&counter);

    // The latency stays at the 154 samples reported at construction, so no notification goes out.
    p.prepareToPlay (48000, 512);           // still 154 samples
    EXPECT_EQ (counter.latencyChanges, 0);

    p.prepareToPlay (44100, 512);           // 142 samples
    EXPECT_EQ (counter.latencyChanges, 1);

    setPlain (p, "mode", 1.0f);
    // With the flag set and the alto/tenor engine in Studio, handleAsyncUpdate reads 1042 samples,
    // notifies once, and clears the flag.
    p.latencyChanged = true;
    p.engines[1].studioMode = 1;
    p.handleAsyncUpdate();                  // 1042 samples
    EXPECT_EQ (counter.latencyChanges, 2);
    EXPECT_FALSE (p.latencyChanged.load());

    p.handleAsyncUpdate();                  // nothing pending
    p.latencyChanged = true;
    // The flag alone does not notify, because the latency is still 1042.
    p.handleAsyncUpdate();                  // pending but unchanged
    EXPECT_EQ (counter.latencyChanges, 2);
    p.removeListener (&counter);
}

TEST (Processor, AcceptsOnlyMatchingMonoOrStereoLayouts)
{
    using Set = juce::AudioChannelSet;
    struct Case { Set in, out; bool accepted; const char* what; };
    const Case cases[] = {
        { Set::mono(), Set::mono(), true, "mono" },
        { Set::stereo(), Set::stereo(), true, "stereo" },
        { Set::mono(), Set::stereo(), false, "mono to stereo" },
        { Set::stereo(), Set::mono(), false, "stereo to mono" },
        { Set::create5point1(), Set::create5point1(), false, "5.1" },
        { Set::disabled(), Set::stereo(), false, "no input" },
    };
    ZelfinAudioProcessor p;
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        // Only equal mono or stereo on both sides passes; a disabled input fails even with a
        // stereo output.
        EXPECT_EQ (p.isBusesLayoutSupported (layout), c.accepted) << c.what;
    }
}

TEST (Processor, VoiceOutsideItsRangeIsClamped)
{
    ZelfinAudioProcessor p;
    *p.voiceParam = 7.0f;
    // Writing through voiceParam bypasses the parameter's range, so prepareToPlay has to clamp: 7
    // maps to engine 2 and −3 to engine 0.
    p.prepareToPlay (48000, 512);
    EXPECT_EQ (p.activeEngine.load(), 2);
    *p.voiceParam = -3.0f;
    p.prepareToPlay (48000, 512);
    EXPECT_EQ (p.activeEngine.load(), 0);
}

// Outside the rates the engines are built for, correcting would put every note
// off pitch (at 705.6 kHz run as 384 kHz every pitch reads 1200 log2 (705.6 /
// 384) = 1053 cents high, so notes land 53 cents off the grid): the audio
// passes unchanged instead, with no latency.
TEST (Processor, RatesOutsideTheEnginesRangePassAudioUnchanged)
{
    // The supported span is 8000 to 384000 Hz inclusive. Even NaN and infinity must leave
    // currentSampleRate finite and the latency non-negative.
    struct Case { double rate; bool corrects; const char* what; };
    const Case cases[] = {
        { 8000.0, true, "lowest supported" },
        { 384000.0, true, "highest supported" },
        { 705600.0, false, "16 x 44.1 kHz" },
        { 7999.0, false, "just below" },
        { 10.0e6, false, "absurdly high" },
        { 0.0, false, "zero" },
        { -1.0, false, "negative" },
        { std::numeric_limits<double>::quiet_NaN(), false, "not a number" },
        { std::numeric_limits<double>::infinity(), false, "infinite" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ZelfinAudioProcessor p;
        // Studio mode is set so that a rate that does get corrected reports a clearly nonzero
        // latency.
        setPlain (p, "mode", 1.0f);
        p.prepareToPlay (c.rate, 512);
        EXPECT_TRUE (std::isfinite (p.currentSampleRate));
        EXPECT_GE (p.getLatencyMs(), 0);
        EXPECT_EQ (p.getLatencySamples() > 0, c.corrects);
        if (c.corrects)
            continue;

        // A voice or mode switch during playback keeps the latency at 0.
        setPlain (p, "voice", 2.0f);
        // The two channels get different amplitudes and signs, so any swapping or mixing of
        // channels would change the output. Each block continues the same sine.
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        for (int block = 0; block < 4; ++block)
        {
            for (int i = 0; i < 512; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    buffer.setSample (ch, i, (ch == 0 ? 0.3f : -0.2f) * std::sin (0.01f * (float) (block * 512 + i)));
            const juce::AudioBuffer<float> input (buffer);
            p.processBlock (buffer, midi);
            // The comparison uses exact equality, so the output must match the input bit for bit.
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    ASSERT_EQ (buffer.getSample (ch, i), input.getSample (ch, i)) << "block " << block << " sample " << i;
        }
        // Handles any update the voice switch left pending; the latency must still read 0
        // afterwards.
        p.handleAsyncUpdate();
        EXPECT_EQ (p.getLatencySamples(), 0);
    }
}

// A host that processes before it prepares breaks the protocol; the input then
// passes unchanged, and the surplus outputs are silent.
TEST (Processor, ProcessingBeforePrepareToPlayPassesAudioThrough)
{
    ZelfinAudioProcessor p;
    // The sizes run from a single sample up to 20000, beyond the 8192-sample work buffer that a
    // 512-sample prepare gives.
    for (const int n : { 1, 512, 20000 })
    {
        SCOPED_TRACE (n);
        juce::AudioBuffer<float> buffer (2, n);
        for (int i = 0; i < n; ++i)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, i, ch == 0 ? 0.25f : -0.125f);
        juce::MidiBuffer midi;
        // A note-on is included so MIDI input also meets the unprepared processor.
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        p.processBlock (buffer, midi);
        // Both the normal and the bypassed path run on the same buffer, and the values must
        // survive both.
        p.processBlockBypassed (buffer, midi);
        for (int i = 0; i < n; ++i)
        {
            ASSERT_EQ (buffer.getSample (0, i), 0.25f);
            ASSERT_EQ (buffer.getSample (1, i), -0.125f);
        }
    }
    // Nothing was written to the dry delay.
    EXPECT_EQ (p.dryDelayWritePos, 0);

    p.prepareToPlay (48000, 512);
    EXPECT_EQ (p.getLatencySamples(), 154) << "preparing afterwards works as always";
}
