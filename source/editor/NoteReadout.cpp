#include "NoteReadout.h"

namespace zelfin
{

NoteReadout::NoteReadout (ZelfinAudioProcessor& processor)
    : audioProcessor (processor)
{
}

void NoteReadout::paint (juce::Graphics&)
{
}

void NoteReadout::setNotes (float detected, float output, float target, bool isVoiced)
{
    detectedNote = detected;
    outputNote = output;
    targetNote = target;
    voiced = isVoiced;
    repaint();
}

} // namespace zelfin
