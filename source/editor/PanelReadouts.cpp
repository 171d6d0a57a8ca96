/*
 * Builds the two texts of the panel's strip from the processor's current state: the latency with
 * an "ms" unit, and the name of the key and scale, or a count of notes once the note mask differs
 * from that scale's mask.
 */
#include "PanelReadouts.h"

#include "processor/ParameterLayout.h"
#include "processor/Scales.h"
#include "processor/ZelfinAudioProcessor.h"

namespace zelfin
{

juce::String getLatencyText (ZelfinAudioProcessor& processor)
{
    return juce::String (processor.getLatencyMs()) + " ms";
}

ActiveScaleText getActiveScaleText (ZelfinAudioProcessor& processor)
{
    const auto mask = processor.getNoteMask();
    const int key = (int) processor.keyParam->load();
    const int scale = (int) processor.scaleParam->load();

    if (mask == getScaleMask (key, scale))
        return { getKeyNames()[key] + " " + getScaleNames()[scale], true };

    // The note count is the number of set bits in the mask: a mask with five bits set gives
    // "Custom (5 notes)".
    return { "Custom (" + juce::String (juce::countNumberOfBits ((juce::uint32) mask)) + " notes)", false };
}

} // namespace zelfin
