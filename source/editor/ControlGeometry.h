#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace zelfin
{

// Where the look-and-feel draws the framework's standard controls, as pure
// functions of their size so that the layout can be checked without pixels.

// The filled and stroked area of a control: inset by 0.6 so that a 1.2 px
// border stays inside the bounds.
inline juce::Rectangle<float> controlBody (float width, float height) noexcept
{
    constexpr float inset = 0.6f;
    return { inset, inset, juce::jmax (width - 2.0f * inset, 0.0f), juce::jmax (height - 2.0f * inset, 0.0f) };
}

struct ComboBoxGeometry
{
    juce::Rectangle<float> body;
    juce::Rectangle<float> accentLine;
    std::array<juce::Point<float>, 3> chevron;
};

inline ComboBoxGeometry comboBoxGeometry (float width, float height) noexcept
{
    // A thin highlight along the top, clear of the corners and the chevron.
    constexpr float accentX = 9.0f, accentY = 2.0f, accentRightGap = 21.0f, accentHeight = 1.4f;
    // The chevron sits 15 px from the right edge: 8 wide, 4.2 high.
    constexpr float chevronCentreFromRight = 15.0f, chevronHalfWidth = 4.0f;
    constexpr float chevronRise = 2.0f, chevronDrop = 2.2f;

    const float midY = height * 0.5f;
    const float chevronX = width - chevronCentreFromRight;
    return { controlBody (width, height),
             { accentX, accentY, juce::jmax (width - accentX - accentRightGap, 0.0f), accentHeight },
             { juce::Point<float> { chevronX - chevronHalfWidth, midY - chevronRise },
               juce::Point<float> { chevronX, midY + chevronDrop },
               juce::Point<float> { chevronX + chevronHalfWidth, midY - chevronRise } } };
}

// The combo box's own text label: clear of the border on the left and of the
// chevron on the right.
inline juce::Rectangle<int> comboBoxTextBounds (int width, int height) noexcept
{
    constexpr int left = 10, top = 1, chevronSpace = 24;
    return { left, top, width - left - chevronSpace, height - 2 * top };
}

struct PillGeometry
{
    juce::Rectangle<float> bounds;
    float cornerSize;
};

// The rounded pill of a slider's value text box.
inline PillGeometry sliderTextBoxPill (float width, float height) noexcept
{
    constexpr float sideInset = 10.0f, topInset = 1.0f;
    const float w = juce::jmax (width - 2.0f * sideInset, 0.0f);
    const float h = juce::jmax (height - 2.0f * topInset, 0.0f);
    return { { sideInset, topInset, w, h }, h * 0.5f };
}

} // namespace zelfin
