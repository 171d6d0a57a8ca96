/*
 * Draws the rotary knobs for ZelfinLookAndFeel. A single KnobGeometry, built from the bounds,
 * slider position, angle range and bipolar flag, supplies every angle, radius and box. Each helper
 * paints one layer over the previous ones, so the call order sets what stays visible. Most layers
 * multiply their alpha by m, which is how a disabled knob fades.
 */
#include "ZelfinLookAndFeel.h"

#include "KnobGeometry.h"
#include "Theme.h"

namespace zelfin
{
namespace
{
    // A disabled knob keeps its shape but fades to this share of its opacity.
    constexpr float disabledOpacity = 0.45f;

    // Curved joints and rounded caps give arcs and strokes soft ends.
    juce::PathStrokeType roundStroke (float width)
    {
        return { width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
    }

    // A circular arc on arcRadius, unrotated, started as a new sub-path.
    juce::Path arcPath (const KnobGeometry& k, float fromAngle, float toAngle)
    {
        juce::Path arc;
        arc.addCentredArc (k.centre.x, k.centre.y, k.arcRadius, k.arcRadius, 0.0f, fromAngle, toAngle, true);
        return arc;
    }

    // The square bounds of a circle with the given diameter around centre.
    juce::Rectangle<float> circle (juce::Point<float> centre, float diameter)
    {
        return juce::Rectangle<float> (diameter, diameter).withCentre (centre);
    }

    void drawTickRing (juce::Graphics& g, const KnobGeometry& k, float sliderPos,
                       float startAngle, float endAngle, juce::Colour a1, juce::Colour a2, float m)
    {
        constexpr float unlitAlpha = 0.85f;
        const auto unlit = mapThemeColour (juce::Colour (0xff3a475c)).withAlpha (unlitAlpha * m);

        for (int i = 0; i < knobTickCount; ++i)
        {
            // Ticks are spread evenly so the first sits at startAngle and the last at endAngle.
            // With N ticks, tick i is at t = i / (N - 1).
            const float t = (float) i / (float) (knobTickCount - 1);
            const float angle = startAngle + t * (endAngle - startAngle);
            // Every knobMajorTickEvery-th tick, counting from tick 0, is major: it starts nearer
            // the centre and is drawn thicker.
            const bool major = i % knobMajorTickEvery == 0;

            // Whether a tick is lit comes from isKnobTickLit. A lit tick takes its colour from the
            // cyan-to-violet blend at its own t, so the lit ticks together read as one gradient.
            g.setColour (isKnobTickLit (sliderPos, i) ? a1.interpolatedWith (a2, t).withAlpha (m) : unlit);
            g.drawLine ({ k.pointAt (angle, major ? k.majorTickInnerRadius : k.minorTickInnerRadius),
                          k.pointAt (angle, k.radius) },
                        major ? k.majorTickThickness : k.minorTickThickness);
        }
    }

    void drawValueArc (juce::Graphics& g, const KnobGeometry& k, float startAngle, float endAngle,
                       juce::Colour a1, juce::Colour a2, float m, bool hovered)
    {
        // min and max order the two angles so the path runs forward whichever side of
        // arcStartAngle the value is on.
        const auto arc = arcPath (k, juce::jmin (k.valueAngle, k.arcStartAngle), juce::jmax (k.valueAngle, k.arcStartAngle));

        constexpr float glowWidthFactor = 2.1f;
        // A wide, faint violet stroke under the arc makes its glow; it is stronger when hovered.
        g.setColour (a2.withAlpha ((hovered ? 0.34f : 0.22f) * m));
        g.strokePath (arc, roundStroke (glowWidthFactor * k.arcWidth));

        // The gradient spans the whole travel, so a short arc shows only its part.
        juce::ColourGradient gradient (a1, k.pointAt (startAngle, k.arcRadius), a2, k.pointAt (endAngle, k.arcRadius), false);
        // Fades the arc with the knob when it is disabled.
        gradient.multiplyOpacity (m);
        g.setGradientFill (gradient);
        g.strokePath (arc, roundStroke (k.arcWidth));

        constexpr float markerSizeFactor = 1.15f, markerAlpha = 0.85f;
        g.setColour (getInkColour().withAlpha (markerAlpha * m));
        // A dot at the value end of the arc, slightly wider than the arc itself.
        g.fillEllipse (circle (k.pointAt (k.valueAngle, k.arcRadius), markerSizeFactor * k.arcWidth));
    }

    void drawCap (juce::Graphics& g, const KnobGeometry& k, juce::Colour a1, juce::Colour a2, float m, bool hovered)
    {
        // The shadow reads as depth, lighter on a light ground; it does not fade.
        g.setColour (juce::Colours::black.withAlpha (lightTheme.load() ? 0.18f : 0.55f));
        g.fillEllipse (k.shadowBox);

        const auto& cap = k.capBox;
        juce::ColourGradient body (mapThemeColour (juce::Colour (0xff39445a)), cap.getTopLeft(),
                                   mapThemeColour (juce::Colour (0xff06080d)), cap.getBottomRight(), false);
        // Two inner stops shade the body from a lit top-left to a dark bottom-right.
        body.addColour (0.35, mapThemeColour (juce::Colour (0xff1c2536)));
        body.addColour (0.7, mapThemeColour (juce::Colour (0xff0d121c)));
        body.multiplyOpacity (m);
        g.setGradientFill (body);
        g.fillEllipse (cap);

        const float rimAlpha = hovered ? 0.75f : 0.42f;
        // The rim is brighter when hovered.
        g.setGradientFill ({ a1.withAlpha (rimAlpha), cap.getTopLeft(), a2.withAlpha (rimAlpha), cap.getBottomRight(), false });
        g.drawEllipse (cap, k.rimThickness);

        const auto& face = k.faceBox;
        // The face gradient runs vertically through its centre, lighter at the top.
        juce::ColourGradient faceFill (mapThemeColour (juce::Colour (0xff222c40)), { face.getCentreX(), face.getY() },
                                       mapThemeColour (juce::Colour (0xff080b12)), { face.getCentreX(), face.getBottom() }, false);
        faceFill.multiplyOpacity (m);
        g.setGradientFill (faceFill);
        g.fillEllipse (face);

        constexpr float highlightAlpha = 0.1f;
        g.setColour (getInkColour().withAlpha (highlightAlpha * m));
        // A faint ink-coloured spot over the face.
        g.fillEllipse (k.highlightBox);
    }

    void drawKnobPointer (juce::Graphics& g, const KnobGeometry& k, juce::Colour a1, float m)
    {
        // The pointer runs along the value angle between its inner and outer radii.
        const juce::Line<float> pointer { k.pointAt (k.valueAngle, k.pointerInnerRadius),
                                          k.pointAt (k.valueAngle, k.pointerOuterRadius) };

        constexpr float glowAlpha = 0.3f, glowWidthFactor = 2.4f, pointerAlpha = 0.96f;
        g.setColour (a1.withAlpha (glowAlpha * m));
        // A wider, faint cyan line is drawn under the ink line as the pointer's glow.
        g.drawLine (pointer, glowWidthFactor * k.pointerWidth);
        g.setColour (getInkColour().withAlpha (pointerAlpha * m));
        g.drawLine (pointer, k.pointerWidth);
    }
}

// Back to front: tick ring, glow, track, value arc with its marker, cap
// (shadow, body, rim, face, highlight), pointer.
void ZelfinLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    // Only the presence of the bipolarProperty key is checked; it is passed on to the geometry.
    const bool bipolar = slider.getProperties().contains (bipolarProperty);
    const auto k = makeKnobGeometry ({ (float) x, (float) y, (float) width, (float) height },
                                     sliderPos, rotaryStartAngle, rotaryEndAngle, bipolar);
    // Nothing is drawn when the geometry reports the knob as not visible.
    if (! k.visible)
        return;

