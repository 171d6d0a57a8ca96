/*
 * Paints controls through ZelfinLookAndFeel into off-screen images and compares the pixels. Each
 * helper builds a ThemedLookAndFeel, which sets the global theme before the look-and-feel is made,
 * so every image is painted with one palette. The helpers call the look-and-feel's drawing methods
 * directly, so they can pick highlighted, pressed or toggled states without any mouse input.
 * Components that were given the look-and-feel are detached from it before they go out of scope.
 * The comparison tests check that darkProperty pins a control to one look, and the sheet test
 * passes its two images to writeRender.
 */
#include "ThemeGuard.h"

#include "editor/ThemeButton.h"
#include "editor/ZelfinLookAndFeel.h"
#include "support/ComponentPictures.h"

#include <gtest/gtest.h>

// Draws the controls into images, without a display: pixel checks where the
// theme must or must not show, and sheets of every control in both themes for
// people to look at (written to ZELFIN_RENDER_DIR).

namespace
{
using zelfin::test::samePixels;
using zelfin::test::snapshot;

constexpr float pi = juce::MathConstants<float>::pi;

// Sets the theme and gives a look-and-feel whose palette matches it, as the
// editor does after every switch.
struct ThemedLookAndFeel
{
    explicit ThemedLookAndFeel (bool light) : theme (light) {}

    // Declared before the look-and-feel, so the theme is already set when the look-and-feel is
    // constructed, and it is destroyed only after the look-and-feel.
    ThemeGuard theme;
    zelfin::ZelfinLookAndFeel lookAndFeel;
};

// A text button in one state, painted through the look-and-feel.
juce::Image paintButton (bool light, const juce::var* dark, bool highlighted, bool toggled)
{
    ThemedLookAndFeel themed (light);
    juce::TextButton button ("RESET");
    button.setLookAndFeel (&themed.lookAndFeel);
    // A null pointer leaves the property absent. Any non-null value sets it, even false, and the
    // test below treats false as marked too.
    if (dark != nullptr)
        button.getProperties().set (zelfin::darkProperty, *dark);
    button.setSize (64, 28);
    button.setToggleState (toggled, juce::dontSendNotification);

    juce::Image image (juce::Image::ARGB, 64, 28, true);
    juce::Graphics g (image);
    // The fourth argument of drawButtonBackground is the highlighted flag and the fifth is the
    // pressed flag. Pressed stays false in every case this helper paints.
    themed.lookAndFeel.drawButtonBackground (g, button, {}, highlighted, false);
    themed.lookAndFeel.drawButtonText (g, button, highlighted, false);
    // Detached before the themed look-and-feel is destroyed, so the button never points at a dead
    // look-and-feel.
    button.setLookAndFeel (nullptr);
    return image;
}

juce::Image paintComboBox (bool light, bool dark)
{
    ThemedLookAndFeel themed (light);
    juce::ComboBox box;
    box.setLookAndFeel (&themed.lookAndFeel);
    if (dark)
        box.getProperties().set (zelfin::darkProperty, true);
    box.addItemList ({ "Factory", "Soft Pop" }, 1);
    box.setSize (110, 28);
    auto image = snapshot (box);
    box.setLookAndFeel (nullptr);
    return image;
}
}

