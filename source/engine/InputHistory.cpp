/*
 * Sizes both history rings, clears them and restarts writing at position zero; prepare allocates
 * and reset only clears.
 */
#include "InputHistory.h"

#include <algorithm>

namespace zelfin
{

void InputHistory::prepare (int32_t length)
{
    ringSize = length;
    // Masking positions into slots needs length to be a power of two.
    ringMask = ringSize - 1;
    inputRing.assign (static_cast<size_t> (ringSize), 0.0f);
    analysisRing.assign (static_cast<size_t> (ringSize), 0.0f);
    reset();
}

void InputHistory::reset() noexcept
{
    std::fill (inputRing.begin(), inputRing.end(), 0.0f);
    std::fill (analysisRing.begin(), analysisRing.end(), 0.0f);
    writePosition = 0;
}

} // namespace zelfin
