/*
 * Checks the note readout in two layers. First come the pure helpers it draws with: cents text,
 * note and correction texts, needle colour, level-bar fraction and photo crop, each driven through
 * a table of cases. Then a NoteReadout built on a ZelfinAudioProcessor is painted off screen with
 * snapshot and probed at fixed pixels. The fixture hands the readout a photo callback that counts
 * its calls, so tests can check when photos are fetched. Notes reach the readout through setNotes,
 * while level, held MIDI notes and transpose are set on the processor before the next setNotes or
 * paint reads them.
 */
#include "EditorTestSupport.h"
#include "ThemeGuard.h"

#include "editor/NoteReadout.h"
#include "editor/Theme.h"
#include "processor/ZelfinAudioProcessor.h"
#include "support/ComponentPictures.h"
#include "support/ParameterAccess.h"
#include "support/RepaintCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// The readout's values as pure functions, then the component at the panel's
// size painted into images without a display.

namespace
{
using zelfin::test::samePixels;
using zelfin::test::snapshot;

// Values that are no real pitch or level, used to check that the helpers treat them as no note, or
// clamp them.
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

// The size the panel gives the readout; the fixture sets it, and every fixed pixel position below
// holds only at this size.
constexpr int readoutWidth = 292, readoutHeight = 398;
// Where the meter and the level bar sit at that size.
constexpr float meterLeft = 18.0f, meterWidth = 256.0f, meterCentreY = 327.0f;
// The needle's x for c cents is meterLeft + (c + 50) / 100 * meterWidth, so -50 c lands at 18 and
// +50 c at 274.
constexpr float barLeft = 70.0f, barWidth = 204.0f, barCentreY = 373.0f;
}

// Halves go to the even integer, so 0.5 and 2.5 round down and 1.5 rounds up; a result of zero
// carries no sign, even when the input was negative.
TEST (NoteReadoutValues, FormatCentsRoundsHalvesToEven)
{
    struct Case { float cents; const char* text; const char* why; };
    const Case cases[] = {
        { 12.4f, "+12 c", "positive: a plus sign" },
        { -3.6f, "-4 c", "negative: its own minus" },
        { 0.3f, "0 c", "zero has no sign" },
        { -0.4f, "0 c", "rounds to zero: no minus either" },
        { 0.5f, "0 c", "half to even: down" },
        { 1.5f, "+2 c", "half to even: up" },
        { 2.5f, "+2 c", "half to even: down" },
        { -2.5f, "-2 c", "half to even below zero" },
        { 1200.0f, "+1200 c", "an octave" },
    };
    for (const auto& c : cases)
    {
        // Tags any failure with the case's reason, since a failing loop iteration would not
        // otherwise say which row failed.
        SCOPED_TRACE (c.why);
        EXPECT_EQ (zelfin::formatCents (c.cents), juce::String (c.text));
    }
}

