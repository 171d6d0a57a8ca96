#include "engine/Fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

using Signal = std::vector<std::complex<double>>;

namespace
{
Signal randomSignal (size_t n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> uniform (-1.0, 1.0);
    Signal x (n);
    for (auto& v : x)
        v = { uniform (rng), uniform (rng) };
    return x;
}

// The definition, summed directly: X[k] = sum x[m] e^(-2 pi i k m / n).
Signal naiveDft (const Signal& x)
{
    const size_t n = x.size();
    Signal result (n);
    for (size_t k = 0; k < n; ++k)
        for (size_t m = 0; m < n; ++m)
            result[k] += x[m] * std::polar (1.0, -2.0 * M_PI * (double) ((k * m) % n) / (double) n);
    return result;
}

double largestDifference (const Signal& a, const Signal& b)
{
    double worst = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max (worst, std::abs (a[i] - b[i]));
    return worst;
}
}

TEST (Fft, ForwardMatchesTheDefinitionAndInverseRoundTrips)
{
    struct Case { size_t length; const char* what; };
    const Case cases[] = {
        { 1, "a single point is its own transform" },
        { 2, "one butterfly" },
        { 16, "a few stages" },
        { 1024, "the envelope size" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto input = randomSignal (c.length, (unsigned) c.length);

        auto spectrum = input;
        zelfin::fftInPlace (spectrum, false);
        EXPECT_LT (largestDifference (spectrum, naiveDft (input)), 1e-9 * (double) c.length);

        auto roundTrip = spectrum;
        zelfin::fftInPlace (roundTrip, true);
        EXPECT_LT (largestDifference (roundTrip, input), 1e-12);
    }
}

TEST (Fft, KnownSpectra)
{
    constexpr size_t n = 1024;
    Signal impulse (n);
    impulse[0] = 1.0;
    zelfin::fftInPlace (impulse, false);
    for (const auto& v : impulse)
        ASSERT_LT (std::abs (v - 1.0), 1e-12);

    // A cosine at bin 5 lands half its n in bins 5 and n - 5, nothing elsewhere.
    Signal cosine (n);
    for (size_t m = 0; m < n; ++m)
        cosine[m] = std::cos (2.0 * M_PI * 5.0 * (double) m / (double) n);
    zelfin::fftInPlace (cosine, false);
    for (size_t k = 0; k < n; ++k)
    {
        const double expected = (k == 5 || k == n - 5) ? 0.5 * n : 0.0;
        ASSERT_NEAR (std::abs (cosine[k]), expected, 1e-9) << "bin " << k;
    }
}
