/*
 * Drives the editor's pitch feed, which copies pitch rows from a CorrectionEngine's ring into a
 * DisplayHistory. The fixture holds both, plus the six cursor fields the feed reads and updates
 * through PitchFeedCursor. Rows are written the way the audio thread writes them: the slot first,
 * then the count with release. The first tick, and any tick on a new engine, only records the
 * source and count. Later ticks append the new rows, copy at most displayHistoryLength of them,
 * drop rows overwritten during the copy and turn broken notes into unvoiced ones.
 */
#include "editor/DisplayHistory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

// The feed that copies an engine's pitch rows into the editor's history, with
// rows written straight into engines' histories the way the audio thread
// writes them.

namespace
{
using zelfin::CorrectionEngine;
using zelfin::DisplayHistory;
using zelfin::PitchFrame;

// The display ring's capacity, 1800 rows per the catch-up test, fewer than the engine's 2048.
constexpr int displayLength = zelfin::displayHistoryLength;

// A distinct voiced row for each row number, so order and position can be checked.
PitchFrame voicedRow (uint32_t rowNumber)
{
    // Detected notes step by 0.125 from 40 and repeat every 400 rows; row 112 gives 54.0, output
    // 54.25 and target 54. Tests always compare a slot with voicedRow of the same row number.
    const float detected = 40.0f + static_cast<float> (rowNumber % 400) * 0.125f;
    return { detected, detected + 0.25f, std::round (detected) };
}

// All three notes at -1 mark a row with no pitch.
constexpr PitchFrame unvoicedRow { -1.0f, -1.0f, -1.0f };

// As the audio thread does: the row first, then the count, with release.
void writeRow (CorrectionEngine& engine, const PitchFrame& row)
{
    // The count is a signed 32-bit atomic handled as unsigned, so it can pass 2^31 and 2^32 and
    // still index: count & historyMask picks the slot. Storing the count with release after the
    // slot lets a reader that loads it with acquire see the row.
    const auto count = static_cast<uint32_t> (engine.historyWriteCount.load());
    engine.pitchHistory[count & CorrectionEngine::historyMask] = row;
    engine.historyWriteCount.store (static_cast<int32_t> (count + 1u), std::memory_order_release);
}

uint32_t writeCount (const CorrectionEngine& engine)
{
    return static_cast<uint32_t> (engine.historyWriteCount.load());
}

void writeVoicedRows (CorrectionEngine& engine, int rows)
{
    for (int i = 0; i < rows; ++i)
        writeRow (engine, voicedRow (writeCount (engine)));
}

int newestSlot (const DisplayHistory& h)
{
    // historyIndex maps a position counted from the oldest kept row to its ring slot, so count - 1
    // is the newest.
    return zelfin::historyIndex (h, h.count - 1);
}

// The panel's history and six feed members, in their starting state.
class PitchFeed : public testing::Test
{
protected:
    // On the heap, so a test can swap in a fresh engine or reset the history.
    std::unique_ptr<CorrectionEngine> engine = std::make_unique<CorrectionEngine>();
    std::unique_ptr<CorrectionEngine> otherEngine = std::make_unique<CorrectionEngine>();
    std::unique_ptr<DisplayHistory> history = std::make_unique<DisplayHistory>();

    // Starting values for the cursor: no source yet, no rows read, a long silence of 999 ticks and
    // no last notes.
    const PitchFrame* lastHistorySource = nullptr;
    int32_t lastReadCount = 0;
    int32_t ticksSinceVoiced = 999;
    float lastDetected = -1.0f, lastOutput = -1.0f, lastTarget = -1.0f;

    zelfin::PitchFeedCursor cursor()
    {
        // The feed writes back through this cursor, and the tests then read the fields directly.
        return { lastHistorySource, lastReadCount, ticksSinceVoiced, lastDetected, lastOutput, lastTarget };
    }

    // Returns whatever pullPitchRows returns, which is the engine's pitch rows per second.
    double tick (const CorrectionEngine& e) { return zelfin::pullPitchRows (e, *history, cursor()); }
    double tick() { return tick (*engine); }

