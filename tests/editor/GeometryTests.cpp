/*
 * Pins down, as plain numbers and without painting, the geometry that makeKnobGeometry,
 * isKnobTickLit, comboBoxGeometry, comboBoxTextBounds, sliderTextBoxPill and controlBody compute.
 * The knob helper places bounds at the origin with the main panel's rotary range, so expected
 * centres are simply half the width and height. The expected values fit a diameter equal to the
 * smaller of 0.94 × width and 0.96 × height, with large and small knobs using different ratios for
 * their rings.
 */
#include "editor/ControlGeometry.h"
#include "editor/KnobGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;
// The main panel's rotary range: from lower left, clockwise, to lower right.
constexpr float startAngle = 1.25f * pi, endAngle = 2.75f * pi;

zelfin::KnobGeometry knob (float width, float height, float pos = 0.5f, bool bipolar = false)
{
    return zelfin::makeKnobGeometry ({ 0.0f, 0.0f, width, height }, pos, startAngle, endAngle, bipolar);
}
}

TEST (KnobGeometry, SizesOfALargeAndASmallKnob)
{
    // 112×80 gives min(105.28, 76.8) = 76.8. The radius is 38.4; the arc radius is 0.8 r = 30.72,
    // the cap radius 0.6 r = 23.04, and the arc width 0.062 d = 4.7616.
    const auto large = knob (112.0f, 80.0f);
    EXPECT_TRUE (large.visible);
    EXPECT_TRUE (large.large);
    EXPECT_FLOAT_EQ (large.diameter, 76.8f) << "height-bound";
    EXPECT_FLOAT_EQ (large.radius, 38.4f);
    EXPECT_EQ (large.centre, juce::Point<float> (56.0f, 40.0f));
    EXPECT_FLOAT_EQ (large.arcRadius, 30.72f);
    EXPECT_FLOAT_EQ (large.capRadius, 23.04f);
    EXPECT_FLOAT_EQ (large.arcWidth, 4.7616f);
    EXPECT_FLOAT_EQ (large.majorTickInnerRadius, 33.984f);
    EXPECT_FLOAT_EQ (large.majorTickThickness, 1.6896f);
    EXPECT_FLOAT_EQ (large.minorTickInnerRadius, 35.136f);
    EXPECT_FLOAT_EQ (large.minorTickThickness, 1.2288f);
    EXPECT_FLOAT_EQ (large.pointerInnerRadius, 6.912f);
    EXPECT_FLOAT_EQ (large.pointerOuterRadius, 20.2752f);
    EXPECT_FLOAT_EQ (large.pointerWidth, 4.224f);
    EXPECT_FLOAT_EQ (large.capBox.getWidth(), 46.08f);
    EXPECT_EQ (large.capBox.getCentre(), large.centre);

    // Cap shadow: grown by 0.03 d and dropped by 0.04 d; face inset by 0.2 rc.
    EXPECT_FLOAT_EQ (large.shadowBox.getX(), large.capBox.getX() - 2.304f);
    // The shadow grows by 0.03 × 76.8 = 2.304 on each side and drops by 0.04 × 76.8 = 3.072. The
    // face shrinks by 0.2 × 23.04 = 4.608 on each side, 9.216 in all.
    EXPECT_FLOAT_EQ (large.shadowBox.getY(), large.capBox.getY() - 2.304f + 3.072f);
    EXPECT_FLOAT_EQ (large.shadowBox.getWidth(), 46.08f + 4.608f);
    EXPECT_FLOAT_EQ (large.faceBox.getWidth(), 46.08f - 9.216f);
    EXPECT_FLOAT_EQ (large.highlightBox.getHeight(), 0.24f * large.faceBox.getWidth());

    // 40×40 gives min(37.6, 38.4) = 37.6. Small knobs use other ratios: the arc radius is 0.9 r =
    // 16.92 and the arc width 0.085 d = 3.196.
    const auto small = knob (40.0f, 40.0f);
    EXPECT_TRUE (small.visible);
    EXPECT_FALSE (small.large) << "no tick ring";
    EXPECT_FLOAT_EQ (small.diameter, 37.6f) << "width-bound";
    EXPECT_FLOAT_EQ (small.arcRadius, 16.92f);
    EXPECT_FLOAT_EQ (small.capRadius, 12.784f);
    EXPECT_FLOAT_EQ (small.arcWidth, 3.196f);
}

TEST (KnobGeometry, SizeBoundsAndLineFloors)
{
    // 8 × 0.94 = 7.52, which is too small to draw; 9 × 0.94 = 8.46 is enough.
    EXPECT_FALSE (knob (8.0f, 8.0f).visible) << "d = 7.52 draws nothing";
    EXPECT_TRUE (knob (9.0f, 9.0f).visible);

    // Find the height whose diameter is exactly 44 in single precision.
    float height = 45.8f;
    // 45.8 × 0.96 = 43.968, so the height is walked up one float at a time until the product first
    // reaches 44.
    while (height * 0.96f < 44.0f)
        height = std::nextafter (height, 50.0f);
    ASSERT_EQ (knob (100.0f, height).diameter, 44.0f);
    EXPECT_TRUE (knob (100.0f, height).large) << "44 counts as large";
    // One float below that height the diameter is under 44, so the large threshold is inclusive at
    // exactly 44.
    EXPECT_FALSE (knob (100.0f, std::nextafter (height, 0.0f)).large);

    // 12×12 gives d = 11.28, where every proportional line would be thinner than its floor, so
    // each of these values is the floor itself.
    const auto tiny = knob (12.0f, 12.0f);
    EXPECT_FLOAT_EQ (tiny.arcWidth, 1.7f);
    EXPECT_FLOAT_EQ (tiny.rimThickness, 0.8f);
    EXPECT_FLOAT_EQ (tiny.majorTickThickness, 0.8f);
    EXPECT_FLOAT_EQ (tiny.minorTickThickness, 0.8f);
    EXPECT_FLOAT_EQ (tiny.pointerWidth, 1.4f);
}

