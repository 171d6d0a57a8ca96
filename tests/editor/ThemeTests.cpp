/*
 * Tests the theme module: mapThemeColour in both themes, the ink and accent getters,
 * KeepDarkScope, applyPalette on a LookAndFeel_V4, and the ThemeButton's painting. In the light
 * theme, colours are mapped to light counterparts. While a KeepDarkScope opened with true is alive
 * on the current thread, colours stay as drawn for dark. Each test pins the process-wide theme
 * with a ThemeGuard so results do not depend on test order.
 */
#include "ThemeGuard.h"

#include "editor/ControlGeometry.h"
#include "editor/ThemeButton.h"

#include <gtest/gtest.h>

using zelfin::mapThemeColour;

namespace
{
struct MapCase
{
    juce::uint32 dark;
    juce::uint32 light;
    const char* why;
};

// Each reason names the mapping rule or boundary its pair probes; the dark-theme test reuses the
// same inputs to show they come back unchanged.
const MapCase lightMapCases[] = {
    { 0xff24c9ff, 0xff1888ac, "accent cyan: vivid, darkened to the 0.45 luma cap" },
    { 0xffb46bff, 0xff6e429c, "accent violet: vivid, darkened to the 0.45 luma cap" },
    { 0xff0000ff, 0xff0000ff, "pure blue: luma 0.0722 is already under its cap" },
    { 0xffa06868, 0xff714949, "saturation exactly 0.35 (160 / 104) counts as vivid, cap 0.32" },
    { 0xffa06969, 0xff5d5656, "saturation 0.344 takes the neutral rule" },
    { 0xff000000, 0xfff7f7f7, "black becomes near-white" },
    { 0xffffffff, 0xff1a1a1a, "white becomes near-black" },
    { 0x80000000, 0x80f7f7f7, "alpha is kept" },
    { 0xffcccccc, 0xff333333, "brightness exactly 0.8 uses the segment ending at 0.8" },
    { 0xff808080, 0xff7f7f7f, "mid-grey stays mid-grey" },
};

void expectArgb (juce::Colour actual, juce::uint32 expected)
{
    // Compares the whole ARGB value, alpha included, and prints both in hex on failure.
    EXPECT_EQ (actual.getARGB(), expected) << std::hex << "got 0x" << actual.getARGB() << ", want 0x" << expected;
}
}

TEST (Theme, LightThemeMapsDarkColoursToTheirCounterparts)
{
    const ThemeGuard light (true);
    for (const auto& c : lightMapCases)
    {
        SCOPED_TRACE (c.why);
        expectArgb (mapThemeColour (juce::Colour (c.dark)), c.light);
    }
}

TEST (Theme, DarkThemeLeavesEveryColourBitExact)
{
    const ThemeGuard dark (false);
    for (const auto& c : lightMapCases)
        expectArgb (mapThemeColour (juce::Colour (c.dark)), c.dark);
    // Extra inputs with zero and odd alphas show the dark theme alters neither alpha nor channels.
    for (const juce::uint32 argb : { 0x00000000u, 0x00ffffffu, 0x80123456u, 0x01fe8001u })
        expectArgb (mapThemeColour (juce::Colour (argb)), argb);
}

TEST (Theme, InkAndAccentsFollowTheTheme)
{
    {
        const ThemeGuard dark (false);
        expectArgb (zelfin::getInkColour(), 0xffffffff);
        expectArgb (zelfin::getAccentCyan(), 0xff24c9ff);
        expectArgb (zelfin::getAccentViolet(), 0xffb46bff);
    }
    const ThemeGuard light (true);
    // A fixed pair, not the mapping of white (0xff1a1a1a).
    expectArgb (zelfin::getInkColour(), 0xff0e141c);
    // The light accents equal the mapped cyan and violet from the table.
    expectArgb (zelfin::getAccentCyan(), 0xff1888ac);
    expectArgb (zelfin::getAccentViolet(), 0xff6e429c);
}

