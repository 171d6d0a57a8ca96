/*
 * Drives ZelfinAudioProcessor directly, block by block, and checks its internals rather than only
 * its sound: the held-note summary built from MIDI, which of the engines is active and when one is
 * reset, the parameter snapshot each engine receives, gain and mix ramps, the input meter, the
 * runaway guard and the output bounds. The Block fixture prepares one processor at 48 kHz for
 * 512-sample blocks, and run() resizes the shared buffer, fills it from a per-channel lambda,
 * processes it and then clears the MIDI buffer. The last test renders one synthetic voice through
 * fresh processors at several block sizes and requires identical output.
 */
#include "processor/ZelfinAudioProcessor.h"
#include "support/ProcessorHarness.h"
#include "support/SyntheticVoice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
constexpr float infinity = std::numeric_limits<float>::infinity();
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

// A prepared stereo processor and one reusable block.
struct Block : ::testing::Test
{
    ZelfinAudioProcessor p;
    juce::AudioBuffer<float> buffer { 2, 512 };
    juce::MidiBuffer midi;

    void SetUp() override { p.prepareToPlay (48000, 512); }

    // Runs one block of n samples whose input is given per channel and sample.
    template <typename Input>
    void run (int n, Input&& input)
    {
        // The fifth argument keeps the existing storage when shrinking; a block longer than the
        // current allocation, such as 20000 samples, still grows the test's buffer.
        buffer.setSize (2, n, false, false, true);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample (c, i, input (c, i));
        p.processBlock (buffer, midi);
        // Clearing after processing means events added before a call to run reach only that one
        // block.
        midi.clear();
    }

    void runSilence (int n = 64) { run (n, [] (int, int) { return 0.0f; }); }

    // The engine the processor currently routes audio through, chosen by the atomic index
    // activeEngine.
    zelfin::CorrectionEngine& active() { return p.engines[static_cast<size_t> (p.activeEngine.load())]; }
};
}

TEST_F (Block, MidiNotesAreHeldInTheOrderPressed)
{
    using M = juce::MidiMessage;
    const juce::uint8 sysex[20] {};
    const juce::uint8 brokenNoteOn[] { 0x90, 200, 100 };   // a data byte with its top bit set
    const juce::uint8 truncatedNoteOn[] { 0x91, 62 };

    struct Step
    {
        std::vector<juce::MidiMessage> events;
        const juce::uint8* raw;
        int rawSize;
        // Bit n stands for pitch class n with C as bit 0: 0x011 is C and E (bits 0 and 4), 0x080
        // is G (67 % 12 = 7).
        uint16_t mask;
        // -1 when no note is held.
        int lastHeld;
        size_t held;
        const char* what;
    };
    // The steps run in order on one processor, each starting from the state the previous one left.
    // C3 leaves the mask at 0x001 because it shares pitch class C with C4, yet raises the count to
    // 2; the note-off for 60 on channel 10 releases C4 although it was pressed on channel 1.
    const Step steps[] = {
        { { M::noteOn (1, 60, (juce::uint8) 100) }, nullptr, 0, 0x001, 60, 1, "C4 pressed" },
        { { M::noteOn (1, 64, (juce::uint8) 100) }, nullptr, 0, 0x011, 64, 2, "E4 pressed" },
        { { M::noteOn (1, 64, (juce::uint8) 0) }, nullptr, 0, 0x001, 60, 1, "velocity 0 releases E4" },
        { { M::noteOn (3, 60, (juce::uint8) 90) }, nullptr, 0, 0x001, 60, 1, "C4 again changes nothing" },
        { { M::noteOn (1, 48, (juce::uint8) 100) }, nullptr, 0, 0x001, 48, 2, "C3 pressed" },
        { { M::noteOff (10, 60) }, nullptr, 0, 0x001, 48, 1, "off on another channel releases C4; C3 keeps bit 0" },
        { { M::controllerEvent (1, 121, 0), M::controllerEvent (1, 64, 127) }, nullptr, 0, 0x001, 48, 1,
          "reset-controllers and sustain change nothing" },
        { { M::noteOn (1, 62, (juce::uint8) 100), M::allNotesOff (4) }, nullptr, 0, 0, -1, 0, "controller 123 releases all" },
        { { M::noteOn (1, 62, (juce::uint8) 100), M::allSoundOff (16) }, nullptr, 0, 0, -1, 0, "controller 120 releases all" },
        { { M::createSysExMessage (sysex, sizeof (sysex)), M::noteOn (1, 67, (juce::uint8) 1) }, nullptr, 0, 0x080, 67, 1,
          "a long system-exclusive message is skipped" },
        { {}, brokenNoteOn, sizeof (brokenNoteOn), 0x080, 67, 1, "a note number above 127 is not a note" },
        { {}, truncatedNoteOn, sizeof (truncatedNoteOn), 0x080, 67, 1, "a two-byte note-on is not a note" },
        { {}, nullptr, 0, 0x080, 67, 1, "no events: the summary stays" },
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.what);
        for (const auto& m : s.events)
            midi.addEvent (m, 17);
        if (s.raw != nullptr)
            midi.addEvent (s.raw, s.rawSize, 3);
        runSilence();
        // The processor's summary and the active engine's glide copy must agree after every step.
        EXPECT_EQ (p.heldPitchClassMask.load(), s.mask);
        EXPECT_EQ (active().glide.getLastHeldNote(), s.lastHeld);
        EXPECT_EQ (active().glide.getHeldPitchClassMask(), s.mask);
        EXPECT_EQ (p.heldNoteOrder.size(), s.held);
    }
}

