/*
 * Checks the embedded Poppins typefaces, how makeFont picks a cut by weight, the font sizes and
 * text placement that ZelfinLookAndFeel gives to controls, and how getTrackedTextOrigin and
 * drawTrackedText lay out letter-spaced text. Typefaces are compared by pointer, so the tests
 * prove sharing as well as equality. The tracked-text tests use two helpers: frameworkLineWidth
 * asks the framework's own glyph layout for the untracked width, and inkedColumns draws into an
 * image and scans it for the columns that received ink.
 */
#include "editor/Fonts.h"
#include "editor/ZelfinLookAndFeel.h"

#include <gtest/gtest.h>

using zelfin::makeFont;

TEST (Fonts, EmbeddedTypefacesAreParsedOnceAndShared)
{
    // The first result is kept so that later calls can be compared against it by identity, not
    // just by name.
    const auto regular = zelfin::getRegularTypeface();
    ASSERT_NE (regular, nullptr);
    EXPECT_EQ (regular->getName(), "Poppins");
    EXPECT_EQ (regular->getStyle(), "Regular");
    EXPECT_EQ (zelfin::getMediumTypeface()->getStyle(), "Medium");
    EXPECT_EQ (zelfin::getBoldTypeface()->getStyle(), "Bold");

    // Repeated calls must keep returning the same object; a fresh parse on any call would give a
    // different pointer.
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (zelfin::getRegularTypeface().get(), regular.get());
        EXPECT_EQ (zelfin::getMediumTypeface().get(), zelfin::getMediumTypeface().get());
        EXPECT_EQ (zelfin::getBoldTypeface().get(), zelfin::getBoldTypeface().get());
    }
}

TEST (Fonts, MakeFontPicksTheCutByWeight)
{
    // Each expected typeface is fetched when the case is checked. The capture-free lambdas convert
    // to plain function pointers, so they fit in the struct.
    struct Case { int weight; juce::Typeface* (*expected)(); const char* why; };
    const Case cases[] = {
        { 0, [] { return zelfin::getRegularTypeface().get(); }, "0 is Regular" },
        { -1, [] { return zelfin::getRegularTypeface().get(); }, "negative falls back to Regular" },
        { 1, [] { return zelfin::getMediumTypeface().get(); }, "1 is Medium" },
        { 2, [] { return zelfin::getBoldTypeface().get(); }, "2 is Bold" },
        { 5, [] { return zelfin::getBoldTypeface().get(); }, "anything above is Bold" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        const auto font = makeFont (10.0f, c.weight);
        EXPECT_EQ (font.getTypefacePtr().get(), c.expected());
        EXPECT_FLOAT_EQ (font.getHeight(), 10.0f);
    }
}

TEST (LookAndFeel, FontSizesFollowTheControlHeight)
{
    zelfin::ZelfinLookAndFeel lookAndFeel;

    struct Case { int height; float comboBox, textButton, label; };
    // The table fits these rules: combo box and button text are 0.42 of the control height,
    // clamped to 11..15 and 10..14; label text is 0.62 of the height, capped at 14. For example,
    // at 20 px, 8.4 rises to 11 and 10, and the label gets 12.4. At 40 px, 16.8 falls to 15 and
    // 14.
    const Case cases[] = {
        { 20, 11.0f, 10.0f, 12.4f },    // small controls hit the lower bounds
        { 28, 11.76f, 11.76f, 14.0f },
        { 32, 13.44f, 13.44f, 14.0f },
        { 40, 15.0f, 14.0f, 14.0f },    // large controls hit the upper bounds
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.height);
        // Only the combo box and label need a size, because their fonts are read from their
        // heights; the button's height is passed directly to getTextButtonFont.
        juce::ComboBox box;
        box.setSize (110, c.height);
        juce::TextButton button;
        juce::Label label;
        label.setSize (90, c.height);

        const auto boxFont = lookAndFeel.getComboBoxFont (box);
        EXPECT_FLOAT_EQ (boxFont.getHeight(), c.comboBox);
        EXPECT_EQ (boxFont.getTypefacePtr().get(), zelfin::getMediumTypeface().get());
        EXPECT_FLOAT_EQ (lookAndFeel.getTextButtonFont (button, c.height).getHeight(), c.textButton);
        EXPECT_FLOAT_EQ (lookAndFeel.getLabelFont (label).getHeight(), c.label);
    }

    // The popup menu font takes no control, so it is a fixed 14 px in the Regular cut.
    const auto menuFont = lookAndFeel.getPopupMenuFont();
    EXPECT_FLOAT_EQ (menuFont.getHeight(), 14.0f);
    EXPECT_EQ (menuFont.getTypefacePtr().get(), zelfin::getRegularTypeface().get());
}

TEST (LookAndFeel, ComboBoxTextSitsBetweenBorderAndChevron)
{
    zelfin::ZelfinLookAndFeel lookAndFeel;
    juce::ComboBox box;
    box.setSize (110, 28);
    juce::Label label;
    lookAndFeel.positionComboBoxText (box, label);
    // In a 110×28 box, the text runs from x 10 to 86, inset 1 px at top and bottom, which keeps it
    // clear of the chevron that starts at x 91. Its 11.76 height equals 0.42 × 28, the same value
    // the combo box font table gives.
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (10, 1, 76, 26));
    EXPECT_FLOAT_EQ (label.getFont().getHeight(), 11.76f);
}

