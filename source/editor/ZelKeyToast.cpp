/*
 * Shows a short notice whenever the processor's key-message counter changes. The editor's timer
 * calls countDown once per tick. It compares the counter with the last value seen, copies the
 * message and restarts the countdown on a change, then lowers the countdown and shows the
 * component only while time is left. paint turns the remaining time into an alpha through
 * fadeFactor. boundsForWindow places the notice in window pixels.
 */
#include "ZelKeyToast.h"

#include "EditorSettings.h"
#include "Fonts.h"
#include "processor/ZelfinAudioProcessor.h"

namespace zelfin
{
namespace
{
    constexpr float fadeInSeconds = 0.2f;
    constexpr float fadeOutSeconds = 0.5f;
    // Below this the notice would be unreadable; narrow windows keep it at 80 %.
    constexpr float minimumScale = 0.8f;
    constexpr int designToastWidth = 340;
    constexpr int designToastHeight = 40;
    constexpr float topShare = 0.16f;
    constexpr int windowMargin = 20;

    const juce::String prefix = juce::String::fromUTF8 ("\xe2\x9c\xa6  ZEL-KEY  \xe2\x86\x92  ");

    juce::uint8 alphaByte (float fullAlpha, float share) noexcept
    {
        // Rounds, then clamps to 0–255. For example, 240 at half strength gives 120.
        return (juce::uint8) juce::jlimit (0, 255, juce::roundToInt (fullAlpha * share));
    }
}

ZelKeyToast::ZelKeyToast()
{
    // Neither the notice nor any child takes clicks, so clicks reach the controls underneath.
    setInterceptsMouseClicks (false, false);
    setAlwaysOnTop (true);
}

juce::Rectangle<int> ZelKeyToast::boundsForWindow (int windowWidth, int windowHeight)
{
    // The window-to-design width ratio, never below 0.8. A window half the design width still gets
    // 0.8, which makes a 272 x 32 notice.
    const float s = juce::jmax ((float) windowWidth / (float) designWidth, minimumScale);
    // The width never exceeds the window width minus 20, so very narrow windows keep a 10-pixel
    // margin on each side.
    const int width = juce::jmin (juce::roundToInt ((float) designToastWidth * s), windowWidth - windowMargin);
    const int height = juce::roundToInt ((float) designToastHeight * s);
    // Centred horizontally, with the top at 16 % of the window height. A 720-pixel-high window
    // puts it at y = 115.
    return { (windowWidth - width) / 2, juce::roundToInt (topShare * (float) windowHeight), width, height };
}

float ZelKeyToast::fadeFactor (float left) noexcept
{
    // The fade is the smaller of the fade-in and fade-out ramps, clamped to 0–1. At 3.1 s left:
    // min(0.1 / 0.2, 3.1 / 0.5) = 0.5. At 0.25 s left: min(14.75, 0.5) = 0.5. Negative values give
    // 0.
    return juce::jlimit (0.0f, 1.0f, juce::jmin ((toastSeconds - left) / fadeInSeconds, left / fadeOutSeconds));
}

void ZelKeyToast::countDown (ZelfinAudioProcessor& processor)
{
    const int count = processor.keyMessageCount.load();
    if (firstTick)
    {
        // An editor opened after a key change does not announce it.
        firstTick = false;
        // Taking over the current count means the first comparison below finds no change.
        lastSeenCount = count;
    }

    // Any difference restarts the notice, whether the counter rose or fell. A change while a
    // notice is showing replaces its text and gives it the full time again.
    if (count != lastSeenCount)
    {
        lastSeenCount = count;
        message = processor.keyMessage;
        secondsLeft = toastSeconds;
    }

    if (secondsLeft > 0.0f)
    {
        // At 1/30 s per tick, a full 3.2 s notice lasts about 96 ticks.
        secondsLeft -= tickSeconds;
        repaint();
    }

    // The tick that takes secondsLeft to zero or below also hides the component.
    setVisible (secondsLeft > 0.0f);
}

juce::String ZelKeyToast::getText() const
{
    return prefix + message;
}

juce::Font ZelKeyToast::getFont (float height)
{
    // Named explicitly: a font without a typeface would be resolved through
    // the process-wide look-and-feel, which is never ours.
    return makeFont (height, boldWeight);
}

void ZelKeyToast::paint (juce::Graphics& g)
{
    const float a = fadeFactor (secondsLeft);
    const auto r = getLocalBounds().toFloat().reduced (2.0f);
    const float corner = r.getHeight() * 0.5f;

    g.setColour (juce::Colour (0xf0120d24).withAlpha (alphaByte (240.0f, a)));
    g.fillRoundedRectangle (r, corner);

    const auto alpha = alphaByte (255.0f, a);
    juce::ColourGradient border { juce::Colour (0xff3ff0ff).withAlpha (alpha), r.getX(), 0.0f,
                                  juce::Colour (0xffff4fd8).withAlpha (alpha), r.getRight(), 0.0f, false };
    border.addColour (0.5, juce::Colour (0xff8b5cff).withAlpha (alpha));
    g.setGradientFill (border);
    g.drawRoundedRectangle (r, corner, 1.6f);

    g.setColour (juce::Colours::white.withAlpha (alpha));
    // The text height is 40 % of the inset box. The final flag of drawText adds an ellipsis when
    // the text does not fit.
    g.setFont (getFont (0.4f * r.getHeight()));
    g.drawText (getText(), r.toNearestInt(), juce::Justification::centred, true);
}

} // namespace zelfin