    const bool hovered = slider.isMouseOverOrDragging (true);
    // m is 1 when enabled and 0.45 when disabled; the helpers multiply their alphas by it.
    const float m = slider.isEnabled() ? 1.0f : disabledOpacity;
    const auto a1 = getAccentCyan();
    const auto a2 = getAccentViolet();

    // Only large knobs get the tick ring.
    if (k.large)
        drawTickRing (g, k, sliderPos, rotaryStartAngle, rotaryEndAngle, a1, a2, m);

    constexpr float glowRadiusFactor = 1.15f;
    const float glowRadius = glowRadiusFactor * k.radius;
    // A radial fill from the centre out to 1.15 times the radius, fading the violet to
    // transparent; it is stronger when hovered.
    g.setGradientFill ({ a2.withAlpha (hovered ? 0.26f : 0.14f), k.centre,
                         a2.withAlpha (0.0f), k.centre.translated (glowRadius, 0.0f), true });
    g.fillEllipse (circle (k.centre, 2.0f * glowRadius));

    g.setColour (mapThemeColour (juce::Colour (0xff1b2433)).withAlpha (m));
    // The track spans the full travel and is drawn before the value arc, so the arc covers its own
    // part of it.
    g.strokePath (arcPath (k, rotaryStartAngle, rotaryEndAngle), roundStroke (k.arcWidth));

    if (k.hasValueArc)
        drawValueArc (g, k, rotaryStartAngle, rotaryEndAngle, a1, a2, m, hovered);

    drawCap (g, k, a1, a2, m, hovered);
    // The pointer is drawn last, so it stays on top of the cap.
    drawKnobPointer (g, k, a1, m);
}

} // namespace zelfin
