#pragma once

#include "DisplayHistory.h"

#include <juce_gui_basics/juce_gui_basics.h>

class ZelfinAudioProcessor;

namespace zelfin
{

// The pitch graph: detected and corrected pitch over time against the note rows.
class PitchScreen : public juce::Component
{
public:
    PitchScreen (ZelfinAudioProcessor& processor, DisplayHistory& history);

    void paint (juce::Graphics& g) override;

    // Moves centreNote towards the voice; the panel calls it once a tick.
    void updateCentre();

    float centreNote = 57.0f;
    double framesPerSecond = 400.0;

private:
    ZelfinAudioProcessor& audioProcessor;
    DisplayHistory* history;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PitchScreen)
};

} // namespace zelfin
