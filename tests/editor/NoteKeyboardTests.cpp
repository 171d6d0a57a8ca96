/*
 * Drives a NoteKeyboard bound to a real processor at the panel's 520×72 size, using hand-built
 * mouse events and pixels read back from snapshots. Hit testing is checked against key geometry,
 * and each press is checked to flip one note toggle as one logged edit. Hover and exit are checked
 * to repaint only as promised, and the pictures are checked to match in both themes and to show
 * held dots, the current-note glow and off labels. The fixture clears the note mask, so every test
 * starts with all notes off. Once RepaintCounter is installed the keyboard stops painting, so
 * tests remove it before reading pixels.
 */
#include "ThemeGuard.h"

#include "editor/NoteKeyboard.h"
#include "processor/ZelfinAudioProcessor.h"
#include "support/ComponentPictures.h"
#include "support/ParameterAccess.h"
#include "support/ParameterEventLog.h"
#include "support/RepaintCounter.h"

#include <gtest/gtest.h>

// The keyboard at the panel's size, driven by hand-made mouse events and
// painted into images without a display.

namespace
{
using zelfin::test::samePixels;
using zelfin::test::snapshot;

constexpr int keyboardWidth = 520, keyboardHeight = 72;
// Seven white keys share the full width.
constexpr float whiteWidth = (float) keyboardWidth / 7.0f;   // 74.29
constexpr juce::uint32 cyanArgb = 0xff24c9ff, violetArgb = 0xffb46bff;

// The event has the left button held and is at the same position and time for both the press and
// the event itself. The component is both the target and the originator, the click count is taken
// from the caller, and the event is marked as not dragged.
juce::MouseEvent mouseEventAt (juce::Component& c, juce::Point<float> position, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys::leftButtonModifier,
             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY, &c, &c, now, position, now, clicks, false };
}

struct NoteKeyboardTests : ::testing::Test
{
    ZelfinAudioProcessor processor;
    zelfin::NoteKeyboard keyboard { processor };
    int repaints = 0;

    NoteKeyboardTests()
    {
        keyboard.setSize (keyboardWidth, keyboardHeight);
        processor.setNoteMask (0);
    }

    // From here on every repaint is counted (and the keyboard no longer paints).
    void countRepaints() { zelfin::test::RepaintCounter::install (keyboard, repaints); }

    // Bit pitchClass of the processor's note mask.
    bool noteOn (int pitchClass) { return ((processor.getNoteMask() >> pitchClass) & 1) != 0; }
};

// Whether anything is drawn in the area beyond the key's vertical gradient:
// a pixel that differs from the area's left edge on the same row.
bool hasMarks (const juce::Image& image, juce::Rectangle<float> area)
{
    // Comparing each pixel with the left edge of its own row cancels the key's vertical gradient;
    // only a brightness change above 0.08 counts as a mark. The area is clipped to the image
    // first.
    constexpr float minimumContrast = 0.08f;
    const auto pixels = area.getSmallestIntegerContainer().getIntersection (image.getBounds());
    for (int y = pixels.getY(); y < pixels.getBottom(); ++y)
    {
        const float edge = image.getPixelAt (pixels.getX(), y).getPerceivedBrightness();
        for (int x = pixels.getX(); x < pixels.getRight(); ++x)
            if (std::abs (image.getPixelAt (x, y).getPerceivedBrightness() - edge) > minimumContrast)
                return true;
    }
    return false;
}
}

