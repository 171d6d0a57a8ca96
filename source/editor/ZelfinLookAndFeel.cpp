/*
 * Sets up the editor's look-and-feel with the palette applied once in the constructor. Fonts come
 * from makeFont, and bold requests get the bold typeface. Button, combo box and label fonts are
 * sized as a share of the control's height, clamped to a readable range.
 */
#include "ZelfinLookAndFeel.h"

#include "ControlGeometry.h"
#include "Fonts.h"
#include "Theme.h"

namespace zelfin
{
namespace
{
    // Font height as a share of the control's height, within readable bounds.
    float scaledHeight (int controlHeight, float share, float minHeight, float maxHeight) noexcept
    {
        // For example, a 30-pixel button with share 0.42 gives 12.6, inside 10–14. A 20-pixel
        // button gives 8.4, raised to 10.
        return juce::jlimit (minHeight, maxHeight, (float) controlHeight * share);
    }
}

ZelfinLookAndFeel::ZelfinLookAndFeel()
{
    applyPalette (*this);
}

juce::Typeface::Ptr ZelfinLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    return font.isBold() ? getBoldTypeface() : getRegularTypeface();
}

juce::Font ZelfinLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    return makeFont (scaledHeight (buttonHeight, 0.42f, 10.0f, 14.0f), mediumWeight);
}

juce::Font ZelfinLookAndFeel::getPopupMenuFont()
{
    constexpr float menuTextHeight = 14.0f;
    return makeFont (menuTextHeight, regularWeight);
}

juce::Font ZelfinLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    return makeFont (scaledHeight (box.getHeight(), 0.42f, 11.0f, 15.0f), mediumWeight);
}

void ZelfinLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    label.setBounds (comboBoxTextBounds (box.getWidth(), box.getHeight()));
    // The label gets the same font the box reports, so the text fits the bounds computed for it.
    label.setFont (getComboBoxFont (box));
}

juce::Font ZelfinLookAndFeel::getLabelFont (juce::Label& label)
{
    return makeFont (scaledHeight (label.getHeight(), 0.62f, 10.0f, 14.0f), mediumWeight);
}

} // namespace zelfin
