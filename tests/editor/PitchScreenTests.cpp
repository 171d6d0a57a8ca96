/*
 * Exercises the pitch screen without a window, through its static helpers and a live instance.
 * getPlotArea and pitchToY give the geometry that buildTrace, the pixel probes and the dot check
 * all rely on. Each Screen owns a fresh processor and DisplayHistory that tests fill through
 * append. Tests then set the public framesPerSecond and centreNote fields and call updateCentre,
 * showsHint, render or repaintIfChanged. Any test whose pixels depend on the theme holds a
 * ThemeGuard, so the process-wide theme is restored whatever order the tests run in.
 */
#include "ThemeGuard.h"

#include "editor/PitchScreen.h"
#include "editor/Theme.h"
#include "processor/Scales.h"
#include "processor/ZelfinAudioProcessor.h"
#include "support/ComponentPictures.h"
#include "support/RepaintCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

// The pitch screen, drawn headless: its pure geometry and trace building as
// tables, the centre that follows the voice, the second lines and the hint by
// their pixels, and pictures of it in both themes (in ZELFIN_RENDER_DIR).

namespace
{
using zelfin::DisplayHistory;
using zelfin::PitchScreen;

// NaN and the infinity below are the broken values fed into history rows, the frame rate and the
// centre, to show each is treated as unvoiced or reset.
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();
// Every Screen is sized to this, and markedColumns derives the plot from the same numbers, so the
// two must stay in step.
constexpr int screenWidth = 828, screenHeight = 296;

// Argument order is detected, output, target, the same as DisplayHistory::append.
void append (DisplayHistory& h, float detected, float output, float target)
{
    h.append (detected, output, target);
}

// Writes each value into all three lanes, so whichever ring a test reads sees the same list.
void appendOutputs (DisplayHistory& h, const std::vector<float>& outputs)
{
    for (const float v : outputs)
        append (h, v, v, v);
}

// The screen at the panel's size, over its own history and a processor.
struct Screen
{
    // Sized before any render or centre update, since snapshot draws at the component's current
    // size.
    Screen() { screen.setSize (screenWidth, screenHeight); }

    juce::Image render() { return zelfin::test::snapshot (screen); }