TEST_F (Block, EmptyBlocksOnlyClearSurplusOutputs)
{
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    // The history write position counts samples fed to the engine, so an unchanged value shows
    // that no sample reached it.
    const auto before = active().history.getWritePosition();
    run (0, [] (int, int) { return 0.0f; });
    EXPECT_EQ (p.heldPitchClassMask.load(), 0) << "the note-on of an empty block is lost";
    EXPECT_EQ (active().history.getWritePosition(), before);
}

TEST_F (Block, VoiceAndModeSwitchResetOnlyTheNewEngine)
{
    *p.voiceParam = 1.0f;
    *p.modeParam = 0.0f;
    // Voice 1 in Live mode selects engine 1 without raising latencyChanged.
    runSilence (256);
    ASSERT_EQ (p.activeEngine.load(), 1);
    EXPECT_FALSE (p.latencyChanged.load());

    *p.voiceParam = 2.0f;
    *p.modeParam = 1.0f;
    runSilence (256);
    EXPECT_EQ (p.activeEngine.load(), 2);
    EXPECT_EQ (p.lastStudioMode, 1);
    EXPECT_EQ (p.engines[2].studioMode.load(), 1);
    // A write position equal to this block's 256 samples shows that engine 2 started from zero.
    EXPECT_EQ (p.engines[2].history.getWritePosition(), 256) << "reset before this block";
    EXPECT_EQ (p.engines[1].history.getWritePosition(), 256) << "the engine left behind is untouched";
    EXPECT_EQ (p.engines[1].studioMode.load(), 0);
    // The flag stays raised until handleAsyncUpdate runs, which the test calls directly instead of
    // running a message loop.
    EXPECT_TRUE (p.latencyChanged.load());

    p.handleAsyncUpdate();
    // 1553 samples is the latency expected here for Studio mode at 48 kHz.
    EXPECT_EQ (p.getLatencySamples(), 1553);
    EXPECT_FALSE (p.latencyChanged.load());

    runSilence (256);
    EXPECT_FALSE (p.latencyChanged.load()) << "the same parameters change nothing";
    // The same engine keeps running: 256 + 256 = 512.
    EXPECT_EQ (p.engines[2].history.getWritePosition(), 512);

    *p.voiceParam = 7.0f;   // clamped to the last engine: no switch
    runSilence (256);
    EXPECT_FALSE (p.latencyChanged.load());
}