TEST (LookAndFeel, TypefaceForUnspecifiedFontsIsRegularOrBold)
{
    zelfin::ZelfinLookAndFeel lookAndFeel;
    EXPECT_EQ (lookAndFeel.getTypefaceForFont (juce::FontOptions (12.0f)).get(), zelfin::getRegularTypeface().get());
    EXPECT_EQ (lookAndFeel.getTypefaceForFont (juce::FontOptions (12.0f, juce::Font::bold)).get(),
               zelfin::getBoldTypeface().get());
    // There is no italic cut, so italic requests fall back to Regular; only the bold flag switches
    // the cut.
    EXPECT_EQ (lookAndFeel.getTypefaceForFont (juce::FontOptions (12.0f, juce::Font::italic)).get(),
               zelfin::getRegularTypeface().get());
}

TEST (LookAndFeel, IsNeverMadeTheProcessDefault)
{
    // The default is checked both while the look and feel is alive and after it is destroyed, so
    // neither construction nor destruction may change it.
    auto& before = juce::LookAndFeel::getDefaultLookAndFeel();
    {
        zelfin::ZelfinLookAndFeel lookAndFeel;
        EXPECT_NE (&juce::LookAndFeel::getDefaultLookAndFeel(), &lookAndFeel);
    }
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &before);
}

namespace
{
// What the framework itself says about one unbounded line of text.
float frameworkLineWidth (const juce::String& text, const juce::Font& font)
{
    juce::GlyphArrangement line;
    // The line is laid out at the origin with no tracking; including whitespace in the bounding
    // box makes this the plain width that tracking is added to.
    line.addLineOfText (font, text, 0.0f, 0.0f);
    return line.getBoundingBox (0, -1, true).getWidth();
}

// Draws into an image and returns the horizontal extent of what was drawn.
juce::Range<int> inkedColumns (const juce::String& text, juce::Rectangle<float> area, const juce::Font& font,
                               float tracking, int justification)
{
    // The image is cleared to transparent, so any pixel with non-zero alpha was painted by
    // drawTrackedText.
    juce::Image image (juce::Image::ARGB, 300, 40, true);
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        zelfin::drawTrackedText (g, text, area, font, tracking, justification);
    }
    int first = -1, last = -1;
    // Columns are scanned left to right, stopping at the first inked pixel in each. first is set
    // once; last moves to every inked column.
    for (int x = 0; x < image.getWidth(); ++x)
    {
        for (int y = 0; y < image.getHeight(); ++y)
        {
            if (image.getPixelAt (x, y).getAlpha() > 0)
            {
                first = first < 0 ? x : first;
                last = x;
                break;
            }
        }
    }
    // The range is half-open, hence last + 1; no ink at all gives an empty range.
    return first < 0 ? juce::Range<int>() : juce::Range<int> (first, last + 1);
}
}

TEST (TrackedText, PlacesTheSpacedLineByJustification)
{
    const auto font = makeFont (12.0f, zelfin::mediumWeight);
    const juce::Rectangle<float> area { 20.0f, 10.0f, 200.0f, 16.0f };
    constexpr float tracking = 2.2f;

    struct Case { const char* text; int justification; float expectedX; const char* why; };
    const float w = frameworkLineWidth ("LATENCY", font);
    const float one = frameworkLineWidth ("A", font);
    // The area's centre x is 20 + 200 / 2 = 120. Seven letters have six gaps, so the tracked width
    // is w + 6 × 2.2. Right alignment ends that width at 20 + 200 = 220.
    const Case cases[] = {
        { "LATENCY", juce::Justification::centredLeft, 20.0f, "left starts at the area" },
        { "LATENCY", juce::Justification::centred, 120.0f - (w + 6.0f * tracking) * 0.5f, "six gaps, centred" },
        { "LATENCY", juce::Justification::centredRight, 220.0f - (w + 6.0f * tracking), "last box ends at the right" },
        { "A", juce::Justification::centred, 120.0f - one * 0.5f, "one character adds no spacing" },
        { "", juce::Justification::centred, 120.0f, "empty text has no width" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        const auto origin = zelfin::getTrackedTextOrigin (c.text, area, font, tracking, c.justification);
        EXPECT_NEAR (origin.x, c.expectedX, 1.0e-4f);
        // Always centred vertically, whatever the vertical bits say.
        EXPECT_FLOAT_EQ (origin.y, 18.0f + (font.getAscent() - font.getDescent()) * 0.5f);
    }
    // Top and bottom justification must give the same baseline, because the vertical justification
    // bits are ignored.
    EXPECT_FLOAT_EQ (zelfin::getTrackedTextOrigin ("A", area, font, tracking, juce::Justification::topLeft).y,
                     zelfin::getTrackedTextOrigin ("A", area, font, tracking, juce::Justification::bottomLeft).y);
}

TEST (TrackedText, TrackingWidensTheDrawnLineByOneGapPerNeighbour)
{
    const auto font = makeFont (14.0f, zelfin::mediumWeight);
    const juce::Rectangle<float> area { 10.0f, 0.0f, 280.0f, 40.0f };
    const auto tight = inkedColumns ("TUNER", area, font, 0.0f, juce::Justification::centredLeft);
    const auto spaced = inkedColumns ("TUNER", area, font, 5.0f, juce::Justification::centredLeft);
    EXPECT_EQ (spaced.getStart(), tight.getStart());
    // Five letters add four gaps of 5 px, so the line grows by 20 px. The 1 px tolerance absorbs
    // pixel rounding, and left alignment keeps the start fixed.
    EXPECT_NEAR (spaced.getLength() - tight.getLength(), 4 * 5, 1);

    EXPECT_TRUE (inkedColumns ("", area, font, 5.0f, juce::Justification::centred).isEmpty());
}