    // Compares the newest rows slots, in order, with voicedRow(firstRow) onward, stopping at the
    // first mismatch.
    void expectNewestRowsAre (uint32_t firstRow, int rows)
    {
        for (int i = 0; i < rows; ++i)
        {
            const int slot = zelfin::historyIndex (*history, history->count - rows + i);
            const auto expected = voicedRow (firstRow + static_cast<uint32_t> (i));
            ASSERT_EQ (history->detectedRing[slot], expected.detectedNote) << "row " << i;
            ASSERT_EQ (history->outputRing[slot], expected.outputNote) << "row " << i;
            ASSERT_EQ (history->targetRing[slot], expected.targetNote) << "row " << i;
        }
    }
};
}

// With no source recorded, the tick records the engine's ring and its count of 500 without
// copying. It still counts as silent, raising ticksSinceVoiced from 999 to 1000.
TEST_F (PitchFeed, FirstTickOnlyRecordsTheSource)
{
    writeVoicedRows (*engine, 500);
    tick();

    EXPECT_EQ (lastHistorySource, engine->pitchHistory.data());
    EXPECT_EQ (lastReadCount, 500);
    EXPECT_EQ (ticksSinceVoiced, 1000);
    EXPECT_EQ (history->count, 0) << "rows written before the editor opened are not shown";
    EXPECT_EQ (lastDetected, -1.0f);
}

// The rate follows the prepared sample rate: 400 before prepare and at 48000 Hz, and 393.75 at
// 44100 Hz.
TEST_F (PitchFeed, ReturnsTheEnginesRowsPerSecond)
{
    EXPECT_DOUBLE_EQ (tick(), 400.0) << "an engine that was never prepared";
    engine->prepare (44100.0, 1);
    EXPECT_DOUBLE_EQ (tick(), 393.75);
    engine->prepare (48000.0, 1);
    EXPECT_DOUBLE_EQ (tick(), 400.0);
}

// Once the source is recorded at 100, the next 13 rows (100..112) go in from slot 0. A tick that
// ends on a voiced row resets ticksSinceVoiced to 0 and keeps row 112's notes.
TEST_F (PitchFeed, OneTickAppendsTheNewRowsInOrder)
{
    writeVoicedRows (*engine, 100);
    tick();
    writeVoicedRows (*engine, 13);
    tick();

    EXPECT_EQ (history->count, 13);
    EXPECT_EQ (history->writeIndex, 13);
    EXPECT_EQ (lastReadCount, 113);
    expectNewestRowsAre (100, 13);
    EXPECT_EQ (ticksSinceVoiced, 0);
    EXPECT_EQ (lastDetected, voicedRow (112).detectedNote);
}

TEST_F (PitchFeed, CatchUpCopiesOnlyWhatTheDisplayKeeps)
{
    // The engine ring holds 2048 rows, of which the oldest slot is the one the
    // writer fills next; the display keeps 1800.
    tick();
    writeVoicedRows (*engine, 3000);
    // 3000 new rows exceed both rings, so only the newest 1800, rows 1200..2999, are copied, and
    // 1800 appends wrap writeIndex back to 0.
    tick();

    EXPECT_EQ (history->count, displayLength);
    EXPECT_EQ (history->writeIndex, 0) << "exactly 1800 rows were appended";
    EXPECT_EQ (lastReadCount, 3000);
    expectNewestRowsAre (3000 - displayLength, displayLength);
    EXPECT_EQ (history->detectedRing[newestSlot (*history)], voicedRow (2999).detectedNote);
}