    ZelfinAudioProcessor processor;
    // Declared before screen so the history exists when screen is built over a reference to it;
    // members are destroyed in reverse, so the screen goes first.
    std::unique_ptr<DisplayHistory> history = std::make_unique<DisplayHistory>();
    PitchScreen screen { processor, *history };
};

// Sub-paths and line segments of a path.
struct PathShape
{
    // One per startNewSubPath, so a lone point counts as a segment with no lines.
    int segments = 0;
    // One per lineTo, i.e. joins between consecutive drawn rows.
    int lines = 0;
};

PathShape shapeOf (const juce::Path& path)
{
    PathShape shape;
    for (juce::Path::Iterator it (path); it.next();)
    {
        if (it.elementType == juce::Path::Iterator::startNewSubPath)
            ++shape.segments;
        else if (it.elementType == juce::Path::Iterator::lineTo)
            ++shape.lines;
    }
    return shape;
}

// A singer's phrase: glides onto each note with vibrato, the output pulled
// onto the note, pauses between some notes.
void fillPhrase (DisplayHistory& h)
{
    // rows is how many history rows the note lasts; pauseAfter is how many unvoiced rows follow
    // it.
    struct Note { float note; int rows; int pauseAfter; };
    const Note phrase[] = { { 57, 260, 0 }, { 59, 200, 30 }, { 60, 300, 0 }, { 64, 240, 60 }, { 62, 280, 0 },
                            { 60, 200, 40 }, { 55, 200, 0 }, { 57, 300, 0 } };
    // The phrase's first note glides up from this pitch rather than starting on it.
    float previous = 55.0f;
    int row = 0;
    for (const auto& n : phrase)
    {
        for (int i = 0; i < n.rows; ++i, ++row)
        {
            // Offset from the previous note, decaying over 25 rows: from 57 to 59 it starts at -2
            // and is about -0.74 after 25 rows.
            const float approach = (previous - n.note) * std::exp (-static_cast<float> (i) / 25.0f);
            // A 0.3-semitone wobble of 5.5 cycles per 400 rows, phased on the overall row so it
            // runs on across notes and pauses.
            const float vibrato = 0.3f * std::sin (2.0f * juce::MathConstants<float>::pi * 5.5f * static_cast<float> (row) / 400.0f);
            // The singer stays 0.15 semitone sharp on top of glide and vibrato.
            const float detected = n.note + approach + vibrato + 0.15f;
            // The output keeps a fifth of the detected deviation plus a share of the glide that
            // dies out faster, over 10 rows.
            const float output = n.note + 0.2f * (detected - n.note) + 0.6f * approach * std::exp (-static_cast<float> (i) / 10.0f);
            append (h, detected, output, n.note);
        }
        previous = n.note;
        for (int i = 0; i < n.pauseAfter; ++i, ++row)
            append (h, -1.0f, -1.0f, -1.0f);
    }
}

// Columns inside the plot where a pixel row differs from the plot's left end:
// below the lowest label the only vertical marks are the second lines.
std::vector<int> markedColumns (const juce::Image& image, int y)
{
    const auto plot = PitchScreen::getPlotArea ({ 0.0f, 0.0f, (float) screenWidth, (float) screenHeight });
    // The reference is taken one column inside the left edge, so the plot's border column is never
    // compared.
    const auto reference = image.getPixelAt ((int) plot.getX() + 1, y);
    std::vector<int> columns;
    for (int x = (int) plot.getX() + 1; x < (int) plot.getRight(); ++x)
        if (image.getPixelAt (x, y) != reference)
            columns.push_back (x);
    return columns;
}
}

TEST (PitchScreenGeometry, AtThePanelsSize)
{
    // From 828 x 296 the plot is inset 50 left, 34 top, 14 right and 12 bottom.
    const auto plot = PitchScreen::getPlotArea ({ 0.0f, 0.0f, 828.0f, 296.0f });
    EXPECT_EQ (plot, juce::Rectangle<float> (50.0f, 34.0f, 764.0f, 250.0f));
    // The range 50 to 64 spreads 14 semitones over 250 px; 57 is 7 below the top, so y = 34 + 7 x
    // 250 / 14 = 159.
    EXPECT_FLOAT_EQ (PitchScreen::pitchToY (57.0f, plot, 50.0f, 64.0f), 159.0f) << "the centre note in the middle";
    EXPECT_FLOAT_EQ (PitchScreen::pitchToY (64.0f, plot, 50.0f, 64.0f), 34.0f) << "high at the top edge";
    EXPECT_FLOAT_EQ (PitchScreen::pitchToY (50.0f, plot, 50.0f, 64.0f), 284.0f) << "low at the bottom edge";
    // 70 is 6 semitones above the range, so y is about -73.1, outside the plot.
    EXPECT_FLOAT_EQ (PitchScreen::pitchToY (70.0f, plot, 50.0f, 64.0f), 34.0f - 6.0f * 250.0f / 14.0f) << "not clamped";

    // A 30 x 20 area is smaller than the insets, yet width and height come out as 0 rather than
    // negative.
    EXPECT_EQ (PitchScreen::getPlotArea ({ 0.0f, 0.0f, 30.0f, 20.0f }).getWidth(), 0.0f) << "trims stop at zero size";
    EXPECT_EQ (PitchScreen::getPlotArea ({ 0.0f, 0.0f, 30.0f, 20.0f }).getHeight(), 0.0f);
}

