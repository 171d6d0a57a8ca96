/*
 * Tests the correction stage that turns each detected period into a target note, a smoothed
 * correction and a pitch ratio. The Glide fixture converts a note number to a period at 48 kHz. It
 * passes the controls through setControls, as the engine would per block, and calls update once
 * per hop of 2.5 ms. Each hop returns a PitchFrame row of detected, output and target notes. The
 * last test checks the engine's pitch-history ring buffer and its wrapping write count.
 */
#include "engine/CorrectionEngine.h"
#include "engine/CorrectionGlide.h"
#include "engine/VoiceRange.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using zelfin::CorrectionEngine;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr double hopSeconds = 0.0025;   // 30 decimated samples at 12 kHz

// The stage on its own: each test plays the detector, handing it a detected
// note (as a period) and the first-voiced flag, as a voiced or unvoiced hop.
struct Glide : ::testing::Test
{
    zelfin::CorrectionGlide g;
    zelfin::CorrectionSettings settings;
    // Only the first hopAt after it is set counts as the first voiced hop; later hops clear it.
    bool firstVoicedFrame = true;
    zelfin::PitchFrame row;

    void SetUp() override { g.prepare (sampleRate, hopSeconds); }

    // The controls as the engine hands them over with a block.
    void apply (uint16_t heldMask = 0, int lastHeld = -1) { g.setControls (settings, heldMask, lastHeld); }

    void hopAt (double note)
    {
        // The period is sampleRate / f, with f = 440 * 2^((note - 69) / 12). For example, note 69
        // gives 48000 / 440, about 109.1 samples.
        row = g.update (true, sampleRate / (440.0 * std::exp2 ((note - 69.0) / 12.0)), firstVoicedFrame);
        firstVoicedFrame = false;
    }

    // An unvoiced hop passes a period of 0 and leaves the first-voiced flag as it is.
    void unvoicedHop() { row = g.update (false, 0.0, firstVoicedFrame); }

    zelfin::PitchFrame lastRow() const { return row; }
};
}