TEST (NoteReadoutValues, TextsAndNeedleLeaveTheTranspositionOut)
{
    struct Case
    {
        float detected, output, target;
        bool voiced;
        float transpose;
        const char* note;
        const char* input;
        const char* correction;
        float needleCents;
        const char* why;
    };
    // Unvoiced input, a non-finite value, a target of 0, the -1 row, or a note past the MIDI range
    // in either direction each give '--' and an empty correction; 127 still shows, as G9.
    const Case cases[] = {
        { 59.3f, 60.4f, 60.4f, true, 0.0f, "C4", "INPUT  B3", "CORRECTION  +110 c", 0.0f, "plain correction" },
        { 59.3f, 62.4f, 62.4f, true, 2.0f, "D4", "INPUT  B3", "CORRECTION  +110 c", 0.0f, "two steps up are asked for, not corrected" },
        { 59.3f, 57.4f, 57.4f, true, -2.0f, "A3", "INPUT  B3", "CORRECTION  +10 c", 0.0f, "two steps down" },
        { 57.2f, 57.25f, 57.2f, true, 0.4f, "A3", "INPUT  A3", "CORRECTION  +5 c", 5.0f, "a raw transpose below a half counts as none" },
        { 57.0f, 60.0f, 60.0f, true, 2.5f, "C4", "INPUT  A3", "CORRECTION  0 c", 0.0f, "halves away from zero: 2.5 is 3 steps" },
        { 60.0f, 60.9f, 60.0f, true, 0.0f, "C4", "INPUT  C4", "CORRECTION  +90 c", 50.0f, "the needle stops at the right end" },
        { 62.0f, 58.0f, 60.0f, true, 0.0f, "C4", "INPUT  D4", "CORRECTION  -400 c", -50.0f, "and at the left end" },
        { 59.3f, 60.4f, 60.4f, false, 0.0f, "--", "INPUT  --", "", 0.0f, "unvoiced" },
        { 59.3f, 60.4f, 0.0f, true, 0.0f, "--", "INPUT  --", "", 0.0f, "a target of 0 is no note" },
        { -1.0f, -1.0f, -1.0f, true, 0.0f, "--", "INPUT  --", "", 0.0f, "the no-note row" },
        { notANumber, 60.0f, 60.0f, true, 0.0f, "--", "INPUT  --", "", 0.0f, "a detected NaN" },
        { 60.0f, infinity, 60.0f, true, 0.0f, "--", "INPUT  --", "", 0.0f, "an infinite output" },
        { 60.0f, 60.0f, notANumber, true, 0.0f, "--", "INPUT  --", "", 0.0f, "a target NaN" },
        { 60.0f, 60.0f, 1.0e9f, true, 0.0f, "--", "INPUT  --", "", 0.0f, "a target far above MIDI" },
        { 60.0f, 60.0f, 127.6f, true, 0.0f, "--", "INPUT  --", "", 0.0f, "a target above note 127" },
        { -3.0e9f, 60.0f, 60.0f, true, 0.0f, "--", "INPUT  --", "", 0.0f, "a detected note far below MIDI" },
        { 127.0f, 127.0f, 127.0f, true, 0.0f, "G9", "INPUT  G9", "CORRECTION  0 c", 0.0f, "the top MIDI note" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        const auto texts = zelfin::describeNotes (c.detected, c.output, c.target, c.voiced, c.transpose);
        EXPECT_EQ (texts.note, juce::String (c.note));
        EXPECT_EQ (texts.input, juce::String (c.input));
        EXPECT_EQ (texts.correction, juce::String (c.correction));
        // hasNote is expected true exactly when the note text is not '--'.
        EXPECT_EQ (texts.hasNote, juce::String (c.note) != "--");
        // The tolerance absorbs float rounding, since 57.25 - 57.2 is not exactly 0.05 in float.
        EXPECT_NEAR (texts.needleCents, c.needleCents, 0.01f);
    }
}

// The bound is strict: 7.99 c either side counts as in tune, while 8 c sharp or flat does not.
TEST (NoteReadoutValues, NeedleTurnsVioletFromEightCentsOff)
{
    struct Case { float cents; bool inTune; const char* why; };
    const Case cases[] = {
        { 0.0f, true, "on the note" },
        { 5.0f, true, "5 cents sharp" },
        { 7.99f, true, "just inside" },
        { 8.0f, false, "8 cents sharp" },
        { -8.0f, false, "8 cents flat" },
        { -7.99f, true, "just inside, flat" },
        { 50.0f, false, "at the end" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        EXPECT_EQ (zelfin::isNeedleInTune (c.cents), c.inTune);
    }
}

// The cases map a level to (20 log10(level) + 60) / 60, held to 0..1. So 0.1 is -20 dB and gives
// (-20 + 60) / 60 = 2/3. Zero, negative and NaN levels give 0, and infinity gives 1.
TEST (NoteReadoutValues, LevelBarFillsFromMinus60ToZeroDecibels)
{
    struct Case { float level; float fraction; const char* why; };
    const Case cases[] = {
        { 1.0f, 1.0f, "0 dB: full" },
        { 0.1f, 2.0f / 3.0f, "-20 dB: two thirds" },
        { 0.001f, 0.0f, "-60 dB: empty" },
        { 0.0001f, 0.0f, "below the floor" },
        { 0.0f, 0.0f, "silence" },
        { -0.5f, 0.0f, "a negative level" },
        { 4.0f, 1.0f, "above full scale stays full" },
        { notANumber, 0.0f, "NaN shows nothing" },
        { infinity, 1.0f, "infinity is full, not beyond" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        EXPECT_NEAR (zelfin::levelBarFraction (c.level), c.fraction, 1.0e-4f);
    }
}

// The crop takes the band's aspect. A square 760 photo in the 292 by 238 band keeps full width and
// 760 * 238 / 292 ≈ 619 rows, starting a tenth (76) down. With fewer than 76 rows spare, it slides
// up to end at the bottom. A photo too short for full width keeps full height and is centred
// sideways: 1200 by 400 gives 491 columns from x 354.
TEST (NoteReadoutValues, PhotoCropKeepsTheAspectAndStaysInsideThePhoto)
{
    struct Case { int w, h; float bandW, bandH; juce::Rectangle<int> source; const char* why; };
    // Any zero or NaN size yields an empty rectangle instead of a crop.
    const Case cases[] = {
        { 760, 760, 292.0f, 238.0f, { 0, 76, 760, 619 }, "the embedded photos in the panel's band" },
        { 400, 2000, 292.0f, 238.0f, { 0, 200, 400, 326 }, "a tall photo: a tenth down" },
        { 760, 640, 292.0f, 238.0f, { 0, 21, 760, 619 }, "too little below a tenth: the crop moves up" },
        { 760, 620, 292.0f, 238.0f, { 0, 1, 760, 619 }, "just tall enough for the full width" },
        { 760, 619, 292.0f, 238.0f, { 0, 0, 759, 619 }, "a hair too wide: full height, one column less" },
        { 1200, 400, 292.0f, 238.0f, { 354, 0, 491, 400 }, "wider than tall: the middle, full height" },
        { 760, 100, 292.0f, 238.0f, { 318, 0, 123, 100 }, "a strip" },
        { 1, 1, 292.0f, 238.0f, { 0, 0, 1, 1 }, "one pixel" },
        { 0, 760, 292.0f, 238.0f, {}, "a photo without width" },
        { 760, 760, 0.0f, 238.0f, {}, "a band without width" },
        { 760, 760, 292.0f, 0.0f, {}, "a band without height" },
        { 760, 760, notANumber, 238.0f, {}, "a band of no size at all" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        const auto source = zelfin::photoSourceArea (c.w, c.h, c.bandW, c.bandH);
        EXPECT_EQ (source, c.source);
        // A crop that is not empty must lie inside the photo's own bounds.
        EXPECT_TRUE (source.isEmpty() || juce::Rectangle<int> (c.w, c.h).contains (source));
    }
}

namespace
{
// An opaque image in a single colour, so a pixel probe can tell which photo was drawn.
juce::Image solidImage (int w, int h, juce::Colour colour)
{
    juce::Image image (juce::Image::RGB, w, h, true);
    image.clear (image.getBounds(), colour);
    return image;
}

// Each test gets its own processor and readout. The readout's photo callback counts its calls in
// photoRequests and forwards to photos, which a test may replace before the first paint.
struct NoteReadoutTests : ::testing::Test
{
    ZelfinAudioProcessor processor;
    int photoRequests = 0;
    // Red for the dark theme, green for the light one, unless a test says otherwise.
    std::function<juce::Image (bool)> photos = [] (bool light)
    {
        return solidImage (760, 760, light ? juce::Colours::green : juce::Colours::red);
    };
    // Declared after processor, photoRequests and photos, so all three exist before the readout is
    // built around them.
    zelfin::NoteReadout readout { processor, [this] (bool light)
                                  {
                                      ++photoRequests;
                                      return photos (light);
                                  } };

    // Gives the readout the panel's size, so the fixed coordinates above apply.
    NoteReadoutTests() { readout.setSize (readoutWidth, readoutHeight); }

    // Paints a fresh snapshot on every call and reads one pixel, truncating the coordinates to
    // integers.
    juce::Colour pixel (float x, float y) { return snapshot (readout).getPixelAt ((int) x, (int) y); }
};
}

// The callback returns an empty juce::Image, which counts as a failed decode. Both themes' photos
// are requested at the first paint, and three more paints must not ask again. With no photo, the
// band stays transparent.
TEST_F (NoteReadoutTests, APhotoThatFailsToDecodeIsNotAskedForAgain)
{
    photos = [] (bool) { return juce::Image(); };
    const auto first = snapshot (readout);
    EXPECT_EQ (photoRequests, 2) << "both photos at the first paint";
    for (int i = 0; i < 3; ++i)
        snapshot (readout);
    EXPECT_EQ (photoRequests, 2);
    EXPECT_EQ (first.getPixelAt (146, 60).getAlpha(), 0) << "no photo: the panel's card shows through";
}

// Each pass runs under a ThemeGuard for that theme. (146, 80) lies in the photo band, (0, 0)
// outside the rounded corner, and (8, 250) below the band's 238 rows. Across both themes the
// photos are fetched only twice.
TEST_F (NoteReadoutTests, ThePhotoFollowsTheThemeAndItsRoundedShape)
{
    for (const bool light : { false, true })
    {
        SCOPED_TRACE (light ? "light" : "dark");
        const ThemeGuard theme (light);
        const auto image = snapshot (readout);
        EXPECT_EQ (image.getPixelAt (146, 80), light ? juce::Colours::green : juce::Colours::red) << "below the top shade, above the fade";
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << "outside the rounded corner";
        EXPECT_EQ (image.getPixelAt (8, 250).getAlpha(), 0) << "below the photo band";
    }
    EXPECT_EQ (photoRequests, 2) << "fetched once, both at the first paint";
}

// paintAt renders into an image scaled by the given factor, so the band is checked both after a
// resize and at a scale other than one. At 1.6 the 400-wide readout is ceil(400 * 1.6) = 640
// pixels wide, and y 420 lies past 238 * 1.6 = 380.8. A photo count still at 2 shows the kept
// photos are reused.
TEST_F (NoteReadoutTests, TheKeptPhotoBandFollowsSizeAndScale)
{
    const auto paintAt = [this] (float scale)
    {
        juce::Image image (juce::Image::ARGB, (int) std::ceil ((float) readout.getWidth() * scale),
                           (int) std::ceil ((float) readout.getHeight() * scale), true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        readout.paintEntireComponent (g, false);
        return image;
    };

    const auto small = paintAt (1.0f);
    readout.setSize (400, readoutHeight);
    const auto wide = paintAt (1.0f);
    EXPECT_EQ (small.getPixelAt (288, 80), juce::Colours::red);
    EXPECT_EQ (wide.getPixelAt (390, 80), juce::Colours::red) << "the band is drawn again at the new width";
    EXPECT_EQ (wide.getPixelAt (399, 0).getAlpha(), 0) << "with the corner of the new width";

    const auto large = paintAt (1.6f);
    EXPECT_EQ (large.getWidth(), 640);
    EXPECT_EQ (large.getPixelAt (630, 128), juce::Colours::red);
    EXPECT_EQ (large.getPixelAt (639, 0).getAlpha(), 0);
    EXPECT_EQ (large.getPixelAt (320, 420).getAlpha(), 0) << "the band ends at 238 design pixels";
    EXPECT_EQ (photoRequests, 2);
}

// A 1200 by 300 photo is wider than the band's aspect. Probes at the left, middle and right of row
// 80 must all hit it, so the crop covers the full band width.
TEST_F (NoteReadoutTests, AWidePhotoFillsTheBand)
{
    photos = [] (bool) { return solidImage (1200, 300, juce::Colours::blue); };
    const auto image = snapshot (readout);
    for (const float x : { 3.0f, 146.0f, 288.0f })
        EXPECT_EQ (image.getPixelAt ((int) x, 80), juce::Colours::blue);
}

// For each theme the target is 60, so the expected cents are (output - 60) * 100 held to ±50. For
// example, 58.0 gives -200, drawn at -50, at x = 18. The colour follows isNeedleInTune's 8-cent
// rule.
TEST_F (NoteReadoutTests, NeedleStandsAtItsLimitedPlaceInItsColour)
{
    struct Case { float output; float cents; bool inTune; const char* why; };
    const Case cases[] = {
        { 60.05f, 5.0f, true, "5 cents sharp: cyan" },
        { 59.9f, -10.0f, false, "10 cents flat: violet" },
        { 58.0f, -50.0f, false, "2 semitones flat: at the left end" },
        { 60.9f, 50.0f, false, "0.9 semitone sharp: at the right end" },
    };
    for (const bool light : { false, true })
    {
        const ThemeGuard theme (light);
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.why) + (light ? ", light" : ", dark"));
            readout.setNotes (60.0f, c.output, 60.0f, true);
            const float x = meterLeft + (c.cents + 50.0f) / 100.0f * meterWidth;
            const auto expected = c.inTune ? zelfin::getAccentCyan() : zelfin::getAccentViolet();
            // Half a pixel left of the needle's centre, well inside its 4 px.
            EXPECT_EQ (pixel (x - 0.5f, meterCentreY), expected);
        }
    }
}

TEST_F (NoteReadoutTests, NoNeedleWithoutAVoicedPlayableNote)
{
    readout.setNotes (-1.0f, -1.0f, -1.0f, false);
    const auto silent = snapshot (readout);
    const float needleX = meterLeft + 0.55f * meterWidth;
    EXPECT_NE (silent.getPixelAt ((int) needleX, (int) meterCentreY), zelfin::getAccentCyan());

    struct Case { float detected, output, target; bool voiced; const char* why; };
    const Case cases[] = {
        { 60.0f, 60.05f, 60.0f, false, "unvoiced" },
        { notANumber, 60.05f, 60.0f, true, "detected NaN" },
        { 60.0f, notANumber, 60.0f, true, "output NaN" },
        { 60.0f, 60.05f, infinity, true, "target infinite" },
        { 60.0f, 60.05f, -infinity, true, "target minus infinity" },
        { 60.0f, 1.0e30f, 60.0f, true, "output far out" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        readout.setNotes (c.detected, c.output, c.target, c.voiced);
        EXPECT_TRUE (samePixels (snapshot (readout), silent)) << "drawn as no note";
    }
}

// The readout reads inputLevel and heldPitchClassMask from the processor when it paints, so every
// assignment is followed by a fresh probe. At level 0.1 the fill ends at 2/3 of the bar, so 0.6 is
// filled and 0.72 is not. Any set bit in the mask lights the MIDI pill's dot violet.
TEST_F (NoteReadoutTests, LevelBarAndMidiPillFollowTheProcessor)
{
    const auto barAt = [this] (float fraction) { return pixel (barLeft + fraction * barWidth, barCentreY); };
    const auto well = zelfin::mapThemeColour (juce::Colour (0xff0b1119));

    processor.inputLevel = 0.0f;
    EXPECT_EQ (barAt (0.02f), well);
    processor.inputLevel = 0.1f;
    EXPECT_NE (barAt (0.6f), well) << "-20 dB fills two thirds";
    EXPECT_EQ (barAt (0.72f), well);
    processor.inputLevel = 1.0f;
    EXPECT_NE (barAt (0.97f), well);

    // The dot's centre works out to (221, 21) at the readout's width of 292.
    const juce::Point<float> pillDot { readoutWidth - 18.0f - 64.0f + 11.0f, 21.0f };
    processor.heldPitchClassMask = 0;
    EXPECT_EQ (pixel (pillDot.x, pillDot.y), zelfin::mapThemeColour (juce::Colour (0xff3c4a5e)));
    processor.heldPitchClassMask = 1u << 7;
    EXPECT_EQ (pixel (pillDot.x, pillDot.y), zelfin::getAccentViolet());
}

// Each step sets processor state, theme and transpose, then calls setNotes with a RepaintCounter
// installed, expecting one repaint only when something visible changed. A level of 0.0005 is still
// below the -60 dB floor, so the bar stays empty. Moving the held note from bit 3 to bit 5 keeps
// the pill lit.
TEST_F (NoteReadoutTests, RepaintsOnlyWhenWhatItShowsChanges)
{
    using zelfin::test::RepaintCounter;
    struct Step
    {
        float detected, output, target;
        bool voiced;
        float level;
        uint16_t held;
        float transpose;
        bool light;
        bool repaints;
        const char* why;
    };
    const Step steps[] = {
        { -1.0f, -1.0f, -1.0f, false, 0.0f, 0, 0.0f, false, false, "idle, as painted" },
        { -1.0f, -1.0f, -1.0f, false, 0.0005f, 0, 0.0f, false, false, "a level below the bar's floor" },
        { -1.0f, -1.0f, -1.0f, false, 0.5f, 0, 0.0f, false, true, "the level rises" },
        { -1.0f, -1.0f, -1.0f, false, 0.5f, 1u << 3, 0.0f, false, true, "a MIDI note is held" },
        { -1.0f, -1.0f, -1.0f, false, 0.5f, 1u << 5, 0.0f, false, false, "another one: the pill stays lit" },
        { 59.3f, 60.4f, 60.4f, true, 0.5f, 1u << 5, 0.0f, false, true, "a voiced row" },
        { 59.3f, 60.4f, 60.4f, true, 0.5f, 1u << 5, 0.0f, false, false, "the same row again" },
        { 59.3f, 60.4f, 60.4f, true, 0.5f, 1u << 5, 1.0f, false, true, "transpose changes the correction text" },
        { 59.3f, 60.41f, 60.4f, true, 0.5f, 1u << 5, 1.0f, false, true, "the needle moves by a cent" },
        { 59.3f, 60.41f, 60.4f, true, 0.5f, 1u << 5, 1.0f, true, true, "the theme switches" },
        { 59.3f, 60.41f, 60.4f, false, 0.5f, 1u << 5, 1.0f, true, true, "the voice ends" },
        { 59.0f, 61.0f, 62.0f, false, 0.5f, 1u << 5, 1.0f, true, false, "other notes, still unvoiced" },
    };
    int repaints = 0;
    RepaintCounter::install (readout, repaints);
    // The first setNotes after construction repaints once, even for the no-note row.
    readout.setNotes (-1.0f, -1.0f, -1.0f, false);
    EXPECT_EQ (repaints, 1) << "nothing shown yet";
    RepaintCounter::remove (readout);
    snapshot (readout);

    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.why);
        const ThemeGuard theme (s.light);
        processor.inputLevel = s.level;
        processor.heldPitchClassMask = s.held;
        // Transpose is set as a plain parameter value before setNotes, since the correction text
        // depends on it.
        setPlain (processor, "transpose", s.transpose);

        RepaintCounter::install (readout, repaints);
        readout.setNotes (s.detected, s.output, s.target, s.voiced);
        EXPECT_EQ (repaints, s.repaints ? 1 : 0);
        RepaintCounter::remove (readout);
        // Paints after every step, so the next step is compared with what was last drawn.
        snapshot (readout);
    }
}

// The tick repaints only the parts that changed: what is on screen after
// such a repaint must be what a full paint gives.
TEST_F (NoteReadoutTests, PartialRepaintsLeaveThePictureOfAFullPaint)
{
    struct Step
    {
        float detected, output, target;
        bool voiced;
        float level;
        uint16_t held;
        const char* why;
    };
    // Each step changes one or two shown things, so the readout should ask for only the matching
    // areas.
    const Step steps[] = {
        { 59.3f, 60.4f, 60.4f, true, 0.5f, 0, "a voice starts" },
        { 59.3f, 60.4f, 60.4f, true, 0.25f, 0, "only the level falls" },
        { 59.3f, 60.45f, 60.4f, true, 0.25f, 0, "the needle moves, the correction text too" },
        { 59.3f, 60.45f, 60.4f, true, 0.25f, 1u << 2, "a MIDI note is held" },
        { 61.8f, 62.3f, 62.0f, true, 0.7f, 1u << 2, "another note, louder" },
        { 61.8f, 62.3f, 62.0f, true, 0.7f, 0, "the MIDI note is let go" },
        { -1.0f, -1.0f, -1.0f, false, 0.0f, 0, "the voice ends" },
    };

    readout.setNotes (-1.0f, -1.0f, -1.0f, false);
    auto screen = snapshot (readout);
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.why);
        processor.inputLevel = s.level;
        processor.heldPitchClassMask = s.held;

        // RepaintProbe gathers the rectangles the readout asks to repaint during setNotes. They
        // must not be empty, and they must not cover the whole readout.
        auto& probe = RepaintProbe::attach (readout);
        readout.setNotes (s.detected, s.output, s.target, s.voiced);
        juce::RectangleList<int> dirty;
        for (const auto& a : probe.areas)
            dirty.add (a);
        RepaintProbe::detach (readout);
        ASSERT_FALSE (dirty.isEmpty());
        EXPECT_FALSE (dirty.containsRectangle (readout.getLocalBounds())) << "a part, not all of it";

        // As the window does it: clear the dirty area, paint only there.
        for (const auto& r : dirty)
            screen.clear (r);
        {
            // Repaints with the clip reduced to the dirty region, so pixels outside it keep the
            // previous step's picture; the result must still equal a full snapshot.
            juce::Graphics g (screen);
            g.reduceClipRegion (dirty);
            readout.paintEntireComponent (g, false);
        }
        EXPECT_TRUE (samePixels (screen, snapshot (readout)));
    }
}

