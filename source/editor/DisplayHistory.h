#pragma once

#include "engine/CorrectionEngine.h"

#include <cmath>
#include <cstdint>

namespace zelfin
{

// 4.5 s of pitch rows at 400 rows a second.
inline constexpr int displayHistoryLength = 1800;

// The highest MIDI note number; notes above it (or non-finite ones) come only
// from a broken row and are drawn as no pitch.
inline constexpr float highestMidiNote = 127.0f;

// A note the editor may draw or round: above 0 and within the MIDI range.
// NaN fails both comparisons, so it never counts.
inline bool isDrawableNote (float note) noexcept
{
    return note > 0.0f && note <= highestMidiNote;
}

// The editor's own copy of the pitch rows it draws: three rings filled by the
// panel's feed on the message thread, so painting never touches the audio
// thread's history. A note of 0 or below means unvoiced or none.
struct DisplayHistory
{
    float detectedRing[displayHistoryLength] {};
    float outputRing[displayHistoryLength] {};
    float targetRing[displayHistoryLength] {};
    int32_t writeIndex = 0;
    int32_t count = 0;
    // Rows appended since the record was built, wrapping: tells a reader that
    // the content changed even when a full ring's indexes came round again.
    uint32_t appendedRows = 0;

    // Puts one row in the slot after the newest, over the oldest once full.
    void append (float detected, float output, float target) noexcept;
};

// The ring slot of the i-th oldest of the filled entries, 0 <= i < count.
inline int historyIndex (const DisplayHistory& history, int i) noexcept
{
    return (history.writeIndex + i - history.count + 2 * displayHistoryLength) % displayHistoryLength;
}

// The display counts as voiced while fewer ticks than this (a third of a
// second) passed since the feed copied a voiced row.
inline constexpr int32_t unvoicedAfterTicks = 10;

inline bool isDisplayVoiced (int32_t ticksSinceVoiced) noexcept
{
    return ticksSinceVoiced < unvoicedAfterTicks;
}

// The pitch class of the note being corrected to, for the keyboard's mark:
// the nearest note to the last voiced row's target (halves away from zero),
// or -1 when the display is unvoiced or that row had no target.
inline int getCurrentPitchClass (float lastTarget, bool displayVoiced) noexcept
{
    return displayVoiced && isDrawableNote (lastTarget) ? static_cast<int> (std::lround (lastTarget)) % 12 : -1;
}

// The panel's six feed members, passed by reference so that one tick of the
// feed can run without a panel around it.
struct PitchFeedCursor
{
    const PitchFrame*& lastHistorySource;
    int32_t& lastReadCount;
    int32_t& ticksSinceVoiced;
    float& lastDetected;
    float& lastOutput;
    float& lastTarget;
};

// One tick of the feed: copies the rows that `engine` published since the
// previous tick into `history`, keeps the notes of the last voiced row, counts
// the ticks without one, and returns the engine's rows per second.
double pullPitchRows (const CorrectionEngine& engine, DisplayHistory& history, PitchFeedCursor cursor) noexcept;

// The copy of that tick from a ring of CorrectionEngine::historySize rows whose
// writer publishes a row count; readWriteCount loads it (with acquire). Tests
// give their own loader to play a writer that moves during the copy.
//
// Counts are compared as unsigned 32-bit differences: the writer's count wraps
// past 2^31 rows (62 days at 400 rows a second) and the cursor follows it.
template <typename ReadCount>
void copyNewPitchRows (const PitchFrame* rows, ReadCount&& readWriteCount, DisplayHistory& history,
                       PitchFeedCursor cursor) noexcept;

// How many of `copied` rows, the first of them row number `firstRow`, the
// writer may have overwritten by the time its count reads `countAfterCopy`:
// row r shares its slot with row r + historySize, so it is lost once the
// writer has reached that row. They are always the oldest of the copy.
uint32_t countOverwrittenRows (uint32_t firstRow, uint32_t copied, uint32_t countAfterCopy) noexcept;

//==============================================================================
template <typename ReadCount>
void copyNewPitchRows (const PitchFrame* rows, ReadCount&& readWriteCount, DisplayHistory& history,
                       PitchFeedCursor cursor) noexcept
{
    const auto n = static_cast<uint32_t> (readWriteCount());

    // A new source: what that engine wrote before is not this display's.
    if (cursor.lastHistorySource != rows)
    {
        cursor.lastHistorySource = rows;
        cursor.lastReadCount = static_cast<int32_t> (n);
    }

    // Rows beyond what the display keeps would be overwritten within this tick,
    // and the oldest slot of a full engine ring is the one its writer fills next.
    auto start = static_cast<uint32_t> (cursor.lastReadCount);
    if (n - start > static_cast<uint32_t> (displayHistoryLength))
        start = n - static_cast<uint32_t> (displayHistoryLength);

    const uint32_t copied = n - start;
    const int32_t firstSlot = history.writeIndex;
    for (uint32_t r = start; r != n; ++r)
    {
        const auto row = loadPitchRow (rows[r & static_cast<uint32_t> (CorrectionEngine::historyMask)]);
        // A row with a broken detected or output note is shown as unvoiced.
        if (isDrawableNote (row.detectedNote) && isDrawableNote (row.outputNote))
            history.append (row.detectedNote, row.outputNote, isDrawableNote (row.targetNote) ? row.targetNote : -1.0f);
        else
            history.append (-1.0f, -1.0f, -1.0f);
    }
    cursor.lastReadCount = static_cast<int32_t> (n);

    // Orders the row loads before the count's second load (the writer fences
    // before it reuses a slot), so a reused slot always shows in that count.
    std::atomic_thread_fence (std::memory_order_acquire);
    const uint32_t lost = countOverwrittenRows (start, copied, static_cast<uint32_t> (readWriteCount()));
    for (uint32_t i = 0; i < lost; ++i)
    {
        const auto slot = static_cast<int> ((static_cast<uint32_t> (firstSlot) + i) % static_cast<uint32_t> (displayHistoryLength));
        history.detectedRing[slot] = history.outputRing[slot] = history.targetRing[slot] = -1.0f;
    }

    // The newest voiced row of this tick, if any.
    for (uint32_t i = copied; i > lost; --i)
    {
        const auto slot = static_cast<int> ((static_cast<uint32_t> (firstSlot) + i - 1) % static_cast<uint32_t> (displayHistoryLength));
        if (history.detectedRing[slot] > 0.0f)
        {
            cursor.lastDetected = history.detectedRing[slot];
            cursor.lastOutput = history.outputRing[slot];
            cursor.lastTarget = history.targetRing[slot];
            cursor.ticksSinceVoiced = 0;
            break;
        }
    }

    const int newest = (history.writeIndex + displayHistoryLength - 1) % displayHistoryLength;
    if (copied == 0 || cursor.lastDetected <= 0.0f || history.count == 0 || history.detectedRing[newest] <= 0.0f)
        cursor.ticksSinceVoiced = cursor.ticksSinceVoiced < INT32_MAX ? cursor.ticksSinceVoiced + 1 : INT32_MAX;
}

} // namespace zelfin
