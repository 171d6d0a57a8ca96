/*
 * Tests the key-change notice that the editor lays over its panel. announceKey plays the
 * processor's part by setting the key text and bumping the count, and each e.tick() is one timer
 * tick of the editor. From those ticks come where the notice sits for each window size, how many
 * ticks it stays up, and whether a repeated change restarts that time. Other tests check that a
 * click passes through it and which typefaces draw its text.
 */
#include "EditorTestSupport.h"

#include "editor/Fonts.h"

#include <gtest/gtest.h>

// The key notice: where it sits, how long it shows, that it never takes a
// click, and that its star and arrow find a typeface.

using zelfin::ZelKeyToast;

namespace
{
// Both the text and the count are set; the count still changes even when the same key text comes
// twice.
void announceKey (ZelfinAudioProcessor& p, const char* text)
{
    p.keyMessage = text;
    ++p.keyMessageCount;
}
}

TEST (KeyNotice, BoundsFollowTheWindowWidth)
{
    struct Case { int width; int height; juce::Rectangle<int> expected; };
    // The notice is centred across the window and its top sits about 16% down. For example, 944 -
    // 272 = 672 and 672 / 2 = 336, while 576 * 0.16 is about 92. At 708 wide the width stays 272
    // instead of shrinking with the window.
    const Case cases[] = {
        { 708,  432,  { 218, 69, 272, 32 } },
        { 944,  576,  { 336, 92, 272, 32 } },
        { 1180, 720,  { 420, 115, 340, 40 } },
        { 1888, 1152, { 672, 184, 544, 64 } },
    };

    EditorOnProcessor e;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        e.editor->setSize (c.width, c.height);
        EXPECT_EQ (e.editor->getKeyToast().getBounds(), c.expected);
    }
    // Called directly because the editor cannot be made this small. At 250 wide the notice shrinks
    // to 230, below the 272 it keeps at 708.
    EXPECT_EQ (ZelKeyToast::boundsForWindow (250, 150).getWidth(), 230) << "kept inside a narrow window";
}

TEST (KeyNotice, ShowsANewKeyFor96TicksButNotAnOldOne)
{
    EditorOnProcessor e;
    auto& toast = e.editor->getKeyToast();
    announceKey (e.processor, "E Minor");   // before the editor's first tick
    // The first tick takes the count it finds as already seen, so the earlier announcement never
    // shows.
    e.tick();
    EXPECT_FALSE (toast.isVisible());

    announceKey (e.processor, "A Major");
    e.tick();
    EXPECT_TRUE (toast.isVisible());
    EXPECT_TRUE (toast.getText().endsWith ("A Major"));
    EXPECT_TRUE (toast.getText().startsWith (juce::String::fromUTF8 ("\xe2\x9c\xa6  ZEL-KEY  \xe2\x86\x92  ")));
    // The tick that showed it plus 95 more makes 96 visible ticks.
    e.tick (95);
    EXPECT_TRUE (toast.isVisible()) << "96 ticks in all";
    e.tick();
    EXPECT_FALSE (toast.isVisible()) << "gone on the 97th";

    // A second change while showing restarts the whole time.
    announceKey (e.processor, "C Major");
    e.tick (30);
    announceKey (e.processor, "D Minor");
    // D Minor came 30 ticks into C Minor's time, yet it still gets all 96 ticks from its own
    // arrival.
    e.tick (96);
    EXPECT_TRUE (toast.isVisible());
    EXPECT_TRUE (toast.getText().endsWith ("D Minor"));
    e.tick();
    EXPECT_FALSE (toast.isVisible());
}

TEST (KeyNotice, FadesInAndOut)
{
    struct Case { float secondsLeft; float expected; };
    // The argument is the seconds still to show. Judging by these cases, from 3.2 to 3.0 the
    // factor rises linearly, so 3.1 gives 0.5. It holds 1 down to 0.5 s, then falls to 0, so 0.25
    // gives 0.5. Negative time clamps to 0.
    const Case cases[] = { { 3.2f, 0.0f }, { 3.1f, 0.5f }, { 3.0f, 1.0f }, { 1.0f, 1.0f }, { 0.25f, 0.5f }, { 0.0f, 0.0f }, { -0.01f, 0.0f } };
    for (const auto& c : cases)
        EXPECT_NEAR (ZelKeyToast::fadeFactor (c.secondsLeft), c.expected, 1e-5f) << c.secondsLeft;
}

TEST (KeyNotice, ClicksReachTheControlsUnderneath)
{
    EditorOnProcessor e;
    // This tick sets the baseline count, so the announcement after it is shown.
    e.tick();
    announceKey (e.processor, "A Major");
    e.tick();
    auto& toast = e.editor->getKeyToast();
    ASSERT_TRUE (toast.isVisible());

    // juce::Component::getComponentAt skips invisible components, so the editor must be visible
    // for the hit test.
    e.editor->setVisible (true);
    // The MIDI box lies under the middle of the notice at 1180 x 720.
    const auto point = toast.getBounds().getCentre().withY (toast.getY() + 8);
    auto* hit = e.editor->getComponentAt (point);
    ASSERT_NE (hit, nullptr);
    EXPECT_NE (hit, &toast);
    auto& box = e.content().midiModeChoice.box;
    EXPECT_TRUE (hit == &box || box.isParentOf (hit));
}

TEST (KeyNotice, StarAndArrowComeFromAFallbackTypefaceNotAnEmptyBox)
{
    const auto font = ZelKeyToast::getFont (16.0f);
    EXPECT_EQ (font.getTypefacePtr(), zelfin::getBoldTypeface());

    const auto text = juce::String::fromUTF8 ("\xe2\x9c\xa6  ZEL-KEY  \xe2\x86\x92  A");
    juce::AttributedString attributed;
    attributed.append (text, font, juce::Colours::white);
    juce::TextLayout layout;
    layout.createLayout (attributed, 1000.0f);
    ASSERT_EQ (layout.getNumLines(), 1);

    int fallbackGlyphs = 0, glyphs = 0;
    for (const auto* run : layout.getLine (0).runs)
        for (const auto& glyph : run->glyphs)
        {
            // Glyph code 0 is the font's .notdef box, which is what a missing character would
            // draw.
            EXPECT_NE (glyph.glyphCode, 0) << "no .notdef box";
            ++glyphs;
            if (run->font.getTypefacePtr() != zelfin::getBoldTypeface())
                ++fallbackGlyphs;
        }
    EXPECT_GE (glyphs, 9);
    // Only runs whose font differs from the bold typeface count as fallback, so exactly two glyphs
    // may come from another typeface.
    EXPECT_EQ (fallbackGlyphs, 2) << "the star and the arrow, and nothing else, fall back";
}

TEST (KeyNotice, RendersOverTheEditor)
{
    EditorOnProcessor e;
    e.tick();
    announceKey (e.processor, "A Minor");
    // Twelve ticks in, the notice is well inside its 96-tick span, so the picture shows it.
    e.tick (12);
    writePng (snapshotOf (*e.editor), "editor_key_notice.png");
}
