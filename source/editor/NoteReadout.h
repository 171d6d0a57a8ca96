#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ZelfinAudioProcessor;

namespace zelfin
{

// The target note with the input note, the correction in cents, the tuning
// meter and the input level, over the theme's photo.
class NoteReadout : public juce::Component
{
public:
    explicit NoteReadout (ZelfinAudioProcessor& processor);

    void paint (juce::Graphics& g) override;

    void setNotes (float detected, float output, float target, bool isVoiced);

private:
    ZelfinAudioProcessor& audioProcessor;
    float detectedNote = -1.0f;
    float outputNote = -1.0f;
    float targetNote = -1.0f;
    bool voiced = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NoteReadout)
};

} // namespace zelfin
