#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ZelfinAudioProcessor;

namespace zelfin
{

// The short notice that a new key from the key-sync file was taken over.
// A child of the editor window (not of the scaled panel), placed in window
// pixels; it never takes mouse clicks, so the controls below stay usable.
class ZelKeyToast : public juce::Component
{
public:
    static constexpr float toastSeconds = 3.2f;
    static constexpr float tickSeconds = 1.0f / 30.0f;

    ZelKeyToast();

    void paint (juce::Graphics& g) override;

    // One timer tick: picks up a new key message and counts the display down.
    void countDown (ZelfinAudioProcessor& processor);

    // Where the notice sits in a window of the given size.
    static juce::Rectangle<int> boundsForWindow (int windowWidth, int windowHeight);

    // 0 to 1: fades in over the first 0.2 s and out over the last 0.5 s.
    static float fadeFactor (float secondsLeft) noexcept;

    // "✦  ZEL-KEY  →  " and the message.
    juce::String getText() const;

    // Bold Poppins; the star and the arrow come from a fallback typeface.
    static juce::Font getFont (float height);

private:
    int lastSeenCount = 0;
    bool firstTick = true;
    float secondsLeft = 0.0f;
    juce::String message;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZelKeyToast)
};

} // namespace zelfin
