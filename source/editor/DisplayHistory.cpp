/*
 * Implements the display ring's append, the check for engine rows overwritten during a copy, and
 * one feed tick that copies rows from CorrectionEngine.
 */
#include "DisplayHistory.h"

#include <algorithm>

namespace zelfin
{

void DisplayHistory::append (float detected, float output, float target) noexcept
{
    detectedRing[writeIndex] = detected;
    outputRing[writeIndex] = output;
    targetRing[writeIndex] = target;
    writeIndex = (writeIndex + 1) % displayHistoryLength;
    // count stops at the ring length, while writeIndex keeps wrapping.
    count = std::min (count + 1, displayHistoryLength);
    ++appendedRows;
}

uint32_t countOverwrittenRows (uint32_t firstRow, uint32_t copied, uint32_t countAfterCopy) noexcept
{
    // Row firstRow + i is lost when the writer has reached row firstRow + i + historySize.
    const uint32_t reach = countAfterCopy - firstRow;
    const auto ringLength = static_cast<uint32_t> (CorrectionEngine::historySize);
    // Example with a ring of L rows: firstRow 100, copied 10, countAfterCopy 100 + L + 3. That
    // gives reach L + 3, so min (10, 4) = 4 rows, 100 to 103, are lost.
    return reach >= ringLength ? std::min (copied, reach - ringLength + 1) : 0;
}

double pullPitchRows (const CorrectionEngine& engine, DisplayHistory& history, PitchFeedCursor cursor) noexcept
{
    copyNewPitchRows (engine.pitchHistory.data(),
                      [&engine] { return engine.historyWriteCount.load (std::memory_order_acquire); },
                      history, cursor);

    // Rows per second is the decimated sample rate divided by the detection hop; for example,
    // 16000 / 40 = 400.
    return engine.decimatedRate.load (std::memory_order_acquire) / engine.yinHop.load (std::memory_order_acquire);
}

} // namespace zelfin
