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

    double* const parts = reinterpret_cast<double*> (data.data());
    for (size_t len = 2; len <= n; len <<= 1)
    {
        const double theta = (inverse ? twoPi : -twoPi) / static_cast<double> (len);
        // The twiddle advances by complex multiplication rather than a fresh
        // cos and sin per butterfly.
        const std::complex<double> step { std::cos (theta), std::sin (theta) };
        const size_t half = len >> 1;

        // Every block of a stage uses the same twiddle sequence, so it is
        // advanced once per stage and applied across the blocks. The butterfly
        // is written on the real and imaginary parts (which the standard lets a
        // complex array be read as), in an order the compiler can pair up; each
        // part is the same sum of the same products as the complex multiply.
        std::complex<double> w { 1.0, 0.0 };
        for (size_t j = 0; j < half; ++j)
        {
            const double wr = w.real(), wi = w.imag(), negativeWi = -wi;
            for (size_t start = 0; start < n; start += len)
            {
                double* const upper = parts + 2 * (start + j);
                double* const lower = parts + 2 * (start + j + half);
                const double ar = lower[0], ai = lower[1];
                const double vr = ar * wr + ai * negativeWi;
                const double vi = ai * wr + ar * wi;
                const double ur = upper[0], ui = upper[1];
                upper[0] = ur + vr;
                upper[1] = ui + vi;
                lower[0] = ur - vr;
                lower[1] = ui - vi;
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
