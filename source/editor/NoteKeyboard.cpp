#include "NoteKeyboard.h"

namespace zelfin
{

NoteKeyboard::NoteKeyboard (ZelfinAudioProcessor& processor)
    : audioProcessor (processor)
{
}

void NoteKeyboard::mouseMove (const juce::MouseEvent&) {}
void NoteKeyboard::mouseExit (const juce::MouseEvent&) {}
void NoteKeyboard::mouseDown (const juce::MouseEvent&) {}
void NoteKeyboard::paint (juce::Graphics&) {}

bool NoteKeyboard::isBlackKey (int) noexcept { return false; }
juce::Rectangle<float> NoteKeyboard::keyBounds (int) const noexcept { return {}; }
int NoteKeyboard::keyAt (juce::Point<float>) const noexcept { return -1; }

} // namespace zelfin