TEST_F (Block, ParametersReachTheEngineAsOneSnapshot)
{
    *p.retuneParam = 75.0f;
    *p.humanizeParam = 40.0f;
    *p.throatParam = 118.0f;
    *p.transposeParam = -2.5f;
    *p.trackingParam = 30.0f;
    *p.midiModeParam = 2.0f;
    // Only C (0) and G (7) are switched on, giving the mask 0x081.
    for (size_t i = 0; i < 12; ++i)
        *p.noteParams[i] = (i == 0 || i == 7) ? 1.0f : 0.0f;
    runSilence();

    // Percentage parameters arrive as fractions: humanize 40 gives 0.4, throat 118 gives 1.18,
    // tracking 30 gives 0.3.
    const auto& s = active().glide.getSettings();
    EXPECT_EQ (s.retuneMs, 75.0);
    EXPECT_NEAR (s.humanize, 0.4, 1e-7);
    EXPECT_NEAR (s.throat, 1.18, 1e-7);
    EXPECT_EQ (s.transpose, -3.0) << "halves round away from zero";
    EXPECT_NEAR (s.tracking, 0.3, 1e-7);
    EXPECT_EQ (s.midiMode, 2);
    EXPECT_EQ (s.noteMask, 0x081);
    EXPECT_EQ (s.wet, 1.0);
    EXPECT_EQ (s.referenceHz, 440.0);
    // The studio shifter receives the reciprocal of the throat value, 1 / 1.18, about 0.847.
    EXPECT_NEAR (active().studioShifter.getThroatScale(), 1.0 / 1.18, 1e-7);
}

TEST_F (Block, FormantWarpFollowsThroatAndTransposeInLiveModeOnly)
{
    struct Case { float throat, transpose; double warp; const char* what; };
    // Each expected warp is 100 / throat divided by the transpose ratio 2^(semitones / 12), then
    // held within [0.5, 2]: throat 140 an octave up gives 0.714 / 2, about 0.357, raised to 0.5;
    // throat 70 an octave down gives 1.429 / 0.5, about 2.86, lowered to 2.
    constexpr Case cases[] = {
        { 100.0f, 0.0f, 1.0, "neutral" },
        { 118.0f, -12.0f, (1.0 / 1.18) / 0.5, "throat 118, an octave down" },
        { 100.0f, 12.0f, 0.5, "an octave up: formants down an octave first" },
        { 140.0f, 12.0f, 0.5, "clamped to 0.5" },
        { 70.0f, -12.0f, 2.0, "clamped to 2" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        *p.throatParam = c.throat;
        *p.transposeParam = c.transpose;
        runSilence();
        EXPECT_NEAR (active().formantShifter.warpRatio, c.warp, 1e-6);
    }

    *p.modeParam = 1.0f;
    *p.throatParam = 100.0f;
    *p.transposeParam = 0.0f;
    runSilence();
    // The 2.0 left by the last Live case stays, although throat and transpose are now neutral.
    EXPECT_EQ (active().formantShifter.warpRatio, 2.0) << "Studio mode leaves the warp alone";
    EXPECT_NEAR (active().studioShifter.getThroatScale(), 1.0, 1e-9);
}

TEST_F (Block, MixZeroGivesEachChannelItsInputDelayedByTheReportedLatency)
{
    struct Case { int voice; bool studio; };
    constexpr Case cases[] = { { 0, false }, { 1, false }, { 2, false }, { 0, true }, { 1, true }, { 2, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "voice " << c.voice << (c.studio ? " Studio" : " Live"));
        *p.voiceParam = static_cast<float> (c.voice);
        *p.modeParam = c.studio ? 1.0f : 0.0f;
        setPlain (p, "mix", 0.0f);
        // Preparing after the parameter changes makes the reported latency the one for this voice
        // and mode.
        p.prepareToPlay (48000, 512);
        const int latency = p.getLatencySamples();

        // Left and right carry different ramps so a swap or a shared delay shows.
        std::vector<float> left, right;
        for (int block = 0; block < 8; ++block)
        {
            // Input sample k, counted from 1 across the eight blocks, is 1e-4 * k on the left and
            // -2e-4 * k on the right, 4096 samples in all.
            run (512, [block] (int ch, int i) { return (ch == 0 ? 1e-4f : -2e-4f) * static_cast<float> (block * 512 + i + 1); });
            left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 512);
            right.insert (right.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + 512);
        }
        for (int i = 0; i < static_cast<int> (left.size()); ++i)
        {
            // With latency L the output holds zeros before sample L, then the ramp from its first
            // value; for L = 154, output 154 is 1e-4 on the left.
            const float expected = i >= latency ? static_cast<float> (i - latency + 1) : 0.0f;
            ASSERT_EQ (left[static_cast<size_t> (i)], 1e-4f * expected) << "sample " << i;
            ASSERT_EQ (right[static_cast<size_t> (i)], -2e-4f * expected) << "sample " << i;
        }
    }
}

