#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <optional>

class ZelfinAudioProcessor;

namespace zelfin
{

// One octave of keys that shows the allowed, held and current notes and
// switches single notes on and off. Its colours are fixed: it looks the same
// in both themes.
class NoteKeyboard : public juce::Component
{
public:
    explicit NoteKeyboard (ZelfinAudioProcessor& processor);

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    static bool isBlackKey (int pitchClass) noexcept;
    juce::Rectangle<float> keyBounds (int pitchClass) const noexcept;
    // The pitch class of the key under the point, or -1. Black keys lie on
    // top of the white ones, so they are tried first.
    int keyAt (juce::Point<float> position) const noexcept;

    // Pitch class of the current target note, -1 for none; set by the panel's tick.
    int32_t currentPitchClass = -1;

    // Repaints when the current note, the note mask or the held notes differ
    // from what the keyboard last asked to show: the panel calls it every
    // tick, and an unchanged keyboard then costs nothing.
    void repaintIfChanged();

private:
    ZelfinAudioProcessor& audioProcessor;
    int32_t hoverKey = -1;

    struct Shown
    {
        int32_t currentPitchClass;
        uint16_t noteMask, heldMask;
        bool operator== (const Shown&) const = default;
    };
    std::optional<Shown> requested;

    void drawKey (juce::Graphics& g, int pitchClass, uint16_t noteMask, uint16_t heldMask) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NoteKeyboard)
};

} // namespace zelfin
