// Counts heap allocations made on the thread that runs processBlock, through a
// replacement of the global allocation functions for this whole test binary.

#include "processor/ZelfinAudioProcessor.h"
#include "support/ProcessorHarness.h"
#include "support/SyntheticVoice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
thread_local bool countingThisThread = false;
std::atomic<long> allocationsCounted { 0 };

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

        juce::AudioBuffer<float> buffer (2, maxBlock);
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