// Uses a readout built from the processor alone, so its embedded photos are drawn. It writes one
// sheet per theme with the four states side by side at twice the size, 4 * (292 + 24) + 24 = 1288
// design pixels wide. The test passes when writeRender reports the file written.
TEST_F (NoteReadoutTests, RendersPicturesWithTheEmbeddedPhotos)
{
    zelfin::NoteReadout real (processor);
    real.setSize (readoutWidth, readoutHeight);
    setPlain (processor, "transpose", 2.0f);

    struct Picture { float detected, output, target; bool voiced; uint16_t held; float level; const char* name; };
    const Picture pictures[] = {
        { -1.0f, -1.0f, -1.0f, false, 0, 0.0f, "unvoiced" },
        { 59.3f, 62.45f, 62.4f, true, 0, 0.1f, "voiced_in_tune" },
        { 55.8f, 58.3f, 58.0f, true, (1u << 10) | (1u << 2), 0.5f, "voiced_sharp_midi_held" },
        { -1.0f, -1.0f, -1.0f, false, 1u << 4, 0.02f, "unvoiced_midi_held" },
    };
    constexpr int scale = 2, gap = 24;
    const int width = (int) std::size (pictures) * (readoutWidth + gap) + gap;
    for (const bool light : { false, true })
    {
        const ThemeGuard theme (light);
        juce::Image sheet (juce::Image::RGB, width * scale, (readoutHeight + 2 * gap) * scale, true);
        juce::Graphics g (sheet);
        g.addTransform (juce::AffineTransform::scale ((float) scale));
        g.fillAll (zelfin::mapThemeColour (juce::Colour (0xff0d131d)));
        int x = gap;
        for (const auto& p : pictures)
        {
            // The level and held mask are set after setNotes; the paint that follows reads them.
            real.setNotes (p.detected, p.output, p.target, p.voiced);
            processor.heldPitchClassMask = p.held;
            processor.inputLevel = p.level;
            // Restores the origin after each picture, since setOrigin moves relative to the
            // current origin and would otherwise add up.
            const juce::Graphics::ScopedSaveState state (g);
            g.setOrigin (x, gap);
            real.paintEntireComponent (g, false);
            x += readoutWidth + gap;
        }
        EXPECT_TRUE (zelfin::test::writeRender (sheet, light ? "readout_light.png" : "readout_dark.png"));
    }
}