TEST (PitchScreenTrace, BreaksAtGapsAndJumps)
{
    struct Case { std::vector<float> values; int segments, lines; const char* why; };
    // The cases probe the inclusive 3-semitone join threshold and every kind of entry that breaks
    // the curve: 0, negative, NaN, infinite, above the MIDI range and no rows.
    const Case cases[] = {
        { { 60.0f, 63.0f }, 1, 1, "a jump of exactly 3 semitones joins" },
        { { 60.0f, 57.0f }, 1, 1, "so does 3 semitones down" },
        { { 60.0f, 63.1f }, 2, 0, "3.1 semitones starts a new segment" },
        { { 60.0f, 62.0f, 64.9f, 68.0f }, 2, 2, "glides join; the jump is measured from the previous row" },
        { { 60.0f, 0.0f, 60.0f }, 2, 0, "an entry of 0 breaks the curve" },
        { { 60.0f, -1.0f, 60.5f, 61.0f }, 2, 1, "so does -1" },
        { { 60.0f, notANumber, 60.0f }, 2, 0, "not a number is unvoiced" },
        { { 60.0f, inf, 60.0f, -inf }, 2, 0, "infinities are unvoiced" },
        { { 60.0f, 300.0f, 60.0f }, 2, 0, "notes beyond the MIDI range are unvoiced" },
        { {}, 0, 0, "an empty history draws nothing" },
    };
    const auto plot = PitchScreen::getPlotArea ({ 0.0f, 0.0f, 828.0f, 296.0f });
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        auto h = std::make_unique<DisplayHistory>();
        appendOutputs (*h, c.values);
        // A step of 764 / 1800 makes a full 1800-row history span the plot width.
        const auto path = PitchScreen::buildTrace (*h, h->outputRing, plot, 764.0f / 1800.0f, 50.0f, 64.0f);
        const auto shape = shapeOf (path);
        EXPECT_EQ (shape.segments, c.segments);
        EXPECT_EQ (shape.lines, c.lines);
    }
}

TEST (PitchScreenTrace, NewestAtTheRightEdgeAndAFullHistoryFillsThePlot)
{
    const auto plot = PitchScreen::getPlotArea ({ 0.0f, 0.0f, 828.0f, 296.0f });
    const float step = plot.getWidth() / 1800.0f;
    auto h = std::make_unique<DisplayHistory>();
    // 2000 rows overflow the ring; the assertion shows it caps at 1800.
    for (int i = 0; i < 2000; ++i)
        append (*h, 57.0f, 57.0f, 57.0f);
    ASSERT_EQ (h->count, 1800);

    const auto bounds = PitchScreen::buildTrace (*h, h->outputRing, plot, step, 50.0f, 64.0f).getBounds();
    // The newest row sits on the right edge and each older one a step left, so the 1800th row back
    // lands at right - 1799 steps = left + step.
    EXPECT_NEAR (bounds.getX(), plot.getX() + step, 1e-3);
    EXPECT_NEAR (bounds.getRight(), plot.getRight(), 1e-3);
    // A steady 57 maps to the plot's middle, 159, as in the geometry test.
    EXPECT_NEAR (bounds.getY(), 159.0f, 1e-3);
}

