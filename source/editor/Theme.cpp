/*
 * Turns the dark theme's colours into light-theme colours: while the light theme is on and no
 * KeepDarkScope on this thread holds it off, mapThemeColour darkens vivid, bright colours to a
 * luma cap, keeping their hue, and sends all other colours through a brightness curve that swaps
 * light and dark and keeps little saturation. Ink, the two accents and the look-and-feel palette
 * all go through it and read the theme at the moment of the call, so the palette that applyPalette
 * stores is only as current as its last run.
 */
#include "Theme.h"

#include <array>

namespace zelfin
{
namespace
{
    // Per thread, so a keep-dark scope on one thread leaves colours mapped on other threads
    // unchanged.
    thread_local bool keepDark = false;

    bool showsLightColours() noexcept
    {
        return lightTheme.load() && ! keepDark;
    }

    // Brightness in, brightness out, for greys and dark colours: light turns
    // dark and dark turns light, with mid-grey kept.
    constexpr std::array<float, 8> curveInputs  { 0.0f,  0.05f,  0.15f, 0.3f,  0.5f, 0.65f, 0.8f, 1.0f };
    constexpr std::array<float, 8> curveOutputs { 0.97f, 0.955f, 0.9f,  0.74f, 0.5f, 0.34f, 0.2f, 0.1f };

    // Linear between neighbouring curve points: 0.4 lies halfway from 0.3 to 0.5, so it maps to
    // 0.74 + 0.5 × (0.5 − 0.74) = 0.62; inputs above 1 give 0.1.
    float neutralBrightness (float v) noexcept
    {
        for (size_t i = 1; i < curveInputs.size(); ++i)
        {
            if (v <= curveInputs[i])
            {
                const float t = (v - curveInputs[i - 1]) / (curveInputs[i] - curveInputs[i - 1]);
                return curveOutputs[i - 1] + t * (curveOutputs[i] - curveOutputs[i - 1]);
            }
        }
        return curveOutputs.back();
    }

    // Saturated, bright colours keep their hue and are darkened to a luma cap,
    // so accents stay readable on a light ground. Single precision throughout:
    // a saturation of exactly 0.35 must count as vivid.
    constexpr float vividMinSaturation = 0.35f;
    constexpr float vividMinBrightness = 0.55f;
    constexpr float strongSaturation = 0.6f;
    constexpr float mutedLumaCap = 0.32f;
    constexpr float strongLumaCap = 0.45f;
    // Rec. 709 luma weights.
    constexpr float lumaRed = 0.2126f, lumaGreen = 0.7152f, lumaBlue = 0.0722f;
    // Greys stay nearly grey: saturation shrinks, most of all for dark inputs.
    constexpr float neutralSaturationScale = 0.2f;
    constexpr float neutralSaturationKnee = 0.3f;
    constexpr float neutralMinSaturationFactor = 0.15f;

    struct PaletteEntry
    {
        int colourId;
        juce::uint32 darkArgb;
        bool mapped;
        float alpha;   // replaces the alpha after mapping; negative keeps it
    };

    // Selection colours are made semi-transparent so the selected text stays visible through them.
    constexpr float selectionAlpha = 0.35f;