TEST (KnobGeometry, ValueArcFromTheStartOrFromTheCentre)
{
    struct Case { float pos; bool bipolar; bool hasArc; float arcStart; const char* why; };
    // 2π is the midpoint of 1.25π and 2.75π, which is straight up in this angle convention.
    const float centreAngle = 2.0f * pi;
    const Case cases[] = {
        { 0.0f, false, false, startAngle, "at the start: no arc" },
        { 0.3f, false, true, startAngle, "from the start up to the value" },
        { 1.0f, false, true, startAngle, "the whole travel" },
        { 0.5f, true, false, centreAngle, "bipolar at the centre: no arc" },
        { 0.2f, true, true, centreAngle, "bipolar below the centre: back up to the centre" },
        { 0.9f, true, true, centreAngle, "bipolar above the centre" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        const auto k = knob (112.0f, 80.0f, c.pos, c.bipolar);
        EXPECT_EQ (k.hasValueArc, c.hasArc);
        EXPECT_FLOAT_EQ (k.arcStartAngle, c.arcStart);
        // The value angle is linear in pos; for example, 0.3 gives 1.25π + 0.3 × 1.5π = 1.7π.
        EXPECT_FLOAT_EQ (k.valueAngle, startAngle + c.pos * (endAngle - startAngle));
    }

    // Points: angle 0 is straight up, pi/2 is right.
    const auto k = knob (112.0f, 80.0f);
    // The centre is (56, 40). Radius 10 straight up gives y 30; at π/2 it gives x 66.
    EXPECT_NEAR (k.pointAt (0.0f, 10.0f).y, 30.0f, 1.0e-4f);
    EXPECT_NEAR (k.pointAt (0.5f * pi, 10.0f).x, 66.0f, 1.0e-4f);
}

TEST (KnobGeometry, TicksLightUpToTheValue)
{
    struct Case { float pos; int litCount; const char* why; };
    const Case cases[] = {
        { 0.0f, 1, "only the first tick" },
        { 0.5f, 11, "half way" },
        { 0.04995f, 2, "a hair short of a tick still lights it" },
        { 0.0498f, 1, "but not more than a hair" },
        { 1.0f, 21, "all of them" },
    };
    // The counts fit ticks every 0.05 from 0 to 1. A tick lights a little early: 0.04995 reaches
    // the tick at 0.05, but 0.0498 does not.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        int lit = 0;
        for (int i = 0; i < zelfin::knobTickCount; ++i)
            lit += zelfin::isKnobTickLit (c.pos, i) ? 1 : 0;
        EXPECT_EQ (lit, c.litCount);
    }
}

TEST (ControlGeometry, ComboBoxTextBoxAndBody)
{
    const auto box = zelfin::comboBoxGeometry (110.0f, 28.0f);
    // The body is inset 0.6 px on each side, giving 108.8 × 26.8. The chevron is a V 8 px wide and
    // 4.2 px deep, starting at x 91, to the right of where the text bounds end at 86.
    EXPECT_EQ (box.body, juce::Rectangle<float> (0.6f, 0.6f, 108.8f, 26.8f));
    EXPECT_EQ (box.accentLine, juce::Rectangle<float> (9.0f, 2.0f, 80.0f, 1.4f));
    EXPECT_EQ (box.chevron[0], juce::Point<float> (91.0f, 12.0f));
    EXPECT_EQ (box.chevron[1], juce::Point<float> (95.0f, 16.2f));
    EXPECT_EQ (box.chevron[2], juce::Point<float> (99.0f, 12.0f));
    EXPECT_EQ (zelfin::comboBoxTextBounds (110, 28), juce::Rectangle<int> (10, 1, 76, 26));

    const auto pill = zelfin::sliderTextBoxPill (90.0f, 20.0f);
    // The pill is inset 10 px horizontally and 1 px vertically, with a corner size of half its
    // height. Dimensions too small for the insets clamp to zero rather than going negative.
    EXPECT_EQ (pill.bounds, juce::Rectangle<float> (10.0f, 1.0f, 70.0f, 18.0f));
    EXPECT_FLOAT_EQ (pill.cornerSize, 9.0f);
    EXPECT_FLOAT_EQ (zelfin::sliderTextBoxPill (15.0f, 20.0f).bounds.getWidth(), 0.0f) << "narrower than 20";
    EXPECT_FLOAT_EQ (zelfin::sliderTextBoxPill (90.0f, 1.0f).bounds.getHeight(), 0.0f);

    const auto sliver = zelfin::controlBody (1.0f, 40.0f);
    // A 1 px width minus the 1.2 px of insets clamps to 0; the height becomes 40 − 1.2 = 38.8.
    EXPECT_FLOAT_EQ (sliver.getWidth(), 0.0f) << "under 1.2 px gets no body";
    EXPECT_FLOAT_EQ (sliver.getHeight(), 38.8f);
    EXPECT_FLOAT_EQ (zelfin::comboBoxGeometry (20.0f, 28.0f).accentLine.getWidth(), 0.0f);
}