TEST_F (NoteKeyboardTests, HitTestTriesBlackKeysFirstAndGapsHitNothing)
{
    // Black keys cover the top 58% of the height; the cases on either side of 41.76 show that the
    // boundary separates black from white.
    const float blackBottom = 0.58f * keyboardHeight;   // 41.76
    struct Case { float x, y; int key; const char* why; };
    const Case cases[] = {
        { whiteWidth - 6.0f, 10.0f, 1, "upper part of C, under C#: the black key wins" },
        { whiteWidth - 6.0f, 50.0f, 0, "lower part of C" },
        { whiteWidth, 10.0f, 1, "the C/D border under C#" },
        { whiteWidth, 60.0f, -1, "the 4 px gap between C and D, below the black key" },
        { whiteWidth - 6.0f, blackBottom - 0.01f, 1, "just above the black key's bottom edge" },
        { whiteWidth - 6.0f, blackBottom + 0.01f, 0, "just below it: the white key" },
        { 3.0f * whiteWidth, 10.0f, -1, "E/F border: no black key there, only the gap" },
        { 4.0f * whiteWidth, 20.0f, 6, "F#, centred on the F/G border" },
        { 6.0f * whiteWidth, 20.0f, 10, "A#, the last black key" },
        { 6.5f * whiteWidth, 60.0f, 11, "B" },
        { 1.0f, 60.0f, -1, "the half gap before C" },
        { 2.0f, 60.0f, 0, "C's left edge belongs to C" },
        { keyboardWidth - 2.0f, 60.0f, -1, "B's right edge belongs to the gap" },
        { -1.0f, 10.0f, -1, "left of the keyboard" },
        { 100.0f, (float) keyboardHeight, -1, "the bottom edge is outside" },
        { 100.0f, -0.5f, -1, "above the keyboard" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        EXPECT_EQ (keyboard.keyAt ({ c.x, c.y }), c.key);
    }

    // -1 and 12 check that out-of-range pitch classes are never reported as black.
    for (int pc = -1; pc <= 12; ++pc)
    {
        SCOPED_TRACE (pc);
        const bool black = pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
        EXPECT_EQ (zelfin::NoteKeyboard::isBlackKey (pc), black);
        if (pc >= 0 && pc < 12)
        {
            EXPECT_EQ (keyboard.keyAt (keyboard.keyBounds (pc).getCentre()), pc) << "every key is hit at its centre";
        }
    }
}

TEST_F (NoteKeyboardTests, EachClickOnAKeyIsOneGestureThatFlipsItsToggle)
{
    countRepaints();
    processor.setNoteEnabled (4, true);
    ParameterEventLog log (processor);
    // Half way across the third white key, and below the black keys, is the middle of E.
    const juce::Point<float> onE { 2.5f * whiteWidth, 60.0f };
    const int e = indexOf (processor, "n4");

    keyboard.mouseDown (mouseEventAt (keyboard, onE));
    EXPECT_FALSE (noteOn (4));
    EXPECT_EQ (log.events, ParameterEventLog::editsOf ({ e }));
    // E was switched on first, so the first press must turn it off.
    EXPECT_EQ (repaints, 1) << "the key shows its new state at once";

    keyboard.mouseDown (mouseEventAt (keyboard, onE));
    EXPECT_TRUE (noteOn (4));
    EXPECT_EQ (log.events, ParameterEventLog::editsOf ({ e, e }));

    // A double click arrives as two presses: twice switched, back where it was.
    keyboard.mouseDown (mouseEventAt (keyboard, onE, 1));
    // A click count of 2 is ignored: the second press toggles again.
    keyboard.mouseDown (mouseEventAt (keyboard, onE, 2));
    EXPECT_TRUE (noteOn (4));
    EXPECT_EQ (log.events, ParameterEventLog::editsOf ({ e, e, e, e }));

    // Dragging and releasing are not clicks.
    keyboard.mouseDrag (mouseEventAt (keyboard, onE));
    keyboard.mouseUp (mouseEventAt (keyboard, onE));
    // Four presses produced twelve events, three per edit; dragging and releasing added none.
    EXPECT_EQ (log.events.size(), 12u);
    EXPECT_EQ (processor.getNoteMask(), 1u << 4) << "no other toggle moved";
}

TEST_F (NoteKeyboardTests, ClicksInTheGapsChangeNothingAndDoNotRepaint)
{
    countRepaints();
    processor.setNoteMask (0x0fff);
    ParameterEventLog log (processor);
    // The points are the C/D gap below the black key, the E/F border where no black key exists,
    // and the half gap before C.
    for (const auto p : { juce::Point<float> (whiteWidth, 60.0f), { 3.0f * whiteWidth, 10.0f }, { 1.0f, 30.0f } })
        keyboard.mouseDown (mouseEventAt (keyboard, p));

    EXPECT_TRUE (log.events.empty());
    EXPECT_EQ (processor.getNoteMask(), 0x0fff);
    EXPECT_EQ (repaints, 0);
}

TEST_F (NoteKeyboardTests, HoverRepaintsOncePerChangeOfKeyAndClearsOnExit)
{
    const auto outlineOfD = [this]
    {
        const auto r = keyboard.keyBounds (2);
        // The snapshot reads the left edge of D below the black keys, where its outline is drawn.
        // This only works while no RepaintCounter is installed.
        return snapshot (keyboard).getPixelAt ((int) r.getX(), 60);
    };
    const auto plainOutline = outlineOfD();

    countRepaints();
    struct Step { float x, y; int repaintsAfter; const char* why; };
    // The counter rises only when the hovered key changes, including the change to no key in a gap
    // and back.
    const Step steps[] = {
        { 1.5f * whiteWidth, 60.0f, 1, "onto D" },
        { 1.6f * whiteWidth, 50.0f, 1, "within D" },
        { 2.0f * whiteWidth, 10.0f, 2, "onto D#" },
        { whiteWidth, 60.0f, 3, "into the gap: no key" },
        { whiteWidth + 0.5f, 62.0f, 3, "still in the gap" },
        { 1.5f * whiteWidth, 60.0f, 4, "back onto D" },
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.why);
        keyboard.mouseMove (mouseEventAt (keyboard, { s.x, s.y }));
        EXPECT_EQ (repaints, s.repaintsAfter);
    }

    // The last move left D hovered, so once painting is restored its outline shows the hover
    // colour.
    zelfin::test::RepaintCounter::remove (keyboard);
    EXPECT_EQ (outlineOfD(), juce::Colour (cyanArgb)) << "the hovered key has the cyan outline";

    countRepaints();
    keyboard.mouseExit (mouseEventAt (keyboard, { -5.0f, 60.0f }));
    keyboard.mouseExit (mouseEventAt (keyboard, { -5.0f, 60.0f }));
    // Exit repaints even when nothing was hovered, so two exits cost two repaints.
    EXPECT_EQ (repaints, 2) << "every exit repaints";
    zelfin::test::RepaintCounter::remove (keyboard);
    EXPECT_EQ (outlineOfD(), plainOutline);
}

