// The host's bypass must keep the voice where the host expects it: delayed by
// the latency the processor reports, in and out of bypass alike.

#include "processor/ZelfinAudioProcessor.h"
#include "support/ParameterAccess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
struct Setting
{
    int voice;
    bool studio;
};

constexpr Setting everySetting[] = { { 0, false }, { 1, false }, { 2, false }, { 0, true }, { 1, true }, { 2, true } };

std::string describe (const Setting& s)
{
    return "voice " + std::to_string (s.voice) + (s.studio ? " Studio" : " Live");
}

std::unique_ptr<ZelfinAudioProcessor> preparedFor (const Setting& s, int blockSize)
{
    auto p = std::make_unique<ZelfinAudioProcessor>();
    setPlain (*p, "voice", static_cast<float> (s.voice));
    setPlain (*p, "mode", s.studio ? 1.0f : 0.0f);
    p->prepareToPlay (48000, blockSize);
    return p;
}
}

TEST (Bypass, AnImpulseLeavesExactlyTheReportedLatencyLater)
{
    constexpr int blockSize = 512, numBlocks = 8;
    constexpr int impulseAt = 100;   // inside the first 30 ms: no ramp may soften it

    for (const auto& s : everySetting)
    {
        SCOPED_TRACE (describe (s));
        auto processor = preparedFor (s, blockSize);
        auto& p = *processor;
        const int latency = p.getLatencySamples();
        ASSERT_GT (latency, 0);

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        std::vector<float> left, right;
        for (int block = 0; block < numBlocks; ++block)
        {
            buffer.clear();
            for (int i = 0; i < blockSize; ++i)
            {
                const int t = block * blockSize + i;
                if (t == impulseAt)
                    buffer.setSample (0, i, 1.0f);
                if (t == impulseAt + 7)
                    buffer.setSample (1, i, -0.5f);   // its own channel, its own time
            }
            midi.clear();
            if (block == 1)
                midi.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100), 0);
            p.processBlockBypassed (buffer, midi);
            left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
            right.insert (right.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + blockSize);
        }

        for (int t = 0; t < numBlocks * blockSize; ++t)
        {
            ASSERT_EQ (left[(size_t) t], t == impulseAt + latency ? 1.0f : 0.0f) << "left sample " << t;
            ASSERT_EQ (right[(size_t) t], t == impulseAt + 7 + latency ? -0.5f : 0.0f) << "right sample " << t;
        }
        EXPECT_EQ (p.heldPitchClassMask.load(), 1u << 4) << "notes are tracked while bypassed";
    }
}

// Clicks far apart (5 per second, below any voice range, so nothing is
// corrected) while the host switches bypass every few blocks, so clicks fall
// into bypassed, processed and crossfading stretches alike. Each click's
// timing is measured on the output alone: the position of its largest sample.
TEST (Bypass, SwitchingDuringPlaybackKeepsTheTiming)
{
    constexpr int blockSize = 480, clickSpacing = 9600, numClicks = 24, switchEveryBlocks = 7;
    constexpr int length = clickSpacing * (numClicks + 1);

    for (const auto& s : everySetting)
    {
        SCOPED_TRACE (describe (s));
        auto processor = preparedFor (s, blockSize);
        auto& p = *processor;
        const int latency = p.getLatencySamples();

        std::vector<float> input (length, 0.0f), output (length, 0.0f);
        for (int k = 1; k <= numClicks; ++k)
            input[(size_t) (k * clickSpacing + (k * 37) % blockSize)] = 0.5f;

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        for (int block = 0; block * blockSize < length; ++block)
        {
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, input.data() + block * blockSize, blockSize);
            if ((block / switchEveryBlocks) % 2 == 0)
                p.processBlock (buffer, midi);
            else
                p.processBlockBypassed (buffer, midi);
            std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize, output.begin() + block * blockSize);
        }

        for (int k = 1; k <= numClicks; ++k)
        {
            const int clickAt = k * clickSpacing + (k * 37) % blockSize;
            const int windowStart = clickAt + latency - clickSpacing / 2;
            int peakAt = windowStart;
            for (int t = windowStart; t < windowStart + clickSpacing; ++t)
                if (std::abs (output[(size_t) t]) > std::abs (output[(size_t) peakAt]))
                    peakAt = t;
            EXPECT_EQ (peakAt - clickAt, latency) << "click " << k << " at " << clickAt;
        }
    }
}