// A tick keeps the notes of the last voiced row it copies, and a target of -1 does not stop a row
// counting as voiced. A tick that ends unvoiced after a voiced row leaves the count at 1. With
// nothing voiced, the count rises one per tick, so 999 becomes 1001.
TEST_F (PitchFeed, LastVoicedNotesAndSilenceCount)
{
    const PitchFrame a { 60.2f, 60.05f, 60.0f }, b { 64.4f, 64.1f, 64.0f };
    struct Case
    {
        std::vector<PitchFrame> rows;
        float detected, output, target;
        int ticksSinceVoiced;
        const char* why;
    };
    const Case cases[] = {
        { { a, b, unvoicedRow }, b.detectedNote, b.outputNote, b.targetNote, 1, "voiced, voiced, unvoiced: the second row is the last voiced" },
        { { unvoicedRow, a }, a.detectedNote, a.outputNote, a.targetNote, 0, "a tick that ends voiced" },
        { { unvoicedRow }, -1.0f, -1.0f, -1.0f, 1001, "nothing voiced yet: a tick per tick" },
        { { { 62.0f, 62.0f, -1.0f } }, 62.0f, 62.0f, -1.0f, 0, "voiced with no allowed note: no target" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        *this->history = {};
        lastHistorySource = nullptr;
        ticksSinceVoiced = 999;
        lastDetected = lastOutput = lastTarget = -1.0f;
        tick();
        for (const auto& row : c.rows)
            writeRow (*engine, row);
        tick();

        EXPECT_EQ (lastDetected, c.detected);
        EXPECT_EQ (lastOutput, c.output);
        EXPECT_EQ (lastTarget, c.target);
        EXPECT_EQ (ticksSinceVoiced, c.ticksSinceVoiced);
    }
}

// Ten empty ticks after a voiced one bring ticksSinceVoiced to 10, at which isDisplayVoiced
// reports false, while the last notes stay.
TEST_F (PitchFeed, TenTicksWithoutRowsMakeTheDisplayUnvoiced)
{
    tick();
    writeRow (*engine, { 57.0f, 57.1f, 57.0f });
    tick();
    ASSERT_EQ (ticksSinceVoiced, 0);

    for (int i = 0; i < 10; ++i)
        tick();

    EXPECT_EQ (ticksSinceVoiced, 10);
    EXPECT_EQ (lastDetected, 57.0f) << "the last notes stay";
    EXPECT_EQ (lastTarget, 57.0f);
}

// A ring other than lastHistorySource is recorded with its count of 700 and nothing copied; the
// tick counts as silent and keeps the old notes. The next five rows, 700..704, follow the old
// engine's 20, which stay in place.
TEST_F (PitchFeed, AnEngineSwitchContinuesBehindTheOldRows)
{
    tick();
    writeVoicedRows (*engine, 20);
    tick();
    writeVoicedRows (*otherEngine, 700);

    tick (*otherEngine);
    EXPECT_EQ (history->count, 20) << "the switch tick copies nothing";
    EXPECT_EQ (ticksSinceVoiced, 1) << "and counts as silent";
    EXPECT_EQ (lastDetected, voicedRow (19).detectedNote) << "the old engine's last notes stay";
    EXPECT_EQ (lastHistorySource, otherEngine->pitchHistory.data());
    EXPECT_EQ (lastReadCount, 700);

    writeVoicedRows (*otherEngine, 5);
    tick (*otherEngine);
    EXPECT_EQ (history->count, 25);
    expectNewestRowsAre (700, 5);
    const int oldNewest = zelfin::historyIndex (*history, 19);
    EXPECT_EQ (history->detectedRing[oldNewest], voicedRow (19).detectedNote);
}

// 1799 rows leave writeIndex at 1799. The 1800th fills that last slot and wraps writeIndex to 0,
// and five more overwrite slots 0..4.
TEST_F (PitchFeed, TheDisplayRingWraps)
{
    tick();
    writeVoicedRows (*engine, displayLength - 1);
    tick();
    ASSERT_EQ (history->writeIndex, displayLength - 1);

    writeVoicedRows (*engine, 1);
    tick();
    EXPECT_EQ (history->writeIndex, 0);
    EXPECT_EQ (newestSlot (*history), displayLength - 1);
    EXPECT_EQ (history->detectedRing[displayLength - 1], voicedRow (displayLength - 1).detectedNote);

    writeVoicedRows (*engine, 5);
    tick();
    EXPECT_EQ (history->count, displayLength);
    EXPECT_EQ (history->writeIndex, 5);
    expectNewestRowsAre (displayLength, 5);
}

// The start counts sit 8 rows below 2^31 and 2^32, so three ticks of 13 rows cross that point. Row
// numbers and lastReadCount are compared as unsigned values.
TEST_F (PitchFeed, FollowsTheRowCountAcrossItsWrap)
{
    struct Case { uint32_t startCount; const char* why; };
    const Case cases[] = {
        { 0x7ffffff8u, "past 2^31: the signed count turns negative" },
        { 0xfffffff8u, "past 2^32: the count returns to zero" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        *this->history = {};
        lastHistorySource = nullptr;
        engine->historyWriteCount.store (static_cast<int32_t> (c.startCount));
        tick();

        for (int t = 0; t < 3; ++t)
        {
            const uint32_t first = writeCount (*engine);
            writeVoicedRows (*engine, 13);
            tick();
            expectNewestRowsAre (first, 13);
            EXPECT_EQ (static_cast<uint32_t> (lastReadCount), writeCount (*engine));
        }
        EXPECT_EQ (history->count, 39) << "no row lost or repeated at the wrap";
        EXPECT_EQ (ticksSinceVoiced, 0);

        // A catch-up across the wrap still copies what the display keeps.
        writeVoicedRows (*engine, 3000);
        tick();
        EXPECT_EQ (history->count, displayLength);
        EXPECT_EQ (history->detectedRing[newestSlot (*history)], voicedRow (writeCount (*engine) - 1).detectedNote);
    }
}

TEST_F (PitchFeed, DropsRowsTheWriterReachedDuringTheCopy)
{
    // The cursor is 3000 rows behind, so rows 1200..2999 are copied. While they
    // are copied the writer runs 400 rows on, into the slots of the oldest 153
    // of them (row r shares its slot with row r + 2048): those are dropped.
    constexpr int firstCopied = 3000 - displayLength, lost = 153;
    struct Case { int voicedBelow; float lastDetected; const char* why; };
    const Case cases[] = {
        { firstCopied + lost, -1.0f, "only the dropped rows were voiced: no last notes from them" },
        { firstCopied + lost + 10, voicedRow (firstCopied + lost + 9).detectedNote, "the kept rows stay as copied" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        engine = std::make_unique<CorrectionEngine>();
        *this->history = {};
        lastHistorySource = nullptr;
        lastDetected = -1.0f;
        tick();
        for (int i = 0; i < 3000; ++i)
            writeRow (*engine, i < c.voicedBelow ? voicedRow (static_cast<uint32_t> (i)) : unvoicedRow);

        int reads = 0;
        // The feed reads the count before and after copying. On the second read this lambda first
        // writes 400 rows, so the count after the copy is 3400, and rows 1200..1352 count as
        // overwritten: 3400 - (1200 + 2048) + 1 = 153.
        const auto writerMovesDuringCopy = [this, &reads]
        {
            if (reads++ == 1)
                for (int i = 0; i < 400; ++i)
                    writeRow (*engine, { 100.0f, 100.0f, 100.0f });
            return engine->historyWriteCount.load (std::memory_order_acquire);
        };
        // Taking the ring and a count reader separately lets the test move the writer in the
        // middle of a copy.
        zelfin::copyNewPitchRows (engine->pitchHistory.data(), writerMovesDuringCopy, *history, cursor());

        ASSERT_EQ (reads, 2) << "the count is read again after the copy";
        EXPECT_EQ (history->count, displayLength);
        EXPECT_EQ (lastReadCount, 3000);
        for (int i = 0; i < displayLength; ++i)
        {
            const int row = firstCopied + i;
            // Dropped rows read as -1, and kept rows read as they were written.
            const float expected = row >= firstCopied + lost && row < c.voicedBelow
                                       ? voicedRow (static_cast<uint32_t> (row)).detectedNote : -1.0f;
            ASSERT_EQ (history->detectedRing[zelfin::historyIndex (*history, i)], expected) << "row " << row;
        }
        EXPECT_EQ (lastDetected, c.lastDetected);
    }
}

// The expected counts are countAfterCopy - (firstRow + 2048) + 1 in 32-bit unsigned arithmetic,
// held between 0 and copied. A slot counts once the writer is filling it: with first row 1000,
// 3048 is the first count to reach it, and 3200 gives 153.
TEST (PitchFeedRows, CountOverwrittenRows)
{
    struct Case { uint32_t firstRow, copied, countAfterCopy, expected; const char* why; };
    const Case cases[] = {
        { 1000, 13, 1013, 0, "the writer did not move" },
        { 1000, 1800, 2800, 0, "a full catch-up, writer still" },
        { 1000, 1800, 3047, 0, "the writer is one row short of the oldest copied slot" },
        { 1000, 1800, 3048, 1, "the writer is filling the oldest copied slot now" },
        { 1000, 1800, 3200, 153, "the writer ran 400 rows on" },
        { 1000, 13, 9000, 13, "the writer lapped the whole copy" },
        { 0xfffffff0u, 1800, 0xfffffff0u + 2200u, 153, "across the count's wrap" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        EXPECT_EQ (zelfin::countOverwrittenRows (c.firstRow, c.copied, c.countAfterCopy), c.expected);
    }
}

// A row with a non-finite or out-of-range note, or a detected note of 0, is stored as the -1 row
// and leaves the last notes at -1. A broken target alone drops only the target, and 127 is still
// kept.
TEST_F (PitchFeed, BrokenNotesArriveAsUnvoiced)
{
    constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct Case { PitchFrame row; PitchFrame shown; const char* why; };
    const Case cases[] = {
        { { notANumber, 60.0f, 60.0f }, unvoicedRow, "detected not a number" },
        { { 60.0f, inf, 60.0f }, unvoicedRow, "output infinite" },
        { { 60.0f, -inf, 60.0f }, unvoicedRow, "output minus infinity" },
        { { 300.0f, 300.0f, 300.0f }, unvoicedRow, "beyond the MIDI range" },
        { { 60.0f, 128.5f, 60.0f }, unvoicedRow, "output beyond the MIDI range" },
        { { 60.2f, 60.1f, notANumber }, { 60.2f, 60.1f, -1.0f }, "a voiced row with a broken target has no target" },
        { { 0.0f, 60.0f, 60.0f }, { -1.0f, -1.0f, -1.0f }, "a detected note of 0 is unvoiced" },
        { { 127.0f, 127.0f, 127.0f }, { 127.0f, 127.0f, 127.0f }, "the top MIDI note is kept" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        // Each case clears the last notes. The first tick finds no new rows, so the second copies
        // just this case's row.
        lastDetected = lastOutput = lastTarget = -1.0f;
        tick();
        writeRow (*engine, c.row);
        tick();
        const int slot = newestSlot (*history);
        EXPECT_EQ (history->detectedRing[slot], c.shown.detectedNote);
        EXPECT_EQ (history->outputRing[slot], c.shown.outputNote);
        EXPECT_EQ (history->targetRing[slot], c.shown.targetNote);
        EXPECT_EQ (lastDetected, c.shown.detectedNote > 0.0f ? c.shown.detectedNote : -1.0f);
        EXPECT_EQ (lastTarget, c.shown.detectedNote > 0.0f ? c.shown.targetNote : -1.0f);
    }
}

// The pitch class is the target rounded half away from zero, modulo 12: 59.6 gives 0, 60.5 gives 1
// and 127 gives 7. At ten ticks the display is unvoiced, which gives -1, as do targets of -1 and
// 0.
TEST (PitchFeedRows, TheKeyboardMarksTheTargetsPitchClass)
{
    struct Case { float lastTarget; int32_t ticksSinceVoiced; int pitchClass; const char* why; };
    const Case cases[] = {
        { 64.0f, 0, 4, "E" },
        { 59.6f, 3, 0, "59.6 rounds to 60, a C" },
        { 60.5f, 9, 1, "halves round away from zero" },
        { 64.0f, 10, -1, "ten ticks without a voiced row: unvoiced" },
        { -1.0f, 0, -1, "a voiced row with no target" },
        { 0.0f, 0, -1, "a target of 0 is none" },
        { 127.0f, 0, 7, "the top MIDI note, a G" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        EXPECT_EQ (zelfin::getCurrentPitchClass (c.lastTarget, zelfin::isDisplayVoiced (c.ticksSinceVoiced)), c.pitchClass);
    }
}