TEST_F (Block, StereoIsMixedDownToMono)
{
    // Left at 1 and right at 0 average to 0.5 in the mono mix.
    run (16, [] (int ch, int) { return ch == 0 ? 1.0f : 0.0f; });
    EXPECT_EQ (p.dryMono[0], 0.5f);
    EXPECT_EQ (p.dryMono[15], 0.5f);
}

TEST_F (Block, RunawayGuardTripsAtSixtyFour)
{
    struct Case { float level; bool trips; };
    // Exactly 64 trips the guard and 63.99 does not.
    for (const auto& c : { Case { 64.0f, true }, Case { 63.99f, false }, Case { notANumber, false } })
    {
        SCOPED_TRACE (c.level);
        p.prepareToPlay (48000, 512);
        // At ratio 1 the wet signal is the input delayed by the Live latency, so
        // the spike reaches the guard inside this block. A not-a-number input
        // reaches the engine as 0 and must not trip it.
        run (512, [&c] (int, int i) { return i == 10 ? c.level : 0.0f; });
        // A trip resets the active engine, so its write position is 0; otherwise it has taken all
        // 512 samples.
        EXPECT_EQ (active().history.getWritePosition(), c.trips ? 0 : 512);
        // Engines other than the active one have taken no samples since prepareToPlay, so each
        // shows 0 whether or not the guard tripped.
        for (const auto& engine : p.engines)
            EXPECT_EQ (engine.history.getWritePosition() == 0, c.trips || &engine != &active());
        if (c.trips)
        {
            EXPECT_EQ (p.wetMono[10], 64.0f) << "the dry mono input replaces the wet signal";
        }
    }
}

TEST_F (Block, OutputIsAlwaysFiniteAndWithinEightAfterGain)
{
    // +12 dB is a gain of about 3.98, so an input of 5 would come to about 19.9 before the bound
    // of 8 applies.
    setPlain (p, "output", 12.0f);
    p.prepareToPlay (48000, 512);
    const float values[] = { 5.0f, -5.0f, infinity, -infinity, notANumber, 1e30f, 0.25f };
    for (int block = 0; block < 20; ++block)
    {
        // The seven values are cycled by (i + ch + block) % 7, so each channel and block meets
        // infinities, not-a-number and 1e30 at different positions.
        run (512, [&values, block] (int ch, int i) { return values[static_cast<size_t> ((i + ch + block) % 7)]; });
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
            {
                const float y = buffer.getSample (c, i);
                ASSERT_TRUE (std::isfinite (y) && std::abs (y) <= 8.0f) << "block " << block << " sample " << i << ": " << y;
            }
    }
}

TEST_F (Block, GainAndMixRampLinearlyOverThirtyMilliseconds)
{
    struct Case { const char* id; float plain; float target; juce::SmoothedValue<float>* smoother; };
    // The targets are 10^(12/20) = 3.981072 and 10^(-12/20) = 0.2511886; mix 0 has target 0.
    const Case cases[] = {
        { "output", 12.0f, 3.981072f, &p.smoothedOutputGain },
        { "output", -12.0f, 0.2511886f, &p.smoothedOutputGain },
        { "mix", 0.0f, 0.0f, &p.smoothedMix },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        // Prepared for 1024-sample blocks so each 720-sample run fits in one prepared block.
        p.prepareToPlay (48000, 1024);
        const float start = c.smoother->getCurrentValue();
        setPlain (p, c.id, c.plain);

        run (720, [] (int, int) { return 0.0f; });   // half of the 1440-sample ramp
        // A linear ramp sits halfway between start and target after half its 1440 samples, which
        // is 30 ms at 48 kHz.
        EXPECT_NEAR (c.smoother->getCurrentValue(), 0.5f * (start + c.target), 1e-4f);
        EXPECT_TRUE (c.smoother->isSmoothing());

        run (720, [] (int, int) { return 0.0f; });
        EXPECT_NEAR (c.smoother->getCurrentValue(), c.target, 1e-5f);
        EXPECT_FALSE (c.smoother->isSmoothing());
    }
}

