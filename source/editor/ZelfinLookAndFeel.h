#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zelfin
{

// The editor's look-and-feel: the editor palette, the embedded fonts, and the
// drawing of knobs and standard controls. The editor owns one and sets it on
// its own components; it is never made the process-wide default, which other
// plug-in instances in the same host would then keep pointing at.
//
// Component properties it reads: "dark" keeps a control's dark look in the
// light theme; "bipolar" starts a knob's value arc at the centre.
class ZelfinLookAndFeel : public juce::LookAndFeel_V4
{
public:
    ZelfinLookAndFeel();

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    juce::Font getPopupMenuFont() override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;

    // Tooltips in our font: the framework's own would take the system font.
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;
    static juce::TextLayout layoutTooltip (const juce::String& text, juce::Colour colour);

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZelfinLookAndFeel)
};

// Controls carrying these component properties are drawn differently; only
// their presence counts.
inline const juce::Identifier darkProperty { "dark" };
inline const juce::Identifier bipolarProperty { "bipolar" };

} // namespace zelfin
