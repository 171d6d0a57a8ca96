#include "EditorTestSupport.h"
#include "ThemeGuard.h"

#include "processor/Scales.h"
#include "support/ParameterAccess.h"
#include "support/SyntheticVoice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

// The live display end to end: a synthetic voice through the processor, the
// editor's timer ticking between the audio blocks, and what the pitch screen,
// the readout and the keyboard then show. Pictures of the whole editor go to
// ZELFIN_RENDER_DIR. The threaded case is the one to run under the thread
// sanitizer (a build with -DZELFIN_TSAN=ON).

namespace
{
constexpr double sampleRate = 48000.0;
// 33 ms of audio between two ticks, as the editor's timer runs.
constexpr int samplesPerTick = 1600;
constexpr int blockSize = 400;

// A tenor phrase in C major that ends on a held E4, a little sharp, with vibrato.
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

// Plays the signal through the processor in blocks and ticks the editor
// after every 33 ms of audio, as a host and the editor's timer would.
void playWithTicks (EditorOnProcessor& e, const std::vector<float>& audio)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    int sinceTick = 0;
    for (size_t start = 0; start + blockSize <= audio.size(); start += blockSize)
    {
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, audio.data() + start, blockSize);
        e.processor.processBlock (buffer, midi);
        if ((sinceTick += blockSize) >= samplesPerTick)
        {
            sinceTick -= samplesPerTick;
            e.tick();
        }
    }
}

void singInCMajor (EditorOnProcessor& e)
{
    e.processor.setNoteMask (zelfin::getScaleMask (0, zelfin::majorScaleIndex));
    e.processor.prepareToPlay (sampleRate, blockSize);
    playWithTicks (e, tenorPhrase());
}
}

TEST (LivePitchDisplay, FollowsASungPhraseAndFallsSilentAfterIt)
{
    EditorOnProcessor e;
    singInCMajor (e);

    auto& content = e.content();
    EXPECT_FALSE (content.pitchScreen.showsHint());
    EXPECT_DOUBLE_EQ (content.pitchScreen.framesPerSecond, 400.0);
    EXPECT_NEAR (content.pitchScreen.centreNote, 64.0f, 1.0f) << "the rows followed the voice up to E4";
    EXPECT_EQ (content.noteKeyboard.currentPitchClass, 4) << "E is the note being corrected to";
    EXPECT_NEAR (content.history.count, 400 * 3.95, 40) << "400 rows a second of the phrase";

    // The voice stops: a third of a second later nothing is marked any more.
    playWithTicks (e, std::vector<float> (static_cast<size_t> (samplesPerTick * 12), 0.0f));
    EXPECT_EQ (content.noteKeyboard.currentPitchClass, -1);
    EXPECT_FALSE (content.pitchScreen.showsHint()) << "the hint waits four seconds";
}

TEST (LivePitchDisplay, RendersTheEditorWithAVoiceAtEachSize)
{
    for (const bool light : { false, true })
    {
        const ThemeGuard theme (light);
        EditorOnProcessor e;
        singInCMajor (e);
        for (const int width : { 708, 1180, 1888 })
        {
            e.editor->setSize (width, juce::roundToInt (width * 720.0 / 1180.0));
            e.tick();
            writePng (snapshotOf (*e.editor),
                      "editor_voice_" + juce::String (width) + (light ? "_light.png" : "_dark.png"));
        }
    }

    EditorOnProcessor quiet;
    quiet.tick (5);
    EXPECT_TRUE (quiet.content().pitchScreen.showsHint());
    EXPECT_EQ (quiet.content().noteKeyboard.currentPitchClass, -1);
    writePng (snapshotOf (*quiet.editor), "editor_no_voice_1180_dark.png");
}

TEST (LivePitchDisplay, TicksWhileAnotherThreadRunsTheProcessor)
{
    constexpr int threadBlockSize = 256, ticks = 60, voiceSwitchTick = 20;
    EditorOnProcessor e;
    e.processor.prepareToPlay (sampleRate, threadBlockSize);
    const auto voice = tenorPhrase();
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, threadBlockSize);
        juce::MidiBuffer midi;
        for (size_t start = 0; ! stop.load(); start = (start + threadBlockSize) % (voice.size() - threadBlockSize))
        {
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, voice.data() + start, threadBlockSize);
            e.processor.processBlock (buffer, midi);
            ++blocks;
            // About ten times real time: every tick meets a writer at work.
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
    });

    for (int t = 0; t < ticks; ++t)
    {
        e.tick();
        if (t == voiceSwitchTick)
            setPlain (e.processor, "voice", 2.0f);   // the feed moves to another engine
        snapshotOf (*e.editor);
        std::this_thread::sleep_for (std::chrono::milliseconds (3));
    }
    stop = true;
    audio.join();
    e.tick();

    EXPECT_GT (blocks.load(), ticks);
    const auto& history = e.content().history;
    EXPECT_GT (history.count, 0);
    for (int i = 0; i < history.count; ++i)
        ASSERT_TRUE (history.detectedRing[i] < 0.0f || zelfin::isDrawableNote (history.detectedRing[i])) << "slot " << i;
}