TEST (Theme, KeepDarkScopesNestAndRestore)
{
    const ThemeGuard light (true);
    const juce::Colour black (0xff000000);
    {
        const zelfin::KeepDarkScope outer (true);
        expectArgb (mapThemeColour (black), 0xff000000);
        expectArgb (zelfin::getInkColour(), 0xffffffff);
        {
            const zelfin::KeepDarkScope inner (false);
            // An inner false scope does not undo the enclosing true one.
            expectArgb (mapThemeColour (black), 0xff000000);
        }
        expectArgb (mapThemeColour (black), 0xff000000);
    }
    // Once every scope has closed, black maps to near-white again.
    expectArgb (mapThemeColour (black), 0xfff7f7f7);
    expectArgb (zelfin::getInkColour(), 0xff0e141c);

    {
        // A false scope on its own leaves the mapping on.
        const zelfin::KeepDarkScope off (false);
        expectArgb (mapThemeColour (black), 0xfff7f7f7);
    }
}

TEST (Theme, KeepDarkIsPerThread)
{
    const ThemeGuard light (true);
    const zelfin::KeepDarkScope keepDark (true);
    // Written only by the other thread and read after join.
    juce::uint32 seenOnOtherThread = 0;
    // The new thread has no KeepDarkScope of its own, so it maps black in the light theme.
    std::thread other ([&] { seenOnOtherThread = mapThemeColour (juce::Colour (0xff000000)).getARGB(); });
    other.join();
    EXPECT_EQ (seenOnOtherThread, 0xfff7f7f7u);
}

namespace
{
// A colour id applyPalette sets, its dark-theme value and whether that value goes through
// mapThemeColour.
struct PaletteRow
{
    int colourId;
    juce::uint32 dark;
    bool mapped;
    juce::uint8 alpha;   // 0xff: keep the alpha the mapping gives
};

// The transparent rows are unmapped; the two highlight rows force alpha 89 over the mapped accent.
const PaletteRow paletteRows[] = {
    { juce::ComboBox::textColourId, 0xffe8edf7, true, 0xff },
    { juce::ComboBox::arrowColourId, 0xff24c9ff, true, 0xff },
    { juce::PopupMenu::backgroundColourId, 0xff080d14, true, 0xff },
    { juce::PopupMenu::textColourId, 0xffe8edf7, true, 0xff },
    { juce::PopupMenu::highlightedBackgroundColourId, 0xff14283c, true, 0xff },
    { juce::PopupMenu::highlightedTextColourId, 0xff24c9ff, true, 0xff },
    { juce::PopupMenu::headerTextColourId, 0xff8794a7, true, 0xff },
    { juce::Slider::textBoxTextColourId, 0xffdfe7f4, true, 0xff },
    { juce::Slider::textBoxOutlineColourId, 0x00000000, false, 0xff },
    { juce::Slider::textBoxBackgroundColourId, 0x00000000, false, 0xff },
    { juce::Slider::textBoxHighlightColourId, 0xff24c9ff, true, 89 },
    { juce::Label::textColourId, 0xffdfe7f4, true, 0xff },
    { juce::TextEditor::textColourId, 0xffdfe7f4, true, 0xff },
    { juce::TextEditor::backgroundColourId, 0xff0a1018, true, 0xff },
    { juce::TextEditor::highlightColourId, 0xff24c9ff, true, 89 },
    { juce::CaretComponent::caretColourId, 0xff24c9ff, true, 0xff },
    { juce::TextButton::textColourOffId, 0xffdfe7f4, true, 0xff },
    { juce::TextButton::textColourOnId, 0xffffffff, true, 0xff },
};

juce::Colour expectedPaletteColour (const PaletteRow& row)
{
    auto c = juce::Colour (row.dark);
    if (row.mapped)
        c = mapThemeColour (c);
    // The mapping runs first and the alpha override replaces whatever alpha it gave.
    return row.alpha == 0xff ? c : c.withAlpha (row.alpha);
}
}

