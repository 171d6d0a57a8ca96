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
//
// twiddles, when given, is makeFftTwiddles of the same length and direction:
// the same values the transform would advance to, computed once ahead.
void fftInPlace (std::vector<std::complex<double>>& data, bool inverse,
                 size_t nonZeroInputs = SIZE_MAX, size_t neededOutputs = SIZE_MAX,
                 const double* twiddles = nullptr) noexcept;

// Every stage's twiddles of an n-point transform in one direction, as
// fftInPlace advances them, real and imaginary parts interleaved; the stage
// of half length h starts at complex entry h - 1. Allocates.
std::vector<double> makeFftTwiddles (size_t n, bool inverse);

} // namespace zelfin