TEST_F (Glide, ChoosesTheTargetNote)
{
    struct Case
    {
        double note;
        uint16_t mask;
        int midiMode;
        uint16_t heldMask;
        int lastHeld;
        int previous;
        int expected;
        const char* what;
    };
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    // By these cases, moving off a previous target needs more than 0.10 semitone of advantage. At
    // 60.55 the distances are 0.55 and 0.45, a gap of 0.10, so the target stays at 60. At 60.56
    // they are 0.56 and 0.44, a gap of 0.12, so it moves to 61. midiMode 0 uses the toggles, 1
    // uses the held notes as the scale, and 2 uses exactly the last held note.
    const Case cases[] = {
        { 60.5,  0x003, 0, 0,     -1, -1, 60, "equally near: the lower note" },
        { 60.55, 0x003, 0, 0,     -1, 60, 60, "hysteresis keeps the previous note" },
        { 60.56, 0x003, 0, 0,     -1, 60, 61, "0.12 semitone nearer: the target moves" },
        { 60.3,  0x002, 0, 0,     -1, 60, 61, "previous note left the mask: nearest at once" },
        { 64.4,  0x800, 0, 0,     -1, -1, 59, "only B allowed: the B below is nearer than the one above" },
        { 52.3,  0x001, 2, 0x010, 64, -1, 64, "MIDI Exact: the held note, whatever the mask" },
        { 52.3,  0x0FFF, 2, 0,    -1, -1, 52, "MIDI Exact without held notes: the toggles" },
        { 62.0,  0x0FFF, 1, 0x011, 64, -1, 60, "MIDI Scale: C or E only" },
        { 63.0,  0x0FFF, 1, 0x011, 64, -1, 64, "MIDI Scale: the E" },
        { 61.0,  0x0FFF, 1, 0,    -1, -1, 61, "MIDI Scale without held notes: the toggles" },
        { 61.0,  0x000, 1, 0x011, 60, -1, 60, "MIDI Scale: held notes replace an empty mask" },
        { 61.0,  0x000, 0, 0,     -1, -1, -1, "no allowed note" },
        { 61.0,  0xF000, 0, 0,    -1, -1, -1, "bits above the twelve pitch classes allow nothing" },
        { nan,   0x0FFF, 0, 0,    -1, -1, -1, "no note for a detected note that is not a number" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        g.reset();
        // A hop made with default settings has to land on the previous note for that note to
        // become the current target; the assertion checks this.
        if (c.previous >= 0)
        {
            // A hop right on the previous note, every note allowed, makes it the current target.
            settings = {};
            apply();
            hopAt (c.previous);
            ASSERT_EQ (g.getCurrentTarget(), c.previous);
        }
        settings.noteMask = c.mask;
        settings.midiMode = c.midiMode;
        apply (c.heldMask, c.lastHeld);
        // The target is -1 when no note can be chosen.
        EXPECT_EQ (g.chooseTargetNote (c.note), c.expected);
    }
}

TEST_F (Glide, FirstVoicedHopLandsAtOnceThenGlidesPerHop)
{
    settings.retuneMs = 20.0;
    apply();
    firstVoicedFrame = true;
    hopAt (57.35);
    // The first voiced hop jumps straight to the full correction: 57.35 to 57 is -0.35.
    EXPECT_NEAR (g.getSmoothedCorrection(), -0.35, 1e-9);
    EXPECT_NEAR (g.getPitchRatio(), std::exp2 (-0.35 / 12.0), 1e-12);
    EXPECT_NEAR (lastRow().outputNote, 57.0f, 1e-4f);
    EXPECT_EQ (lastRow().targetNote, 57.0f);

    // The voice moves to just under the next note: the correction now glides,
    // covering 1 - exp(-hop / retune) of the remaining way per hop.
    const double step = 1.0 - std::exp (-hopSeconds / 0.02);
    double expected = -0.35;
    for (int hop = 0; hop < 10; ++hop)
    {
        hopAt (57.65);
        expected += step * (0.35 - expected);
        EXPECT_NEAR (g.getSmoothedCorrection(), expected, 1e-9) << "hop " << hop;
    }
    EXPECT_NEAR (step, 0.1175, 1e-4);
}

TEST_F (Glide, RetuneZeroCorrectsFullyEveryHop)
{
    settings.retuneMs = 0.0;
    apply();
    firstVoicedFrame = false;
    for (const double note : { 57.35, 57.2, 56.8, 57.45 })
    {
        hopAt (note);
        // With a retune of 0 even hops that are not first voiced take the full correction, landing
        // on 57 each time.
        EXPECT_NEAR (g.getSmoothedCorrection(), 57.0 - note, 1e-9);
    }
}

TEST_F (Glide, HumanizeLengthensTheRetuneOnHeldNotes)
{
    settings.retuneMs = 20.0;
    settings.humanize = 1.0;
    apply();
    firstVoicedFrame = false;

    // Up to 120 ms on the note: the plain 20 ms glide.
    hopAt (57.3);
    double before = g.getSmoothedCorrection();
    hopAt (57.3);
    // The remaining error shrinks by exp(-hop / retune) per hop, here with the plain 20 ms.
    EXPECT_NEAR ((-0.3 - g.getSmoothedCorrection()) / (-0.3 - before), std::exp (-hopSeconds / 0.02), 1e-9);

    // From 470 ms on: 20 + (40 + 300) = 360 ms.
    while (g.getTimeOnTarget() < 0.47)
        hopAt (57.3);
    before = g.getSmoothedCorrection();
    hopAt (57.3);
    // 2.5 / 360 = 0.0069 per hop, so the glide is 18 times slower than at 20 ms.
    EXPECT_NEAR ((-0.3 - g.getSmoothedCorrection()) / (-0.3 - before), std::exp (-hopSeconds / 0.36), 1e-9);

    // An unvoiced hop restarts the time on the note but keeps the note.
    unvoicedHop();
    EXPECT_EQ (g.getTimeOnTarget(), 0.0);
    EXPECT_EQ (g.getCurrentTarget(), 57);
}

TEST_F (Glide, TransposeShiftsAndClampsToTwoOctaves)
{
    settings.transpose = 12.0;
    apply();
    // With no voice the ratio carries the transposition alone, 2^(12/12) = 2, and every note in
    // the row is -1.
    unvoicedHop();
    EXPECT_EQ (g.getPitchRatio(), 2.0);
    EXPECT_EQ (lastRow().detectedNote, -1.0f);
    EXPECT_EQ (lastRow().outputNote, -1.0f);
    EXPECT_EQ (lastRow().targetNote, -1.0f);

    // MIDI Exact 64 against a sung 40: 24 semitones of correction plus 12 of
    // transposition is clamped to 24.
    settings.midiMode = 2;
    apply (0, 64);
    firstVoicedFrame = true;
    hopAt (40.0);
    // The clamped 24 semitones give a ratio of 2^(24/12) = 4. The output note is 40 + 24 = 64,
    // while the target note 76 = 64 + 12 shows the transposition unclamped.
    EXPECT_NEAR (g.getPitchRatio(), 4.0, 1e-9);
    EXPECT_NEAR (lastRow().outputNote, 64.0f, 1e-4f);
    EXPECT_EQ (lastRow().targetNote, 76.0f);
}

TEST_F (Glide, WithoutAllowedNotesOnlyTheTranspositionActs)
{
    settings.noteMask = 0;
    settings.transpose = -3.0;
    apply();
    firstVoicedFrame = false;
    hopAt (57.3);
    EXPECT_EQ (g.getCurrentTarget(), -1);
    EXPECT_EQ (lastRow().targetNote, -1.0f);
    // With no target the output is the detected note plus the transposition, 57.3 - 3 = 54.3.
    EXPECT_NEAR (lastRow().outputNote, 54.3f, 1e-4f);
    EXPECT_NEAR (g.getPitchRatio(), std::exp2 (-3.0 / 12.0), 1e-12);
}

TEST_F (Glide, RowsNeverCarryNonFiniteValues)
{
    settings.referenceHz = 0.0;   // makes the detected note infinite
    apply();
    hopAt (60.0);
    EXPECT_EQ (lastRow().detectedNote, -1.0f);
    EXPECT_EQ (lastRow().outputNote, -1.0f);
    // The ratio stays finite even though the detected note is not.
    EXPECT_TRUE (std::isfinite (g.getPitchRatio()));
}

TEST (PitchHistory, RowsArePublishedOnceEachAndTheCountWrapsWithoutLosingItsPlace)
{
    CorrectionEngine e;
    const int before = e.historyWriteCount.load();
    e.publishRow ({ 60.0f, 60.5f, 61.0f });
    EXPECT_EQ (e.historyWriteCount.load(), before + 1);

    // At the largest int32 one more row wraps the count to the smallest. The row written there
    // lands in slot historyMask.
    e.historyWriteCount = std::numeric_limits<int32_t>::max();
    e.publishRow ({ 62.0f, 62.5f, 63.0f });
    EXPECT_EQ (e.historyWriteCount.load(), std::numeric_limits<int32_t>::min());
    EXPECT_EQ (e.pitchHistory[CorrectionEngine::historyMask].detectedNote, 62.0f);
}

TEST_F (Glide, EndOfHopGuardReplacesARatioThatIsNotANumber)
{
    settings.transpose = std::numeric_limits<double>::quiet_NaN();
    apply();
    unvoicedHop();
    // A NaN transposition makes the hop's ratio non-finite before the hop closes.
    ASSERT_FALSE (std::isfinite (g.getPitchRatio()));
    g.closeHop();
    // closeHop resets a non-finite ratio to 1 and the correction to 0.
    EXPECT_EQ (g.getPitchRatio(), 1.0);
    EXPECT_EQ (g.getSmoothedCorrection(), 0.0);
}