TEST (Theme, PaletteSetsTheControlColoursOfEitherTheme)
{
    for (const bool light : { false, true })
    {
        SCOPED_TRACE (light ? "light" : "dark");
        const ThemeGuard theme (light);
        // A fresh look-and-feel per theme, so values from the previous pass cannot linger.
        juce::LookAndFeel_V4 lookAndFeel;
        zelfin::applyPalette (lookAndFeel);
        for (const auto& row : paletteRows)
        {
            SCOPED_TRACE (row.colourId);
            expectArgb (lookAndFeel.findColour (row.colourId), expectedPaletteColour (row).getARGB());
        }

        // Untouched ids keep the framework's defaults.
        const juce::LookAndFeel_V4 reference;
        EXPECT_EQ (lookAndFeel.findColour (juce::TextButton::buttonColourId),
                   reference.findColour (juce::TextButton::buttonColourId));
    }

    // Spot checks of the light values, and the transparent rows staying transparent.
    const ThemeGuard light (true);
    juce::LookAndFeel_V4 lookAndFeel;
    zelfin::applyPalette (lookAndFeel);
    expectArgb (lookAndFeel.findColour (juce::ComboBox::arrowColourId), 0xff1888ac);
    // Alpha 0x59 is the 89 from the palette table, over the light cyan.
    expectArgb (lookAndFeel.findColour (juce::Slider::textBoxHighlightColourId), 0x591888ac);
    expectArgb (lookAndFeel.findColour (juce::Slider::textBoxOutlineColourId), 0x00000000);
}

namespace
{
// The guard lives only inside this function, so the theme is restored as soon as the image is
// returned.
juce::Image paintThemeButton (bool light, bool highlighted, bool down)
{
    const ThemeGuard theme (light);
    zelfin::ThemeButton button;
    button.setBounds (0, 0, 40, 32);
    juce::Image image (juce::Image::ARGB, 40, 32, true);
    juce::Graphics g (image);
    // paintButton is called directly on the image's context with the requested highlight and press
    // state.
    button.paintButton (g, highlighted, down);
    return image;
}

// Compares red, green and blue within a tolerance and ignores alpha.
bool isNear (juce::Colour a, juce::uint32 argb, int tolerance)
{
    const juce::Colour b (argb);
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}
}

TEST (ThemeButton, StaysDarkInTheLightThemeAndSwapsSunForMoon)
{
    const auto body = zelfin::controlBody (40.0f, 32.0f);
    // The body is inset 0.6 px on every side, centred at 20, 16.
    EXPECT_EQ (body, juce::Rectangle<float> (0.6f, 0.6f, 38.8f, 30.8f));
    EXPECT_EQ (body.getCentre(), juce::Point<float> (20.0f, 16.0f));

    // The sun's rays reach 10 px out; the moon's cut disc reaches 12.4 px.
    constexpr float iconRadius = 13.0f;
    // Resting, highlighted and pressed states are each checked in both themes.
    for (const auto& [highlighted, down] : { std::pair { false, false }, { true, false }, { true, true } })
    {
        const auto dark = paintThemeButton (false, highlighted, down);
        const auto light = paintThemeButton (true, highlighted, down);
        for (int y = 0; y < 32; ++y)
        {
            for (int x = 0; x < 40; ++x)
            {
                const juce::Point<float> pixelCentre ((float) x + 0.5f, (float) y + 0.5f);
                // Only pixels whose centre lies farther than the icon radius from the body centre
                // are compared, so everything outside the icon must be identical in both themes.
                if (pixelCentre.getDistanceFrom (body.getCentre()) > iconRadius)
                {
                    ASSERT_EQ (dark.getPixelAt (x, y), light.getPixelAt (x, y)) << x << ", " << y;
                }
            }
        }
    }

    const auto dark = paintThemeButton (false, false, false);
    const auto light = paintThemeButton (true, false, false);
    EXPECT_TRUE (isNear (dark.getPixelAt (20, 16), 0xff24c9ff, 2)) << "the sun's disc is cyan";
    EXPECT_TRUE (isNear (light.getPixelAt (19, 17), 0xffb46bff, 2)) << "the moon is violet, not mapped";
    // Inside the moon's disc yet inside its cut, so it shows the same colour as the resting fill
    // checked below.
    EXPECT_TRUE (isNear (light.getPixelAt (22, 13), 0xff111924, 2)) << "the moon is cut open to the upper right";
    EXPECT_TRUE (isNear (light.getPixelAt (27, 9), 0xff111924, 2)) << "the cut disc adds nothing outside the moon";
    EXPECT_TRUE (isNear (dark.getPixelAt (4, 16), 0xff111924, 2)) << "resting fill";
    // The same point while pressed shows a different fill.
    EXPECT_TRUE (isNear (paintThemeButton (false, false, true).getPixelAt (4, 16), 0xff223752, 2)) << "pressed fill";
}
