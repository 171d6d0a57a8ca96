/*
 * Paints the button that switches themes: a rounded body whose fill depends on press and hover, a
 * diagonal gradient border, and a sun or moon glyph. The colours go through mapThemeColour inside
 * a KeepDarkScope, so the button keeps its dark look in both themes. The glyph is chosen from
 * lightTheme directly, so it still follows the real theme. The two glyph helpers only draw at a
 * centre point that paintButton passes in.
 */
#include "ThemeButton.h"

#include "ControlGeometry.h"
#include "Theme.h"

namespace zelfin
{
namespace
{
    constexpr float cornerSize = 8.0f;

    // Sun: a disc with eight short rays.
    constexpr float sunDiscDiameter = 8.0f;
    constexpr int sunRays = 8;
    constexpr float rayInnerRadius = 7.0f, rayOuterRadius = 10.0f, rayThickness = 1.6f;

    // Moon: a disc with a smaller one cut out towards the upper right.
    constexpr float moonRadius = 7.0f, moonCutRadius = 6.0f;
    constexpr float moonCutOffsetX = 5.0f, moonCutOffsetY = -4.0f;

    void drawSun (juce::Graphics& g, juce::Point<float> centre)
    {
        g.setColour (mapThemeColour (juce::Colour (accentCyanArgb)));
        g.fillEllipse (juce::Rectangle<float> (sunDiscDiameter, sunDiscDiameter).withCentre (centre));

        for (int i = 0; i < sunRays; ++i)
        {
            // Rays are evenly spaced from angle 0. With eight rays, i = 2 gives 2 * 2π / 8 = π/2,
            // so neighbouring rays are 45 degrees apart.
            const float angle = (float) i * juce::MathConstants<float>::twoPi / (float) sunRays;
            const juce::Point<float> direction { std::cos (angle), std::sin (angle) };
            // Each ray runs from radius 7 to 10. The disc's radius is 4, so a 3-pixel gap
            // separates the rays from the disc. The rays use the colour set for the disc.
            g.drawLine ({ centre + direction * rayInnerRadius, centre + direction * rayOuterRadius }, rayThickness);
        }
    }

    void drawMoon (juce::Graphics& g, juce::Point<float> centre)
    {
        juce::Path disc;
        disc.addEllipse (juce::Rectangle<float> (2.0f * moonRadius, 2.0f * moonRadius).withCentre (centre));

        // Starts as a copy of the full disc, so after the cut ellipse is added the path holds both
        // outlines.
        juce::Path crescent (disc);
        crescent.addEllipse (juce::Rectangle<float> (2.0f * moonCutRadius, 2.0f * moonCutRadius)
                                 .withCentre (centre.translated (moonCutOffsetX, moonCutOffsetY)));
        // Even-odd filling turns the overlap of the two ellipses into a hole.
        crescent.setUsingNonZeroWinding (false);

        // Even-odd alone would also fill the part of the cut disc that lies
        // outside the moon; clipping to the moon leaves just the crescent.
        const juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (disc);
        g.setColour (mapThemeColour (juce::Colour (accentVioletArgb)));
        g.fillPath (crescent);
    }
}

ThemeButton::ThemeButton()
    : juce::Button ("theme")
{
}

void ThemeButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const KeepDarkScope keepDark (true);
    const auto body = controlBody ((float) getWidth(), (float) getHeight());

    // A press takes precedence over hover: when both flags are set, the pressed fill is used.
    const juce::uint32 fill = down ? 0xff223752 : highlighted ? 0xff15283b : 0xff111924;
    g.setColour (mapThemeColour (juce::Colour (fill)));
    g.fillRoundedRectangle (body, cornerSize);

    // Hover switches the border to the two accent colours. The border runs from the body's
    // top-left to its bottom-right.
    const auto borderStart = highlighted ? juce::Colour (accentCyanArgb) : juce::Colour (0xff33445a);
    const auto borderEnd = highlighted ? juce::Colour (accentVioletArgb) : juce::Colour (0xff182333);
    g.setGradientFill ({ mapThemeColour (borderStart), body.getTopLeft(),
                         mapThemeColour (borderEnd), body.getBottomRight(), false });
    g.drawRoundedRectangle (body, cornerSize, 1.0f);

    if (lightTheme.load())
        drawMoon (g, body.getCentre());
    else
        drawSun (g, body.getCentre());
}

} // namespace zelfin
