#include "engine/CorrectionEngine.h"
#include "engine/VoiceRange.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using zelfin::CorrectionEngine;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr double hopSeconds = 0.0025;   // 30 decimated samples at 12 kHz

// An engine whose detector is bypassed: each test sets the detected note and
// runs the correction half of a hop directly.
struct Glide : ::testing::Test
{
    CorrectionEngine e;

    void SetUp() override { e.prepare (sampleRate, zelfin::VoiceRange::altoTenor); }

    void hopAt (double note)
    {
        e.voiced = true;
        e.period = sampleRate / (440.0 * std::exp2 ((note - 69.0) / 12.0));
        e.updateCorrection();
    }

    void unvoicedHop()
    {
        e.voiced = false;
        e.updateCorrection();
    }

    zelfin::PitchFrame lastRow() const
    {
        return e.pitchHistory[static_cast<size_t> ((e.historyWriteCount.load() - 1) & CorrectionEngine::historyMask)];
    }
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
        e.settings.noteMask = c.mask;
        e.settings.midiMode = c.midiMode;
        e.heldPitchClassMask = c.heldMask;
        e.lastHeldNote = c.lastHeld;
        e.currentTarget = c.previous;
        EXPECT_EQ (e.chooseTargetNote (c.note), c.expected);
    }
}

TEST_F (Glide, FirstVoicedHopLandsAtOnceThenGlidesPerHop)
{
    e.settings.retuneMs = 20.0;
    e.firstVoicedFrame = true;
    hopAt (57.35);
    EXPECT_NEAR (e.smoothedCorrection, -0.35, 1e-9);
    EXPECT_FALSE (e.firstVoicedFrame);
    EXPECT_NEAR (e.pitchRatio, std::exp2 (-0.35 / 12.0), 1e-12);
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
        EXPECT_NEAR (e.smoothedCorrection, expected, 1e-9) << "hop " << hop;
    }
    EXPECT_NEAR (step, 0.1175, 1e-4);
}

TEST_F (Glide, RetuneZeroCorrectsFullyEveryHop)
{
    e.settings.retuneMs = 0.0;
    e.firstVoicedFrame = false;
    for (const double note : { 57.35, 57.2, 56.8, 57.45 })
    {
        hopAt (note);
        EXPECT_NEAR (e.smoothedCorrection, 57.0 - note, 1e-9);
    }
}

TEST_F (Glide, HumanizeLengthensTheRetuneOnHeldNotes)
{
    e.settings.retuneMs = 20.0;
    e.settings.humanize = 1.0;
    e.firstVoicedFrame = false;

    // Up to 120 ms on the note: the plain 20 ms glide.
    hopAt (57.3);
    double before = e.smoothedCorrection;
    hopAt (57.3);
    EXPECT_NEAR ((-0.3 - e.smoothedCorrection) / (-0.3 - before), std::exp (-hopSeconds / 0.02), 1e-9);

    // From 470 ms on: 20 + (40 + 300) = 360 ms.
    e.smoothedCorrection = 0.0;
    while (e.timeOnTarget < 0.47)
        hopAt (57.3);
    e.smoothedCorrection = 0.0;
    hopAt (57.3);
    EXPECT_NEAR (-e.smoothedCorrection / 0.3, 1.0 - std::exp (-hopSeconds / 0.36), 1e-9);

    // An unvoiced hop restarts the time on the note but keeps the note.
    unvoicedHop();
    EXPECT_EQ (e.timeOnTarget, 0.0);
    EXPECT_EQ (e.currentTarget, 57);
}

TEST_F (Glide, TransposeShiftsAndClampsToTwoOctaves)
{
    e.settings.transpose = 12.0;
    unvoicedHop();
    EXPECT_EQ (e.pitchRatio, 2.0);
    EXPECT_EQ (lastRow().detectedNote, -1.0f);
    EXPECT_EQ (lastRow().outputNote, -1.0f);
    EXPECT_EQ (lastRow().targetNote, -1.0f);

    // MIDI Exact 64 against a sung 40: 24 semitones of correction plus 12 of
    // transposition is clamped to 24.
    e.settings.midiMode = 2;
    e.lastHeldNote = 64;
    e.firstVoicedFrame = true;
    hopAt (40.0);
    EXPECT_NEAR (e.pitchRatio, 4.0, 1e-9);
    EXPECT_NEAR (lastRow().outputNote, 64.0f, 1e-4f);
    EXPECT_EQ (lastRow().targetNote, 76.0f);
}

TEST_F (Glide, WithoutAllowedNotesOnlyTheTranspositionActs)
{
    e.settings.noteMask = 0;
    e.settings.transpose = -3.0;
    e.smoothedCorrection = 0.0;
    e.firstVoicedFrame = false;
    hopAt (57.3);
    EXPECT_EQ (e.currentTarget, -1);
    EXPECT_EQ (lastRow().targetNote, -1.0f);
    EXPECT_NEAR (lastRow().outputNote, 54.3f, 1e-4f);
    EXPECT_NEAR (e.pitchRatio, std::exp2 (-3.0 / 12.0), 1e-12);
}

TEST_F (Glide, RowsArePublishedOncePerHopAndNeverCarryNonFiniteValues)
{
    const int before = e.historyWriteCount.load();
    e.settings.referenceHz = 0.0;   // makes the detected note infinite
    hopAt (60.0);
    EXPECT_EQ (e.historyWriteCount.load(), before + 1);
    EXPECT_EQ (lastRow().detectedNote, -1.0f);
    EXPECT_EQ (lastRow().outputNote, -1.0f);
    EXPECT_TRUE (std::isfinite (e.pitchRatio));
}

TEST_F (Glide, RowCountWrapsWithoutLosingItsPlaceInTheRing)
{
    e.historyWriteCount = std::numeric_limits<int32_t>::max();
    hopAt (60.0);
    EXPECT_EQ (e.historyWriteCount.load(), std::numeric_limits<int32_t>::min());
    EXPECT_NEAR (e.pitchHistory[CorrectionEngine::historyMask].detectedNote, 60.0f, 1e-4f);
}
