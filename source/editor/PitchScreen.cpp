#include "PitchScreen.h"

namespace zelfin
{

PitchScreen::PitchScreen (ZelfinAudioProcessor& processor, DisplayHistory& historyToDraw)
    : audioProcessor (processor), history (&historyToDraw)
{
}

void PitchScreen::paint (juce::Graphics&)
{
}

void PitchScreen::updateCentre()
{
}

} // namespace zelfin
