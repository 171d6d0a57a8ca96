// Counts heap allocations made on the thread that runs processBlock, through a
// replacement of the global allocation functions for this whole test binary,
// and of malloc itself where no sanitizer owns it: the framework's containers
// allocate with malloc and realloc, never through operator new.

#include "processor/ZelfinAudioProcessor.h"
#include "support/MessageLoop.h"
#include "support/ProcessorHarness.h"
#include "support/SyntheticVoice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <thread>

namespace
{
thread_local bool countingThisThread = false;
std::atomic<long> allocationsCounted { 0 };

void countIfCounting() noexcept
{
    if (countingThisThread)
        ++allocationsCounted;
}

void* allocate (std::size_t size)
{
    if (countingThisThread)
        ++allocationsCounted;
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (countingThisThread)
        ++allocationsCounted;
    const auto a = static_cast<std::size_t> (alignment);
    if (void* p = std::aligned_alloc (a, (size + a - 1) / a * a))
        return p;
    throw std::bad_alloc();
}

struct CountAllocations
{
    CountAllocations() { allocationsCounted = 0; countingThisThread = true; }
    ~CountAllocations() { countingThisThread = false; }
    long count() const { return allocationsCounted.load(); }
};
}

#if ! (defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__))
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void __libc_free (void*);

void* malloc (std::size_t size) { countIfCounting(); return __libc_malloc (size); }
void* calloc (std::size_t n, std::size_t size) { countIfCounting(); return __libc_calloc (n, size); }
void* realloc (void* p, std::size_t size) { countIfCounting(); return __libc_realloc (p, size); }
void free (void* p) { __libc_free (p); }
}
#endif

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

TEST (Allocation, SteadyStateProcessingNeverAllocates)
{
    using namespace zelfin::test;
    constexpr double sampleRate = 48000.0;
    constexpr int maxBlock = 512;

    for (const bool studio : { false, true })
    {
        SCOPED_TRACE (studio ? "Studio" : "Live");
        ZelfinAudioProcessor p;
        setPlain (p, "mode", studio ? 1.0f : 0.0f);
        setPlain (p, "transpose", 3.0f);
        setPlain (p, "midiMode", 1.0f);
        p.prepareToPlay (sampleRate, maxBlock);

        VoiceSettings v;
        v.vibratoCents = 40.0;
        const auto voice = renderVoice (v, { { 1.0, 196.0, 196.0 }, { 0.3, 0.0, 0.0 }, { 1.0, 300.0, 180.0 } });

        // Every kind of event the block reads, built before counting starts.
        juce::MidiBuffer events;
        const juce::uint8 sysex[40] {};
        events.addEvent (juce::MidiMessage::createSysExMessage (sysex, sizeof (sysex)), 0);
        events.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 1);
        events.addEvent (juce::MidiMessage::noteOn (2, 67, (juce::uint8) 100), 2);
        events.addEvent (juce::MidiMessage::noteOff (1, 60), 3);
        events.addEvent (juce::MidiMessage::allNotesOff (1), 4);
        events.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 5);

        // Sized by setSize, which counts more room than the constructor does,
        // so that shrinking it later never reallocates in the test itself.
        juce::AudioBuffer<float> buffer;
        buffer.setSize (2, maxBlock);
        juce::MidiBuffer noEvents;
        const auto play = [&] (size_t start, int n, juce::MidiBuffer& midi)
        {
            buffer.setSize (2, n, false, false, true);
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, voice.data() + start, n);
            p.processBlock (buffer, midi);
        };

        size_t position = 0;
        for (; position + maxBlock <= voice.size() / 3; position += maxBlock)
            play (position, maxBlock, noEvents);

        CountAllocations counter;
        for (int block = 0; position + maxBlock <= voice.size(); ++block)
        {
            // Block sizes from 1 to the prepared size.
            const int n = 1 + (block * 97) % maxBlock;
            play (position, n, block % 7 == 0 ? events : noEvents);
            position += static_cast<size_t> (n);
        }
        EXPECT_EQ (counter.count(), 0);
    }
}

// What a host does on its audio thread beyond steady playback: blocks four
// times the announced size (some hosts send one after a transport jump),
// parameter changes that arrive with a block (voice, mode, key, scale, a
// toggle set between on and off), and switching its bypass. Voice, mode, key
// and scale changes and corrected values hand work to the message thread
// (this test's main thread), whose own work between the blocks is not
// counted; posting a message would allocate whenever the framework's queue
// was empty, so the audio thread must not post.
TEST (Allocation, OversizedBlocksSwitchesAndKeyChangesNeverAllocate)
{
    using namespace zelfin::test;
    constexpr int announced = 4096, oversized = 4 * announced;

    ZelfinAudioProcessor p;
    p.prepareToPlay (48000.0, announced);
    const auto workSize = p.dryMono.size();
    ASSERT_LT (workSize, static_cast<size_t> (oversized)) << "the big blocks must not fit the work buffers";

    VoiceSettings v;
    v.vibratoCents = 30.0;
    const auto voice = renderVoice (v, { { 2.0, 220.0, 247.0 } });
    juce::AudioBuffer<float> buffer (2, oversized);
    juce::MidiBuffer midi;
    size_t position = 0;
    const auto play = [&] (bool bypassed)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < oversized; ++i)
                buffer.setSample (c, i, voice[(position + static_cast<size_t> (i)) % voice.size()]);
        position += oversized;
        if (bypassed)
            p.processBlockBypassed (buffer, midi);
        else
            p.processBlock (buffer, midi);
    };

    play (false);

    const auto host = [&p] (const char* id, float normalised)
    { return [&p, id, normalised] { p.parameters.getParameter (id)->setValueNotifyingHost (normalised); }; };
    struct Step { std::function<void()> change; bool bypassed; const char* what; };
    const Step steps[] = {
        { [] {}, false, "a block four times the announced size" },
        { host ("voice", 0.0f), false, "voice switch to Soprano" },
        { host ("mode", 1.0f), false, "mode switch to Studio" },
        { host ("key", 7.0f / 11.0f), false, "key change to G" },
        { host ("scale", 1.0f / 11.0f), false, "scale change to Major" },
        { host ("n3", 0.716f), false, "a toggle set between off and on" },
        { [] {}, true, "bypass on" },
        { host ("voice", 0.5f), true, "voice switch while bypassed" },
        { [] {}, false, "bypass off" },
        { host ("mode", 0.0f), false, "mode switch back to Live" },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        long allocations = -1;
        std::thread audioThread ([&]
        {
            CountAllocations counter;
            step.change();
            play (step.bypassed);
            allocations = counter.count();
        });
        audioThread.join();
        EXPECT_EQ (allocations, 0);
        runMessageThreadFor (100);
    }

    EXPECT_EQ (p.dryMono.size(), workSize);
    EXPECT_EQ (p.getLatencySamples(), 154) << "the message thread did its part";
    EXPECT_EQ (p.getNoteMask(), 0x0ADD) << "G major, and D# switched on after it";
}
