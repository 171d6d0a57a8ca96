/*
 * Draws the framework's combo boxes, buttons, slider value labels, popup menu backgrounds and
 * tooltips for ZelfinLookAndFeel. Positions come from the size-only functions in
 * ControlGeometry.h, so this code only picks colours and strokes. The button, button-text and
 * combo methods open a KeepDarkScope when the component carries darkProperty, before any colour is
 * mapped. getTooltipBounds and drawTooltip both build their text through layoutTooltip, so the box
 * the framework sizes matches the text later drawn in it.
 */
#include "ZelfinLookAndFeel.h"

#include "ControlGeometry.h"
#include "Fonts.h"
#include "Theme.h"

// Combo boxes, text buttons, slider value boxes and popup menus: rounded, dark,
// with a cyan-to-violet accent. Colours are dark-theme values, mapped per draw.

namespace zelfin
{
namespace
{
    // Shared by the combo box body and the button body, so both controls have the same rounding.
    constexpr float controlCornerSize = 7.0f;

    juce::Colour mapped (juce::uint32 darkArgb) noexcept
    {
        return mapThemeColour (juce::Colour (darkArgb));
    }

    // Only the presence of the darkProperty key counts; its value is never read.
    bool isMarkedDark (const juce::Component& c)
    {
        return c.getProperties().contains (darkProperty);
    }
}

void ZelfinLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown,
                                      int, int, int, int, juce::ComboBox& box)
{
    // The scope lasts to the end of the method, so every mapped colour below is taken under it.
    const KeepDarkScope keepDark (isMarkedDark (box));
    const bool hovered = box.isMouseOver (true);
    const auto w = (float) width, h = (float) height;
    const auto geometry = comboBoxGeometry (w, h);

    // Pressed wins over hovered, hovered over idle; the bottom of the gradient is the same
    // near-black in all three states.
    const juce::uint32 top = isButtonDown ? 0xff17253a : hovered ? 0xff131d2b : 0xff0f1621;
    // The start and end points share x = 0, so the fill runs vertically from the top edge to the
    // bottom (y = h).
    g.setGradientFill ({ mapped (top), 0.0f, 0.0f, mapped (0xff05080d), 0.0f, h, false });
    g.fillRoundedRectangle (geometry.body, controlCornerSize);

    const auto cyan = mapped (accentCyanArgb);
    // The border gradient runs horizontally across the full width, cyan at the left edge to violet
    // at the right.
    g.setGradientFill ({ cyan, 0.0f, 0.0f, mapped (accentVioletArgb), w, 0.0f, false });
    g.drawRoundedRectangle (geometry.body, controlCornerSize, isButtonDown || hovered ? 1.5f : 1.0f);

    constexpr float accentCornerSize = 0.7f;
    // The top accent line is strong (0.9 alpha) only while pressed; hovering alone leaves it at
    // 0.3.
    g.setColour (cyan.withAlpha (isButtonDown ? 0.9f : 0.3f));
    g.fillRoundedRectangle (geometry.accentLine, accentCornerSize);

    constexpr float chevronThickness = 1.6f;
    juce::Path chevron;
    chevron.startNewSubPath (geometry.chevron[0]);
    chevron.lineTo (geometry.chevron[1]);
    chevron.lineTo (geometry.chevron[2]);
    g.setColour (cyan);
    // Curved joints and rounded caps keep the two short strokes of the chevron smooth at small
    // sizes.
    g.strokePath (chevron, { chevronThickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded });
}

void ZelfinLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                              bool highlighted, bool down)
{
    const KeepDarkScope keepDark (isMarkedDark (button));
    const bool toggled = button.getToggleState();
    // Any one of the three states makes the button active, which selects the accent border and its
    // thicker 1.3 px width.
    const bool active = down || toggled || highlighted;
    const auto body = controlBody ((float) button.getWidth(), (float) button.getHeight());

    // The priority is down, then toggled, then highlighted. For example, a toggled button under
    // the mouse still uses the toggled top colour.
    const juce::uint32 top = down ? 0xff223752 : toggled ? 0xff1a2340 : highlighted ? 0xff15283b : 0xff111924;
    g.setGradientFill ({ mapped (top), body.getTopLeft(), mapped (0xff06090e), body.getBottomLeft(), false });
    g.fillRoundedRectangle (body, controlCornerSize);

    // The border runs diagonally from the body's top-left to bottom-right. An inactive button gets
    // a muted blue-grey pair instead of the cyan-violet accent.
    g.setGradientFill ({ mapped (active ? accentCyanArgb : 0xff33445a), body.getTopLeft(),
                         mapped (active ? accentVioletArgb : 0xff182333), body.getBottomRight(), false });
    g.drawRoundedRectangle (body, controlCornerSize, active ? 1.3f : 0.9f);
}

void ZelfinLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool)
{
    const KeepDarkScope keepDark (isMarkedDark (button));
    // Highlighted or toggled text uses the theme's ink colour; otherwise it uses a muted
    // grey-blue.
    g.setColour (highlighted || button.getToggleState() ? getInkColour() : mapped (0xffb9c4d6));
    g.setFont (getTextButtonFont (button, button.getHeight()));
    g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, false);
}

void ZelfinLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // Only a label whose direct parent is a Slider, that is its value box, gets the pill; every
    // other label is drawn by LookAndFeel_V4.
    auto* slider = dynamic_cast<juce::Slider*> (label.getParentComponent());
    if (slider == nullptr)
    {
        LookAndFeel_V4::drawLabel (g, label);
        return;
    }

    const auto pill = sliderTextBoxPill ((float) label.getWidth(), (float) label.getHeight());
    g.setColour (mapped (0xff0a0f17));
    g.fillRoundedRectangle (pill.bounds, pill.cornerSize);

    // isMouseOverOrDragging (true) includes child components, so hovering the value box itself
    // also lights the border.
    g.setColour (slider->isMouseOverOrDragging (true) ? mapped (accentCyanArgb).withAlpha (0.6f) : mapped (0xff222d3e));
    g.drawRoundedRectangle (pill.bounds, pill.cornerSize, 1.0f);

    // While the label is being edited its text is left out, so only the pill shows beneath the
    // editing field.
    if (! label.isBeingEdited())
    {
        constexpr float valueTextHeight = 12.0f;
        g.setColour (mapped (0xffdfe7f4));
        g.setFont (makeFont (valueTextHeight, mediumWeight));
        g.drawText (label.getText(), pill.bounds, juce::Justification::centred, false);
    }
}

void ZelfinLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    // The whole menu area is filled first, then framed with a 1 px translucent cyan edge.
    g.fillAll (mapped (0xff080d14));
    g.setColour (mapped (accentCyanArgb).withAlpha (0.35f));
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height), 1.0f);
}

// Wraps at 400 px with balanced line lengths, so a long tip breaks into lines of similar width
// rather than one full line and a short one.
juce::TextLayout ZelfinLookAndFeel::layoutTooltip (const juce::String& text, juce::Colour colour)
{
    constexpr float tooltipTextHeight = 13.0f;
    constexpr float maxTooltipWidth = 400.0f;

    juce::AttributedString s;
    s.setJustification (juce::Justification::centred);
    s.append (text, makeFont (tooltipTextHeight, mediumWeight), colour);

    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths (s, maxTooltipWidth);
    return layout;
}

juce::Rectangle<int> ZelfinLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                          juce::Rectangle<int> parentArea)
{
    // Room for the rounded border around the text, and the tip kept clear of the pointer.
    constexpr int paddingX = 20, paddingY = 10, pointerGapX = 24, pointerGapY = 6;
    // The colour does not affect the measured size, so a default colour is enough here.
    const auto layout = layoutTooltip (tipText, {});
    // The layout's fractional size is rounded up before padding. For example, a width of 101.3
    // gives 102 + 20 = 122.
    const int w = (int) std::ceil (layout.getWidth()) + paddingX;
    const int h = (int) std::ceil (layout.getHeight()) + paddingY;

    // The tip goes to the side of the pointer facing the parent's centre. Right of centre it ends
    // 12 px (half the gap) left of the pointer; otherwise it starts 24 px to its right. With x =
    // 700, w = 122 in a 0–1000 area, left = 700 - 134 = 566. constrainedWithin then pushes any
    // overhang back inside parentArea.
    return juce::Rectangle<int> (screenPos.x > parentArea.getCentreX() ? screenPos.x - (w + pointerGapX / 2) : screenPos.x + pointerGapX,
                                 screenPos.y > parentArea.getCentreY() ? screenPos.y - (h + pointerGapY) : screenPos.y + pointerGapY,
                                 w, h)
        .constrainedWithin (parentArea);
}

void ZelfinLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    constexpr float corner = 6.0f;
    const auto bounds = juce::Rectangle<int> (width, height).toFloat();

    // The fill's alpha byte is slightly below full, so the tooltip is just short of opaque.
    g.setColour (mapped (0xf00d131d));
    g.fillRoundedRectangle (bounds, corner);
    g.setColour (mapped (0xff1f2a3a));
    // Inset by half a pixel so the 1 px stroke lies wholly inside the bounds.
    g.drawRoundedRectangle (bounds.reduced (0.5f), corner, 1.0f);

    // The layout is built again here with the real text colour and drawn into the full bounds,
    // relying on its centred justification.
    layoutTooltip (text, mapped (0xffdfe7f4)).draw (g, bounds);
}

} // namespace zelfin