TEST_F (Block, InputMeterDecaysPerBlockAndIgnoresNonFiniteSamples)
{
    run (64, [] (int, int i) { return i == 5 ? 0.5f : 0.0f; });
    EXPECT_FLOAT_EQ (p.inputLevel.load(), 0.5f);
    runSilence();
    // The meter falls by a factor of 0.85 per block: 0.5 * 0.85 = 0.425, then 0.425 * 0.85 =
    // 0.36125.
    EXPECT_NEAR (p.inputLevel.load(), 0.425f, 1e-6f);
    runSilence();
    EXPECT_NEAR (p.inputLevel.load(), 0.36125f, 1e-6f);

    // One infinite sample must not pin the meter for good.
    run (64, [] (int, int i) { return i == 3 ? infinity : (i == 4 ? notANumber : 0.25f); });
    // The infinite and not-a-number samples are ignored, and the remaining 0.25 is below the
    // decayed 0.36125 * 0.85 = 0.3070625, so the meter keeps falling.
    EXPECT_NEAR (p.inputLevel.load(), 0.30706f, 1e-5f);
    for (int block = 0; block < 40; ++block)
        runSilence();
    // Forty more blocks multiply by 0.85^40, about 0.0015, leaving roughly 0.0005.
    EXPECT_LT (p.inputLevel.load(), 0.01f);
}

TEST_F (Block, BlocksLongerThanTheWorkBuffersRunInPiecesWithoutGrowingThem)
{
    const auto* workBefore = p.dryMono.data();
    run (20000, [] (int, int i) { return 0.1f * std::sin (static_cast<float> (i) * 0.03f); });
    // The work buffers stay at 8192 samples; 20000 samples run as pieces of 8192, 8192 and 3616.
    EXPECT_EQ (p.dryMono.size(), 8192u);
    EXPECT_EQ (p.wetMono.size(), 8192u);
    // An unchanged data pointer shows the work buffer was not reallocated, and the history shows
    // that every sample reached the engine.
    EXPECT_EQ (p.dryMono.data(), workBefore);
    EXPECT_EQ (active().history.getWritePosition(), 20000);
}

TEST (BlockPartition, OutputDoesNotDependOnHowTheHostCutsBlocks)
{
    using namespace zelfin::test;
    VoiceSettings v;
    v.vibratoCents = 40.0;
    const auto input = renderVoice (v, { { 0.6, 200.0, 260.0 }, { 0.1, 0.0, 0.0 }, { 0.4, 310.0, 290.0 } });

    // A switch of the voice range happens between two runs, so that it falls on
    // the same sample whatever the block size.
    struct Case { bool studio; int switchTo; const char* what; };
    // switchTo -1 means the voice is not changed between the two halves.
    constexpr Case cases[] = {
        { false, -1, "Live, formant stage at work" },
        { true, -1, "Studio" },
        { false, 0, "Live, then the soprano engine" },
        { true, 2, "Studio, then the low engine" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::vector<float> reference;
        // 20000 is longer than the work buffers: it runs in pieces.
        for (const int blockSize : { 512, 1, 37, 4096, 20000 })
        {
            SCOPED_TRACE (blockSize);
            // A fresh processor for each block size, so no state carries from one run to the next.
            ZelfinAudioProcessor p;
            setPlain (p, "transpose", -5.0f);
            setPlain (p, "mode", c.studio ? 1.0f : 0.0f);
            p.prepareToPlay (48000, 512);

            const auto half = static_cast<std::ptrdiff_t> (input.size() / 2 + 123);
            auto output = processMono (p, { input.begin(), input.begin() + half }, blockSize);
            if (c.switchTo >= 0)
                setPlain (p, "voice", static_cast<float> (c.switchTo));
            const auto rest = processMono (p, { input.begin() + half, input.end() }, blockSize);
            output.insert (output.end(), rest.begin(), rest.end());

            // The first block size, 512, sets the reference; every other size must match it sample
            // for sample.
            if (reference.empty())
                reference = output;
            else
                EXPECT_EQ (output, reference);
        }
    }
}
