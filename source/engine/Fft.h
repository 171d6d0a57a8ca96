#pragma once

#include <complex>
#include <vector>

namespace zelfin
{

// In-place radix-2 transform of a power-of-two length; the inverse is scaled by
// 1 / length. Forward: X[k] = sum of x[m] e^(-2 pi i k m / n). Allocates nothing.
void fftInPlace (std::vector<std::complex<double>>& data, bool inverse) noexcept;

} // namespace zelfin
