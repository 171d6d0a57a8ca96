#pragma once

// Drives a ZelfinAudioProcessor the way a host does: audio in place in stereo
// buffers, MIDI per block (parameters through ParameterAccess.h).

#include "processor/ZelfinAudioProcessor.h"
#include "support/ParameterAccess.h"

#include <vector>

namespace zelfin::test
{

// Plays a mono signal on both channels in blocks of blockSize and returns the
// left output. A block may carry MIDI given for its index.
template <typename MidiForBlock>
std::vector<float> processMono (ZelfinAudioProcessor& p, const std::vector<float>& input, int blockSize, MidiForBlock&& midiFor)
{
    std::vector<float> out (input.size());
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    int blockIndex = 0;
    for (size_t start = 0; start < input.size(); start += static_cast<size_t> (blockSize), ++blockIndex)
    {
        const int n = static_cast<int> (std::min (input.size() - start, static_cast<size_t> (blockSize)));
        buffer.setSize (2, n, false, false, true);
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, input.data() + start, n);
        midi.clear();
        midiFor (blockIndex, midi);
        p.processBlock (buffer, midi);
        std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + n, out.begin() + static_cast<std::ptrdiff_t> (start));
    }
    return out;
}

inline std::vector<float> processMono (ZelfinAudioProcessor& p, const std::vector<float>& input, int blockSize)
{
    return processMono (p, input, blockSize, [] (int, juce::MidiBuffer&) {});
}

} // namespace zelfin::test