TEST (ControlDrawing, ADarkMarkedButtonLooksTheSameInBothThemes)
{
    const juce::var yes (true), no (false);
    struct Case { bool highlighted, toggled; const char* why; };
    const Case cases[] = {
        { false, false, "resting" },
        { true, false, "highlighted: ink text, which stays white" },
        { false, true, "toggled on" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        // With the property set to true, both themes must give identical pixels for each of the
        // three states.
        EXPECT_TRUE (samePixels (paintButton (false, &yes, c.highlighted, c.toggled),
                                 paintButton (true, &yes, c.highlighted, c.toggled)));
        EXPECT_TRUE (samePixels (paintButton (false, &no, c.highlighted, c.toggled),
                                 paintButton (true, &no, c.highlighted, c.toggled)))
            << "only the presence of the property counts";
        // Checks that the comparison can tell the themes apart at all: without the property the
        // two images must differ.
        EXPECT_FALSE (samePixels (paintButton (false, nullptr, c.highlighted, c.toggled),
                                  paintButton (true, nullptr, c.highlighted, c.toggled)))
            << "an unmarked button follows the theme";
    }
}

TEST (ControlDrawing, ADarkMarkedComboBoxLooksTheSameInBothThemes)
{
    // No item selected: the item text is the label's, in the palette's colour.
    EXPECT_TRUE (samePixels (paintComboBox (false, true), paintComboBox (true, true)));
    // The same control without the mark must change between themes.
    EXPECT_FALSE (samePixels (paintComboBox (false, false), paintComboBox (true, false)));
}

TEST (ControlDrawing, PopupMenusAlwaysFollowTheTheme)
{
    const auto paintMenu = [] (bool light)
    {
        ThemedLookAndFeel themed (light);
        // Even with this scope in force, the menu background must follow the theme.
        const zelfin::KeepDarkScope keepDark (false);
        juce::Image image (juce::Image::ARGB, 120, 60, true);
        juce::Graphics g (image);
        themed.lookAndFeel.drawPopupMenuBackground (g, 120, 60);
        return image;
    };
    const auto dark = paintMenu (false);
    const auto light = paintMenu (true);
    // In the dark theme the centre pixel carries the raw colour unchanged.
    EXPECT_EQ (dark.getPixelAt (60, 30).getARGB(), 0xff080d14u);
    const ThemeGuard lightTheme (true);
    // The expected value is computed while a light ThemeGuard is active, so mapThemeColour applies
    // the light mapping. The menu's pixel must equal that mapped colour.
    EXPECT_EQ (light.getPixelAt (60, 30), zelfin::mapThemeColour (juce::Colour (0xff080d14)));
}

TEST (KnobDrawing, TooSmallKnobDrawsNothingAndDisabledKnobFades)
{
    ThemedLookAndFeel themed (false);
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);

    const auto paintKnob = [&] (int size, float pos)
    {
        juce::Image image (juce::Image::ARGB, size, size, true);
        juce::Graphics g (image);
        themed.lookAndFeel.drawRotarySlider (g, 0, 0, size, size, pos, 1.25f * pi, 2.75f * pi, slider);
        return image;
    };

    // An 8×8 knob must leave every pixel fully transparent.
    const auto empty = paintKnob (8, 0.5f);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ (empty.getPixelAt (x, y).getAlpha(), 0);

    // The pointer at the top of a half-way knob: bright when enabled, faded when not.
    const auto enabled = paintKnob (80, 0.5f);
    slider.setEnabled (false);
    const auto disabled = paintKnob (80, 0.5f);
    // Pixel (40, 24) lies 16 px above the centre of the 80 px knob, on the pointer at 2π. The
    // disabled pointer must be below 70% of the enabled one's brightness.
    EXPECT_GT (enabled.getPixelAt (40, 24).getBrightness(), 0.85f);
    EXPECT_LT (disabled.getPixelAt (40, 24).getBrightness(), enabled.getPixelAt (40, 24).getBrightness() * 0.7f);
}

namespace
{
struct KnobSample { float pos; bool bipolar; bool enabled; };

// Five unipolar positions, three bipolar ones, and one disabled knob at 0.6.
const KnobSample knobSamples[] = {
    { 0.0f, false, true }, { 0.25f, false, true }, { 0.5f, false, true }, { 0.8f, false, true }, { 1.0f, false, true },
    { 0.2f, true, true },  { 0.5f, true, true },   { 0.85f, true, true }, { 0.6f, false, false },
};

// Each sample gets a fresh slider, so the bipolar flag and the enabled state never carry over.
// Knobs are spaced width + 12 apart from x = 16. At width 112 the ninth knob starts at 16 + 8·124
// = 1008 and ends at 1120, the sheet's width.
void drawKnobRow (juce::Graphics& g, zelfin::ZelfinLookAndFeel& lookAndFeel, int top, int width, int height)
{
    int x = 16;
    for (const auto& k : knobSamples)
    {
        juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
        slider.setRotaryParameters (1.25f * pi, 2.75f * pi, true);
        if (k.bipolar)
            slider.getProperties().set (zelfin::bipolarProperty, true);
        slider.setEnabled (k.enabled);
        lookAndFeel.drawRotarySlider (g, x, top, width, height, k.pos, 1.25f * pi, 2.75f * pi, slider);
        x += width + 12;
    }
}

void paintAt (juce::Graphics& g, juce::Component& c, int x, int y)
{
    // Restores the origin afterwards, so later drawing keeps the sheet's coordinates.
    const juce::Graphics::ScopedSaveState state (g);
    g.setOrigin (x, y);
    c.paintEntireComponent (g, false);
}

juce::Image drawSheet (bool light)
{
    ThemedLookAndFeel themed (light);
    auto& lookAndFeel = themed.lookAndFeel;
    // Layout uses logical 1120×560 coordinates. The transform doubles them into a 2240×1120 pixel
    // image.
    constexpr int scale = 2, width = 1120, height = 560;

    juce::Image sheet (juce::Image::RGB, width * scale, height * scale, true);
    juce::Graphics g (sheet);
    g.addTransform (juce::AffineTransform::scale ((float) scale));
    // Both gradient ends pass through mapThemeColour, so the light sheet gets the light
    // background.
    g.setGradientFill (juce::ColourGradient::vertical (zelfin::mapThemeColour (juce::Colour (0xff0d131d)), 0.0f,
                                                       zelfin::mapThemeColour (juce::Colour (0xff080b12)), (float) height));
    g.fillAll();

    // Knobs: start, quarter, half, 0.8, end; bipolar 0.2, 0.5, 0.85; disabled.
    drawKnobRow (g, lookAndFeel, 16, 112, 80);
    // The same nine knobs at two smaller sizes, to show how the drawing scales.
    drawKnobRow (g, lookAndFeel, 112, 64, 52);
    drawKnobRow (g, lookAndFeel, 176, 40, 40);

    // A knob with its value box, as on the panel.
    juce::Slider valueKnob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
    valueKnob.setLookAndFeel (&lookAndFeel);
    valueKnob.setRotaryParameters (1.25f * pi, 2.75f * pi, true);
    valueKnob.setRange (0.0, 100.0, 1.0);
    valueKnob.setValue (42.0, juce::dontSendNotification);
    valueKnob.setTextValueSuffix (" %");
    valueKnob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 90, 20);
    valueKnob.setBounds (0, 0, 112, 104);
    paintAt (g, valueKnob, 16, 232);

