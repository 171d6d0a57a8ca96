#pragma once

#include <juce_core/juce_core.h>

class ZelfinAudioProcessor;

namespace zelfin
{

// The two readouts of the panel's strip, as the processor stands now.

// "12 ms".
juce::String getLatencyText (ZelfinAudioProcessor& processor);

struct ActiveScaleText
{
    juce::String text;
    bool isNamedScale;   // the note toggles are exactly those of "key" and "scale"
};

// "A Minor" while the toggles match the key and scale, else "Custom (5 notes)".
ActiveScaleText getActiveScaleText (ZelfinAudioProcessor& processor);

} // namespace zelfin