TEST (PitchScreenCentre, FollowsTheMedianVoicedOutputOfTheLastSecond)
{
    // Ten and eleven voiced rows straddle the minimum the centre needs before it moves.
    const std::vector<float> tenAt69 (10, 69.0f), elevenAt69 (11, 69.0f);
    std::vector<float> elevenThenASecondOfSilence (11, 69.0f);
    // At 400 rows a second the last 400 rows hold only ten of the voiced values, one short.
    elevenThenASecondOfSilence.insert (elevenThenASecondOfSilence.end(), 390, -1.0f);
    // Five broken entries plus ten good ones would reach eleven only if the broken ones counted.
    std::vector<float> brokenValues { notANumber, inf, -inf, 300.0f, 0.0f };
    brokenValues.insert (brokenValues.end(), 10, 69.0f);

    struct Case { std::vector<float> outputs; double framesPerSecond; float startCentre, expected; const char* why; };
    // Worked moves: from 57 to a median of 69 the gap 12 exceeds 5, so 57 + 0.35 x 12 = 61.2; from
    // 65 the gap 4 gives 65 + 0.08 x 4 = 65.32; from 126 towards 127 gives 126.08. A start of 500
    // clamps to 127.
    const Case cases[] = {
        { {}, 400.0, 57.0f, 57.0f, "an empty history leaves the centre" },
        { tenAt69, 400.0, 57.0f, 57.0f, "10 voiced values are not enough" },
        { elevenAt69, 400.0, 57.0f, 61.2f, "11 are: a gap of 12 moves 35 %" },
        { elevenAt69, 400.0, 61.2f, 61.2f + 7.8f * 0.35f, "a gap above 5 still moves 35 %" },
        { elevenAt69, 400.0, 65.0f, 65.32f, "a gap of 4 moves 8 %" },
        { elevenAt69, 400.0, 64.0f, 64.4f, "a gap of exactly 5 moves 8 %" },
        { { 60, 60, 60, 60, 60, 60, 70, 70, 70, 70, 70, 70 }, 400.0, 60.0f, 60.0f + 10.0f * 0.35f,
          "the median of an even count is the upper middle value" },
        { elevenThenASecondOfSilence, 400.0, 57.0f, 57.0f, "only the last second counts" },
        { elevenThenASecondOfSilence, 1e9, 57.0f, 61.2f, "a huge rate looks at the whole history" },
        { elevenAt69, 10.0, 57.0f, 57.0f, "at 10 rows a second the last second holds only 10" },
        { elevenAt69, notANumber, 57.0f, 61.2f, "a broken rate counts as 400 rows a second" },
        { elevenAt69, -400.0, 57.0f, 61.2f, "so does a negative one" },
        { brokenValues, 400.0, 57.0f, 57.0f, "broken notes are not voiced values" },
        { elevenAt69, 400.0, notANumber, 61.2f, "a broken centre starts again at 57" },
        { std::vector<float> (11, 127.0f), 400.0, 126.0f, 126.08f, "the top MIDI note still counts" },
        { {}, 400.0, 500.0f, 127.0f, "the centre stays within the MIDI range" },
        { {}, 400.0, -inf, 57.0f, "even from minus infinity" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        Screen s;
        appendOutputs (*s.history, c.outputs);
        // Both fields are set directly before the single updateCentre call.
        s.screen.framesPerSecond = c.framesPerSecond;
        s.screen.centreNote = c.startCentre;
        s.screen.updateCentre();
        EXPECT_NEAR (s.screen.centreNote, c.expected, 1e-4);
    }
}

TEST (PitchScreenCentre, ClosesOnASteadyVoice)
{
    Screen s;
    // 400 rows of 69; the starting gap of 12 assumes a new screen's centre of 57.
    appendOutputs (*s.history, std::vector<float> (400, 69.0f));
    float gap = 12.0f;
    for (int tick = 0; tick < 40; ++tick)
    {
        s.screen.updateCentre();
        const float newGap = 69.0f - s.screen.centreNote;
        // The gap shrinks by 0.65 while above 5, then by 0.92: 12, 7.8, 5.07, 3.2955, then 0.92
        // per tick.
        EXPECT_NEAR (newGap, gap * (gap > 5.0f ? 0.65f : 0.92f), 1e-3) << "tick " << tick;
        gap = newGap;
    }
}

TEST (PitchScreenPaint, SecondLinesMarkEachSecondBeforeTheNewestRow)
{
    // y 288 lies below the plot and the lowest label, above the clip's end.
    constexpr int belowPlot = 288;
    // The plot's right edge is x 814 and a second at 400 rows is 400 x 764 / 1800 = 169.8 px, so
    // the lines fall at 644.2, 474.4, 304.7 and 134.9, rounded.
    const std::vector<int> fourSeconds { 135, 305, 474, 644 };
    struct Case { double framesPerSecond; std::vector<int> columns; const char* why; };
    // At 900 rows a second one line fits, 382 px back at 432; rates of 1800 and up place no line
    // inside the history.
    const Case cases[] = {
        { 400.0, fourSeconds, "400 rows a second: 400, 800, 1200 and 1600 rows back" },
        { 900.0, { 432 }, "one second fits in the history" },
        { 1800.0, {}, "the whole history is one second" },
        { 1e12, {}, "a huge rate" },
        { 0.0, fourSeconds, "a rate of 0 would never end the loop: drawn as 400" },
        { -5.0, fourSeconds, "nor would a negative one" },
        { notANumber, fourSeconds, "not a number" },
        { inf, fourSeconds, "infinite" },
        { 1e-300, fourSeconds, "a rate too small to be an engine's" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        Screen s;
        s.screen.framesPerSecond = c.framesPerSecond;
        // Only columns that differ from the plot's left end are returned.
        EXPECT_EQ (markedColumns (s.render(), belowPlot), c.columns);
    }
}

TEST (PitchScreenPaint, TheHintShowsWithoutARecentVoice)
{
    // Four seconds at 400 rows a second is 1600 unvoiced rows.
    std::vector<float> voicedThenFourSecondsUnvoiced (100, 60.0f);
    voicedThenFourSecondsUnvoiced.insert (voicedThenFourSecondsUnvoiced.end(), 1600, -1.0f);
    std::vector<float> voicedThenAlmostFourSeconds (100, 60.0f);
    voicedThenAlmostFourSeconds.insert (voicedThenAlmostFourSeconds.end(), 1599, -1.0f);

    struct Case { std::vector<float> detected; double framesPerSecond; bool hint; const char* why; };
    const Case cases[] = {
        { {}, 400.0, true, "an empty history" },
        { { 60.0f }, 400.0, false, "one voiced row" },
        { voicedThenFourSecondsUnvoiced, 400.0, true, "four seconds without a voice, old curves still on screen" },
        { voicedThenAlmostFourSeconds, 400.0, false, "one row short of four seconds" },
        { voicedThenAlmostFourSeconds, 100.0, true, "at 100 rows a second four seconds are 400 rows" },
        { { notANumber, inf, 500.0f }, 400.0, true, "broken notes are no voice" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        Screen s;
        for (const float v : c.detected)
            append (*s.history, v, -1.0f, -1.0f);
        s.screen.framesPerSecond = c.framesPerSecond;
        EXPECT_EQ (s.screen.showsHint(), c.hint);
    }
}

TEST (PitchScreenPaint, HighlightsTheCurrentRowAndShowsTheDot)
{
    // Pinned to dark so the band's colour check below holds.
    const ThemeGuard dark (false);
    Screen s;
    // The empty render is the baseline the band's alpha is compared against.
    const auto empty = s.render();
    for (int i = 0; i < 50; ++i)
        append (*s.history, 61.8f, 62.1f, 62.0f);
    const auto voiced = s.render();

    // Row 62 at y 159 - 5 x 250 / 14 = 69.7; its band is violet, the others are not.
    const auto bandPixel = voiced.getPixelAt (300, 64);
    EXPECT_GT (bandPixel.getAlpha(), empty.getPixelAt (300, 64).getAlpha());
    EXPECT_GT (bandPixel.getRed(), bandPixel.getGreen()) << "violet, not cyan";

    // The dot's ink centre at the plot's right edge, on the output note.
    const int dotY = juce::roundToInt (PitchScreen::pitchToY (62.1f, PitchScreen::getPlotArea ({ 0, 0, 828, 296 }), 50.0f, 64.0f));
    // Column 813 is just inside the plot's right edge at 814, where the newest row sits.
    EXPECT_EQ (voiced.getPixelAt (813, dotY).getAlpha(), 255);
    EXPECT_GT (voiced.getPixelAt (813, dotY).getBrightness(), 0.9f);
}

TEST (PitchScreenPaint, BrokenContentDrawsAsNoPitch)
{
    Screen s;
    for (int i = 0; i < 1800; ++i)
    {
        // Six broken values cycled over a full history; 128.5 lies just above the MIDI range.
        const float broken[] = { notANumber, inf, -inf, 1e30f, -1e30f, 128.5f };
        const float v = broken[i % 6];
        append (*s.history, v, v, v);
    }
    // Broken centre and rate together: the centre resets to 57 and no row counts as voiced.
    s.screen.centreNote = notANumber;
    s.screen.framesPerSecond = notANumber;
    s.screen.updateCentre();
    EXPECT_EQ (s.screen.centreNote, 57.0f);
    EXPECT_TRUE (s.screen.showsHint());

    Screen clean;
    // A fresh screen with an empty history is the reference picture.
    EXPECT_TRUE (zelfin::test::samePixels (s.render(), clean.render())) << "a history of broken rows looks like an empty one";
}

TEST (PitchScreenPaint, RendersAPhraseInBothThemes)
{
    for (const bool light : { false, true })
    {
        const ThemeGuard theme (light);
        Screen s;
        // A major scale from note 0 enabled on the processor, so the picture shows a scale's
        // notes.
        s.processor.setNoteMask (zelfin::getScaleMask (0, zelfin::majorScaleIndex));
        fillPhrase (*s.history);
        // Thirty ticks pull the centre from 58.5 towards the median of the phrase's last second.
        s.screen.centreNote = 58.5f;
        for (int i = 0; i < 30; ++i)
            s.screen.updateCentre();

        // Over the accent card's body, as the panel draws it behind the screen.
        juce::Image picture (juce::Image::ARGB, screenWidth, 2 * screenHeight, true);
        juce::Graphics g (picture);
        // The card colour is mapped so the background follows the theme being drawn.
        g.setColour (zelfin::mapThemeColour (juce::Colour (0xff04060a)));
        g.fillAll();
        g.drawImageAt (s.render(), 0, 0);

        Screen hint;
        g.drawImageAt (hint.render(), 0, screenHeight);
        EXPECT_TRUE (zelfin::test::writeRender (picture, light ? "pitch_screen_light.png" : "pitch_screen_dark.png"));
    }
}

TEST (PitchScreenPaint, RepaintsOnlyWhenThePictureChanges)
{
    // A step below switches lightTheme directly; this guard puts the theme back when the test
    // ends.
    const ThemeGuard dark (false);
    Screen s;
    int repaints = 0;
    // Counts repaints into the local variable; removed at the end while both still exist.
    zelfin::test::RepaintCounter::install (s.screen, repaints);

    struct Step { std::function<void()> change; bool repaints; const char* why; };
    // Steps run in order and each depends on the state the one before left: an unvoiced row
    // changes nothing on a blank history, but once a voiced row is on screen the next unvoiced row
    // scrolls it.
    const Step steps[] = {
        { [] {}, true, "the first tick" },
        { [] {}, false, "nothing changed" },
        { [&] { append (*s.history, -1.0f, -1.0f, -1.0f); }, false, "unvoiced rows scroll through a blank history" },
        { [&] { append (*s.history, 60.0f, 60.1f, 60.0f); }, true, "a voiced row" },
        { [&] { append (*s.history, -1.0f, -1.0f, -1.0f); }, true, "now unvoiced rows move the curve" },
        { [&] { s.screen.centreNote = 58.0f; }, true, "the centre moved" },
        { [&] { s.screen.framesPerSecond = 393.75; }, true, "another rate moves the second lines" },
        { [&] { s.processor.setNoteEnabled (1, ! ((s.processor.getNoteMask() >> 1) & 1)); }, true, "a note toggled" },
        { [] { zelfin::lightTheme = true; }, true, "the theme switched" },
        { [] {}, false, "and nothing since" },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.why);
        // Reset per step so each expects exactly zero or one repaint.
        repaints = 0;
        step.change();
        s.screen.repaintIfChanged();
        EXPECT_EQ (repaints, step.repaints ? 1 : 0);
    }
    zelfin::test::RepaintCounter::remove (s.screen);
}