    // Entries not marked as mapped, here the transparent outline and background, keep their
    // dark-theme value in both themes.
    constexpr PaletteEntry palette[] = {
        { juce::ComboBox::textColourId,                    0xffe8edf7, true,  -1.0f },
        { juce::ComboBox::arrowColourId,                   accentCyanArgb, true, -1.0f },
        { juce::PopupMenu::backgroundColourId,             0xff080d14, true,  -1.0f },
        { juce::PopupMenu::textColourId,                   0xffe8edf7, true,  -1.0f },
        { juce::PopupMenu::highlightedBackgroundColourId,  0xff14283c, true,  -1.0f },
        { juce::PopupMenu::highlightedTextColourId,        accentCyanArgb, true, -1.0f },
        { juce::PopupMenu::headerTextColourId,             0xff8794a7, true,  -1.0f },
        { juce::Slider::textBoxTextColourId,               0xffdfe7f4, true,  -1.0f },
        { juce::Slider::textBoxOutlineColourId,            0x00000000, false, -1.0f },
        { juce::Slider::textBoxBackgroundColourId,         0x00000000, false, -1.0f },
        { juce::Slider::textBoxHighlightColourId,          accentCyanArgb, true, selectionAlpha },
        { juce::Label::textColourId,                       0xffdfe7f4, true,  -1.0f },
        { juce::TextEditor::textColourId,                  0xffdfe7f4, true,  -1.0f },
        { juce::TextEditor::backgroundColourId,            0xff0a1018, true,  -1.0f },
        { juce::TextEditor::highlightColourId,             accentCyanArgb, true, selectionAlpha },
        { juce::CaretComponent::caretColourId,             accentCyanArgb, true, -1.0f },
        { juce::TextButton::textColourOffId,               0xffdfe7f4, true,  -1.0f },
        { juce::TextButton::textColourOnId,                0xffffffff, true,  -1.0f },
    };
}

KeepDarkScope::KeepDarkScope (bool enable) noexcept
    : previous (keepDark)
{
    // Once an outer scope keeps colours dark, an inner scope with enable false cannot turn light
    // colours back on.
    keepDark = enable || previous;
}

KeepDarkScope::~KeepDarkScope()
{
    // Restoring the value saved at construction means nested scopes must end in reverse order, as
    // automatic objects do.
    keepDark = previous;
}

juce::Colour mapThemeColour (juce::Colour c) noexcept
{
    if (! showsLightColours())
        return c;

    float h = 0.0f, s = 0.0f, v = 0.0f;
    c.getHSB (h, s, v);

    // Example of the vivid branch: pure green (saturation 1, brightness 1) has a luma of 0.7152
    // against the strong cap 0.45, so each channel is scaled by 0.45 / 0.7152 ≈ 0.63.
    if (s >= vividMinSaturation && v >= vividMinBrightness)
    {
        const float r = c.getFloatRed(), g = c.getFloatGreen(), b = c.getFloatBlue();
        const float luma = lumaRed * r + lumaGreen * g + lumaBlue * b;
        const float cap = s < strongSaturation ? mutedLumaCap : strongLumaCap;

        // Colours already at or under their cap come back unchanged.
        if (luma <= cap)
            return c;

        const float k = cap / luma;
        return juce::Colour::fromFloatRGBA (r * k, g * k, b * k, c.getFloatAlpha());
    }

    // Saturation scales with brightness up to the knee: brightness 0.15 gives 0.15 / 0.3 = 0.5, so
    // saturation is multiplied by 0.2 × 0.5 = 0.1; below 0.045 the factor stays at 0.15.
    const float saturationFactor = juce::jlimit (neutralMinSaturationFactor, 1.0f, v / neutralSaturationKnee);
    return { h, s * neutralSaturationScale * saturationFactor, neutralBrightness (v), c.getAlpha() };
}

juce::Colour getInkColour() noexcept
{
    // Near-black ink for the light theme, white for the dark one.
    return juce::Colour (showsLightColours() ? 0xff0e141c : 0xffffffff);
}

juce::Colour getAccentCyan() noexcept
{
    return mapThemeColour (juce::Colour (accentCyanArgb));
}

juce::Colour getAccentViolet() noexcept
{
    return mapThemeColour (juce::Colour (accentVioletArgb));
}

void applyPalette (juce::LookAndFeel& lookAndFeel)
{
    for (const auto& entry : palette)
    {
        auto colour = juce::Colour (entry.darkArgb);
        if (entry.mapped)
            colour = mapThemeColour (colour);
        // A palette alpha replaces whatever alpha the mapping produced.
        if (entry.alpha >= 0.0f)
            colour = colour.withAlpha (entry.alpha);
        lookAndFeel.setColour (entry.colourId, colour);
    }
}

} // namespace zelfin
