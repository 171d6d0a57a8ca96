#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zelfin
{

// In-place radix-2 transform of a power-of-two length; the inverse is scaled by
// 1 / length. Forward: X[k] = sum of x[m] e^(-2 pi i k m / n). Allocates nothing.
//
// A caller whose input is zero from index nonZeroInputs on (those entries are
// taken as zero, whatever they hold), or that reads only the outputs below
// neededOutputs, may say so: the butterflies that only move zeros or feed
// unread outputs are skipped, and the outputs that are read come out as the
// full transform gives them. The other outputs are left undefined.
void fftInPlace (std::vector<std::complex<double>>& data, bool inverse,
                 size_t nonZeroInputs = SIZE_MAX, size_t neededOutputs = SIZE_MAX) noexcept;

} // namespace zelfin