TEST_F (NoteKeyboardTests, LooksTheSameInBothThemes)
{
    // Bits 0, 2, 4, 5, 7, 9 and 11 are the C major notes. A and C# are held, E is current, and the
    // pointer hovers over A, the sixth white key.
    processor.setNoteMask (0b101010110101);
    processor.heldPitchClassMask = (1u << 9) | (1u << 1);
    keyboard.currentPitchClass = 4;
    keyboard.mouseMove (mouseEventAt (keyboard, { 5.5f * whiteWidth, 60.0f }));

    const auto paintIn = [this] (bool light)
    {
        const ThemeGuard theme (light);
        return snapshot (keyboard);
    };
    const auto dark = paintIn (false);
    EXPECT_TRUE (samePixels (dark, paintIn (true)));
    // The opaque pixel rules out two empty images matching trivially.
    EXPECT_EQ (dark.getPixelAt (keyboardWidth / 2, 60).getAlpha(), 255) << "the keys were drawn";
}

TEST_F (NoteKeyboardTests, HeldNotesShowADotWhateverTheToggle)
{
    const auto dotOfA = [this]
    {
        const auto r = keyboard.keyBounds (9);
        // Samples the centre of A, 12 px below its top, where the held dot is drawn.
        return snapshot (keyboard).getPixelAt ((int) r.getCentreX(), (int) r.getY() + 12);
    };

    for (const bool on : { false, true })
    {
        SCOPED_TRACE (on ? "A on" : "A off");
        processor.setNoteEnabled (9, on);
        processor.heldPitchClassMask = 0;
        EXPECT_NE (dotOfA(), juce::Colour (cyanArgb));
        processor.heldPitchClassMask = 1u << 9;
        EXPECT_EQ (dotOfA(), juce::Colour (cyanArgb));
    }
}

