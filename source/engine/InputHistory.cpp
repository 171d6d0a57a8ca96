#include "InputHistory.h"

#include <algorithm>
#include <cmath>

namespace zelfin
{

void InputHistory::prepare (int32_t length)
{
    ringSize = length;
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

float InputHistory::readInterpolated (double position) const noexcept
{
    const double whole = std::floor (position);
    const auto i = static_cast<int64_t> (whole);
    const auto t = static_cast<float> (position - whole);
    const float p0 = inputAt (i - 1), p1 = inputAt (i), p2 = inputAt (i + 1), p3 = inputAt (i + 2);

    const float c3 = (p1 - p2) * 1.5f + (p3 - p0) * 0.5f;
    const float c2 = ((p0 - 2.5f * p1) + (p2 + p2)) - 0.5f * p3;
    const float c1 = (p2 - p0) * 0.5f;
    return ((c3 * t + c2) * t + c1) * t + p1;
}

} // namespace zelfin