    // Combo boxes: with a selection, nothing selected, marked dark, pressed.
    juce::ComboBox keyBox, emptyBox, presetBox;
    for (auto* box : { &keyBox, &emptyBox, &presetBox })
    {
        box->setLookAndFeel (&lookAndFeel);
        box->addItemList ({ "C Major", "A Minor", "Factory" }, 1);
        box->setBounds (0, 0, 110, 28);
    }
    keyBox.setSelectedId (1, juce::dontSendNotification);
    // As the panel sets up its preset list: dark, with its own light item text.
    presetBox.getProperties().set (zelfin::darkProperty, true);
    // Gives the marked box its own item text colour, as the panel's preset box has, rather than
    // the palette's.
    presetBox.setColour (juce::ComboBox::textColourId, juce::Colour (0xffe8edf7));
    presetBox.setBounds (0, 0, 180, 28);
    presetBox.setSelectedId (3, juce::dontSendNotification);
    paintAt (g, keyBox, 150, 240);
    paintAt (g, emptyBox, 280, 240);
    paintAt (g, presetBox, 410, 240);
    {
        const juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (610, 240);
        // Painted straight through drawComboBox with the button-down flag true, to show the
        // pressed look that paintAt cannot produce.
        lookAndFeel.drawComboBox (g, 110, 28, true, 0, 0, 0, 0, keyBox);
    }

    // Text buttons: plain and marked dark, in every state.
    struct ButtonSample { const char* text; bool dark; bool highlighted; bool down; bool toggled; };
    const ButtonSample buttons[] = {
        { "ALL", false, false, false, false },  { "ALL", false, true, false, false },
        { "RESET", false, false, true, false }, { "RESET", false, false, false, true },
        { "<", true, false, false, false },     { ">", true, true, false, false },
        { "<", true, false, true, false },
    };
    int x = 150;
    for (const auto& b : buttons)
    {
        juce::TextButton button (b.text);
        button.setLookAndFeel (&lookAndFeel);
        if (b.dark)
            button.getProperties().set (zelfin::darkProperty, true);
        button.setToggleState (b.toggled, juce::dontSendNotification);
        // Dark-marked arrow buttons are 28 wide and the others 64; x advances by the width plus
        // 12.
        const int w = b.dark ? 28 : 64;
        button.setBounds (0, 0, w, 28);
        const juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (x, 290);
        lookAndFeel.drawButtonBackground (g, button, {}, b.highlighted, b.down);
        lookAndFeel.drawButtonText (g, button, b.highlighted, b.down);
        button.setLookAndFeel (nullptr);
        x += w + 12;
    }

    // A popup menu as a combo box opens it.
    {
        const juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (150, 340);
        // 5 items of 26 px plus 8 makes 138 px, leaving 4 px above and below the items.
        constexpr int menuWidth = 180, itemHeight = 26, menuHeight = itemHeight * 5 + 8;
        const char* items[] = { "C Major", "A Minor", "D Dorian", "F Lydian", "Chromatic" };
        // The menu fills its whole window.
        g.reduceClipRegion (0, 0, menuWidth, menuHeight);
        lookAndFeel.drawPopupMenuBackground (g, menuWidth, menuHeight);
        for (int i = 0; i < 5; ++i)
        {
            // The second item is drawn highlighted and the first ticked; all five are active and
            // none has a submenu.
            lookAndFeel.drawPopupMenuItem (g, { 0, 4 + i * itemHeight, menuWidth, itemHeight }, false, true,
                                           i == 1, i == 0, false, items[i], {}, nullptr, nullptr);
        }
    }

    // The theme button at rest, highlighted and pressed.
    x = 370;
    // The three pairs give the highlighted and down flags for rest, hover and press, placed 52 px
    // apart.
    for (const auto& [highlighted, down] : { std::pair { false, false }, { true, false }, { true, true } })
    {
        zelfin::ThemeButton button;
        button.setBounds (0, 0, 40, 32);
        const juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (x, 350);
        button.paintButton (g, highlighted, down);
        x += 52;
    }

    // Detaches the look-and-feel before the locals holding it are destroyed.
    for (auto* box : { &keyBox, &emptyBox, &presetBox })
        box->setLookAndFeel (nullptr);
    valueKnob.setLookAndFeel (nullptr);
    return sheet;
}
}

TEST (ControlDrawing, RendersSheetsOfEveryControlInBothThemes)
{
    // writeRender's result is checked, so a failure to write either file fails the test.
    for (const bool light : { false, true })
        EXPECT_TRUE (zelfin::test::writeRender (drawSheet (light), light ? "controls_light.png" : "controls_dark.png"));
}
