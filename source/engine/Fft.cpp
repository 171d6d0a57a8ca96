#include "Fft.h"

#include <cmath>
#include <utility>

namespace zelfin
{

namespace
{
    constexpr double twoPi = 6.28318530717958;

    // Written out so that the finite path never goes through the library's
    // NaN-recovering complex multiply.
    std::complex<double> multiply (std::complex<double> a, std::complex<double> b) noexcept
    {
        return { a.real() * b.real() - a.imag() * b.imag(),
                 a.real() * b.imag() + a.imag() * b.real() };
    }
}

void fftInPlace (std::vector<std::complex<double>>& data, bool inverse) noexcept
{
    const size_t n = data.size();
    if (n < 2)
        return;

    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;

        if (i < j)
            std::swap (data[i], data[j]);
    }

    for (size_t len = 2; len <= n; len <<= 1)
    {
        const double theta = (inverse ? twoPi : -twoPi) / static_cast<double> (len);
        // The twiddle advances by complex multiplication rather than a fresh
        // cos and sin per butterfly.
        const std::complex<double> step { std::cos (theta), std::sin (theta) };
        const size_t half = len >> 1;

        // Every block of a stage uses the same twiddle sequence, so it is
        // advanced once per stage and applied across the blocks.
        std::complex<double> w { 1.0, 0.0 };
        for (size_t j = 0; j < half; ++j)
        {
            for (size_t start = 0; start < n; start += len)
            {
                const auto u = data[start + j];
                const auto v = multiply (data[start + j + half], w);
                data[start + j] = u + v;
                data[start + j + half] = u - v;
            }
            w = multiply (w, step);
        }
    }

    if (inverse)
    {
        const double scale = 1.0 / static_cast<double> (n);
        for (auto& x : data)
            x *= scale;
    }
}

} // namespace zelfin
