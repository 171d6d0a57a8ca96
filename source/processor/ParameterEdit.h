#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace zelfin
{

// Sets a parameter as a user's edit would: the plain value snapped to the
// parameter's legal values, inside a change gesture, notifying the host.
void setAsUserEdit (juce::RangedAudioParameter& parameter, float plainValue);

// The same by id; an id the tree lacks is ignored.
void setAsUserEdit (juce::AudioProcessorValueTreeState& parameters, juce::StringRef parameterID, float plainValue);

} // namespace zelfin