TEST_F (NoteKeyboardTests, CurrentNoteGlowsAndWinsTheOutline)
{
    const auto c = keyboard.keyBounds (1);
    // x 0 lies in the half gap before C, where no key is drawn.
    const juce::Point<int> glowSpot { 0, 60 };   // left of C: only the glow of C reaches it
    const juce::Point<int> outlineSpot { (int) c.getX(), 20 };   // the left edge of C#

    struct Case { int current; bool glowOnC; bool violetOutlineOnCSharp; const char* why; };
    const Case cases[] = {
        { -1, false, false, "no current note" },
        { 0, true, false, "C is current" },
        { 1, false, true, "C# is current, off and hovered: violet beats cyan" },
        { 12, false, false, "out of range: nothing" },
    };
    // C# stays hovered throughout, so its cyan outline is what the current-note violet has to
    // beat.
    keyboard.mouseMove (mouseEventAt (keyboard, c.getCentre()));
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.why);
        keyboard.currentPitchClass = k.current;
        const auto image = snapshot (keyboard);
        const auto glow = image.getPixelAt (glowSpot.x, glowSpot.y);
        if (k.glowOnC)
        {
            // 0.35 × 255 = 89.25, which rounds to 89.
            EXPECT_EQ (glow.getAlpha(), 89) << "violet at alpha 0.35";
            EXPECT_LT (std::abs (glow.getHue() - juce::Colour (violetArgb).getHue()), 0.01f);
        }
        else
            EXPECT_EQ (glow.getAlpha(), 0);
        // With pitch class 12 out of range, nothing is outlined in violet and nothing glows.
        EXPECT_EQ (image.getPixelAt (outlineSpot.x, outlineSpot.y) == juce::Colour (violetArgb), k.violetOutlineOnCSharp);
    }
}

TEST_F (NoteKeyboardTests, OnlyKeysThatAreOffSayOff)
{
    for (const uint16_t mask : { uint16_t (0), uint16_t (0x0fff) })
    {
        processor.setNoteMask (mask);
        const auto image = snapshot (keyboard);
        for (int pc = 0; pc < 12; ++pc)
        {
            SCOPED_TRACE (juce::String (pc) + (mask != 0 ? " on" : " off"));
            const auto r = keyboard.keyBounds (pc);
            // The middle of the label's line: clear of the black keys over a white one.
            const auto label = juce::Rectangle<float> (24.0f, 14.0f).withCentre ({ r.getCentreX(), r.getBottom() - 35.0f })
                                   .getIntersection (r.reduced (3.0f));
            // Marks are expected in every key's label area when all notes are off, and in none
            // when all are on.
            EXPECT_EQ (hasMarks (image, label), mask == 0);
        }
    }
}

TEST_F (NoteKeyboardTests, RendersPicturesInBothThemes)
{
    struct Picture { uint16_t mask; uint16_t held; int current; float hoverX; const char* name; };
    const Picture pictures[] = {
        { 0b101010110101, 0, -1, -1.0f, "c_major" },
        { 0b101010110101, (1u << 9) | (1u << 4), 9, 1.5f * whiteWidth, "current_a_held_a_e_hover_d" },
        { 0, 1u << 9, 1, -1.0f, "all_off_current_c_sharp_held_a" },
        { 0x0fff, 0, 6, -1.0f, "all_on_current_f_sharp" },
    };
    constexpr int scale = 2;
    for (const bool light : { false, true })
    {
        const ThemeGuard theme (light);
        // At 2× scale, each picture gets a 100 px row and a 20 px margin on each side.
        juce::Image sheet (juce::Image::RGB, (keyboardWidth + 40) * scale, (int) std::size (pictures) * 100 * scale, true);
        juce::Graphics g (sheet);
        g.addTransform (juce::AffineTransform::scale ((float) scale));
        // The background goes through mapThemeColour so it follows the theme under test.
        g.fillAll (zelfin::mapThemeColour (juce::Colour (0xff0d131d)));
        int y = 14;
        for (const auto& p : pictures)
        {
            processor.setNoteMask (p.mask);
            processor.heldPitchClassMask = p.held;
            keyboard.currentPitchClass = p.current;
            // Exiting first clears any hover left over from the previous picture before the
            // optional new one.
            keyboard.mouseExit (mouseEventAt (keyboard, {}));
            if (p.hoverX >= 0.0f)
                keyboard.mouseMove (mouseEventAt (keyboard, { p.hoverX, 60.0f }));
            // The saved state restores the origin after each row, so each setOrigin call is
            // relative to the scaled sheet.
            const juce::Graphics::ScopedSaveState state (g);
            g.setOrigin (20, y);
            keyboard.paintEntireComponent (g, false);
            y += 100;
        }
        // writeRender must report success for the sheet to count as written.
        EXPECT_TRUE (zelfin::test::writeRender (sheet, light ? "keyboard_light.png" : "keyboard_dark.png"));
    }
}
