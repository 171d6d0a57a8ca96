#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>

namespace zelfin
{

// Every size and angle of a rotary knob, as a pure function of the slider's
// area and value, so that the drawing can be checked without pixels. Angles
// are the framework's: 0 points up, pi/2 points right.
struct KnobGeometry
{
    float diameter = 0.0f;
    juce::Point<float> centre;
    float radius = 0.0f;
    bool visible = false;      // too small knobs are not drawn at all
    bool large = false;        // large knobs get a tick ring and a slimmer arc

    float arcRadius = 0.0f;
    float arcWidth = 0.0f;
    float capRadius = 0.0f;

    float valueAngle = 0.0f;
    float arcStartAngle = 0.0f;
    bool hasValueArc = false;

    float majorTickInnerRadius = 0.0f, majorTickThickness = 0.0f;
    float minorTickInnerRadius = 0.0f, minorTickThickness = 0.0f;
    float rimThickness = 0.0f;

    juce::Rectangle<float> capBox;
    juce::Rectangle<float> shadowBox;
    juce::Rectangle<float> faceBox;
    juce::Rectangle<float> highlightBox;

    float pointerInnerRadius = 0.0f, pointerOuterRadius = 0.0f, pointerWidth = 0.0f;

    juce::Point<float> pointAt (float angle, float atRadius) const noexcept
    {
        return { centre.x + atRadius * std::sin (angle), centre.y - atRadius * std::cos (angle) };
    }
};

inline constexpr int knobTickCount = 21;
inline constexpr int knobMajorTickEvery = 5;

// Ticks light up to the value; the small allowance keeps a tick lit when the
// value sits on it but arrives a rounding error short.
inline bool isKnobTickLit (float sliderPos, int tickIndex) noexcept
{
    constexpr float litAllowance = 0.0001f;
    return sliderPos + litAllowance >= (float) tickIndex / (float) (knobTickCount - 1);
}

inline KnobGeometry makeKnobGeometry (juce::Rectangle<float> area, float sliderPos,
                                      float rotaryStartAngle, float rotaryEndAngle, bool bipolar) noexcept
{
    // The knob fills the area with a little air, the height mattering more.
    constexpr float heightFill = 0.96f, widthFill = 0.94f;
    constexpr float minVisibleDiameter = 8.0f;
    constexpr float minLargeDiameter = 44.0f;
    // Proportions of the radius: large knobs leave room for the tick ring.
    constexpr float largeArcRadius = 0.8f, smallArcRadius = 0.9f;
    constexpr float largeCapRadius = 0.6f, smallCapRadius = 0.68f;
    // Proportions of the diameter, with floors that keep thin lines visible.
    constexpr float largeArcWidth = 0.062f, smallArcWidth = 0.085f, minArcWidth = 1.7f;
    constexpr float majorTickInner = 0.885f, minorTickInner = 0.915f;
    constexpr float majorTickWidth = 0.022f, minorTickWidth = 0.016f, rimWidth = 0.018f, minLineWidth = 0.8f;
    constexpr float shadowGrowth = 0.03f, shadowDrop = 0.04f;
    constexpr float faceInset = 0.2f;
    constexpr float highlightInset = 0.12f, highlightWidth = 0.76f, highlightHeight = 0.24f;
    constexpr float pointerInner = 0.3f, pointerOuter = 0.88f, pointerWidthOfDiameter = 0.055f, minPointerWidth = 1.4f;
    // Below this the value arc would be a dot.
    constexpr float minArcAngle = 0.01f;

    KnobGeometry k;
    const float d = juce::jmin (area.getHeight() * heightFill, area.getWidth() * widthFill);
    k.diameter = d;
    k.centre = area.getCentre();
    k.radius = d * 0.5f;
    k.visible = d >= minVisibleDiameter;
    k.large = d >= minLargeDiameter;

    k.arcRadius = k.radius * (k.large ? largeArcRadius : smallArcRadius);
    k.capRadius = k.radius * (k.large ? largeCapRadius : smallCapRadius);
    k.arcWidth = juce::jmax (d * (k.large ? largeArcWidth : smallArcWidth), minArcWidth);

    k.valueAngle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    k.arcStartAngle = bipolar ? (rotaryStartAngle + rotaryEndAngle) * 0.5f : rotaryStartAngle;
    k.hasValueArc = std::abs (k.valueAngle - k.arcStartAngle) > minArcAngle;

    k.majorTickInnerRadius = majorTickInner * k.radius;
    k.minorTickInnerRadius = minorTickInner * k.radius;
    k.majorTickThickness = juce::jmax (majorTickWidth * d, minLineWidth);
    k.minorTickThickness = juce::jmax (minorTickWidth * d, minLineWidth);
    k.rimThickness = juce::jmax (rimWidth * d, minLineWidth);

    const float capSide = 2.0f * k.capRadius;
    k.capBox = juce::Rectangle<float> (capSide, capSide).withCentre (k.centre);

    const float s = shadowGrowth * d;
    const float shadowSide = juce::jmax (capSide + 2.0f * s, 0.0f);
    k.shadowBox = { k.capBox.getX() - s, k.capBox.getY() - s + shadowDrop * d, shadowSide, shadowSide };

    const float inset = faceInset * k.capRadius;
    const float faceSide = juce::jmax (capSide - 2.0f * inset, 0.0f);
    k.faceBox = { k.capBox.getX() + inset, k.capBox.getY() + inset, faceSide, faceSide };
    k.highlightBox = { k.faceBox.getX() + highlightInset * faceSide, k.faceBox.getY() + highlightInset * faceSide,
                       highlightWidth * faceSide, highlightHeight * faceSide };

    k.pointerInnerRadius = pointerInner * k.capRadius;
    k.pointerOuterRadius = pointerOuter * k.capRadius;
    k.pointerWidth = juce::jmax (pointerWidthOfDiameter * d, minPointerWidth);
    return k;
}

} // namespace zelfin
