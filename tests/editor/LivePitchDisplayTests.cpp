#include "editor/PitchScreen.h"
#include "processor/ZelfinAudioProcessor.h"
#include "support/ParameterAccess.h"
#include "support/SyntheticVoice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

// The live display end to end: a synthetic voice through the processor while
// the display's feed copies the rows. Run under the thread sanitizer too
// (build with -DZELFIN_TSAN=ON).

namespace
{
constexpr double sampleRate = 48000.0;

// A tenor phrase that ends on a held E4, a little sharp, with vibrato.
std::vector<float> tenorPhrase()
{
    zelfin::test::VoiceSettings v;
    v.sampleRateHz = sampleRate;
    v.vibratoCents = 30.0;
    using zelfin::test::noteToHz;
    return zelfin::test::renderVoice (v, { { 0.8, noteToHz (57.3), noteToHz (57.3) }, { 0.15, 0.0, 0.0 },
                                           { 0.7, noteToHz (59.8), noteToHz (60.1) }, { 0.6, noteToHz (62.2), noteToHz (61.9) },
                                           { 0.2, 0.0, 0.0 }, { 1.5, noteToHz (64.25), noteToHz (64.25) } });
}

// The feed and the screen as the panel's tick drives them.
struct Display
{
    explicit Display (ZelfinAudioProcessor& p) : processor (p) { screen.setSize (828, 296); }

    void tick()
    {
        const auto& engine = processor.engines[static_cast<size_t> (processor.activeEngine.load())];
        screen.framesPerSecond = zelfin::pullPitchRows (engine, *history, { lastHistorySource, lastReadCount, ticksSinceVoiced,
                                                                              lastDetected, lastOutput, lastTarget });
        screen.updateCentre();
    }

    ZelfinAudioProcessor& processor;
    std::unique_ptr<zelfin::DisplayHistory> history = std::make_unique<zelfin::DisplayHistory>();
    zelfin::PitchScreen screen { processor, *history };
    const zelfin::PitchFrame* lastHistorySource = nullptr;
    int32_t lastReadCount = 0;
    int32_t ticksSinceVoiced = 999;
    float lastDetected = -1.0f, lastOutput = -1.0f, lastTarget = -1.0f;
};
}

TEST (LivePitchDisplay, TicksWhileAnotherThreadRunsTheProcessor)
{
    constexpr int blockSize = 256, ticks = 60, voiceSwitchTick = 20;
    ZelfinAudioProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);
    Display display (processor);
    const auto voice = tenorPhrase();
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        for (size_t start = 0; ! stop.load(); start = (start + blockSize) % (voice.size() - blockSize))
        {
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, voice.data() + start, blockSize);
            processor.processBlock (buffer, midi);
            ++blocks;
            // About ten times real time: every tick meets a writer at work.
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
    });

    juce::Image image (juce::Image::ARGB, 828, 296, true);
    for (int t = 0; t < ticks; ++t)
    {
        display.tick();
        if (t == voiceSwitchTick)
            setPlain (processor, "voice", 2.0f);   // the feed moves to another engine
        juce::Graphics g (image);
        display.screen.paintEntireComponent (g, false);
        std::this_thread::sleep_for (std::chrono::milliseconds (3));
    }
    stop = true;
    audio.join();
    display.tick();

    EXPECT_GT (blocks.load(), ticks);
    EXPECT_EQ (display.lastHistorySource, processor.engines[2].pitchHistory.data());
    EXPECT_GT (display.history->count, 0);
    for (int i = 0; i < display.history->count; ++i)
    {
        const float detected = display.history->detectedRing[i];
        ASSERT_TRUE (detected < 0.0f || zelfin::isDrawableNote (detected)) << "slot " << i;
    }
}
