#pragma once

#include <cmath>

namespace zelfin
{

// Hosts can hand over 0, negative or non-finite rates before they know better.
// Everything derived from the rate (filters, rings, ramps) must stay finite and
// bounded, so such values are mapped into the range of real audio interfaces.
constexpr double defaultSampleRateHz = 48000.0;
constexpr double minSampleRateHz = 8000.0;
constexpr double maxSampleRateHz = 384000.0;

// The rates the engines are built for; at any other the processor corrects nothing.
inline bool isSupportedSampleRate (double sampleRateHz) noexcept
{
    return std::isfinite (sampleRateHz) && sampleRateHz >= minSampleRateHz && sampleRateHz <= maxSampleRateHz;
}

inline double sanitiseSampleRate (double sampleRateHz) noexcept
{
    if (! std::isfinite (sampleRateHz) || sampleRateHz <= 0.0)
        return defaultSampleRateHz;

    return std::fmin (std::fmax (sampleRateHz, minSampleRateHz), maxSampleRateHz);
}

} // namespace zelfin
