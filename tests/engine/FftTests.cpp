/*
 * Checks zelfin::fftInPlace against a direct DFT sum and against a plain radix-2 loop, bit for
 * bit. It also checks the pruned form, which takes only leading inputs as nonzero, computes only
 * leading outputs and can take a precomputed twiddle table. The forward transform is unscaled and
 * the inverse divides by n, as the round-trip and known-spectra tests require. Inputs come from a
 * seeded generator, so every run compares the same numbers.
 */
#include "engine/Fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <utility>
#include <vector>

using Signal = std::vector<std::complex<double>>;

namespace
{
// Real and imaginary parts are independent uniform draws in [-1, 1); the seed fixes the sequence.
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

// The transform in its plainest form: bit reversal, then per stage and block a
// twiddle that starts at 1 and advances by complex multiplication.
void textbookFft (Signal& data, bool inverse)
{
    const size_t n = data.size();
    // j tracks the bit reversal of i: adding one in reversed order clears set bits from the top
    // down, then sets the first clear one. For n = 8, i = 3 gives j = 6. The swap happens only
    // when i < j, so each pair is swapped once.
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n / 2;
        while (j & bit)
        {
            j ^= bit;
            bit /= 2;
        }
        j ^= bit;
        if (i < j)
            std::swap (data[i], data[j]);
    }
    // The product is written out term by term, so the reference uses exactly these four multiplies
    // and two adds per complex product, and the bit-exact comparison depends on that.
    const auto times = [] (std::complex<double> a, std::complex<double> b) -> std::complex<double>
    {
        return { a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real() };
    };
    // Stage lengths double from 2 up to n; within each block, element j is paired with j + len/2.
    for (size_t len = 2; len <= n; len *= 2)
    {
        const double theta = (inverse ? 1.0 : -1.0) * 6.28318530717958 / (double) len;
        const std::complex<double> step { std::cos (theta), std::sin (theta) };
        for (size_t s = 0; s < n; s += len)
        {
            // The twiddle restarts at 1 in every block and advances by one multiplication per
            // butterfly, so its rounding builds up along the block.
            std::complex<double> w { 1.0, 0.0 };
            for (size_t j = 0; j < len / 2; ++j)
            {
                const auto u = data[s + j];
                const auto v = times (data[s + j + len / 2], w);
                data[s + j] = u + v;
                data[s + j + len / 2] = u - v;
                w = times (w, step);
            }
        }
    }
    // Only the inverse is scaled by 1/n.
    if (inverse)
        for (auto& x : data)
            x /= (double) n;
}

// Largest complex distance over the elements of a; b must be at least as long.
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
        // The allowance grows with the length, 1e-9 × 1024 ≈ 1e-6 for the largest case, since the
        // direct sum adds n terms per bin.
        EXPECT_LT (largestDifference (spectrum, naiveDft (input)), 1e-9 * (double) c.length);

        auto roundTrip = spectrum;
        zelfin::fftInPlace (roundTrip, true);
        // Transforming the forward result back must return the input to within 1e-12, which also
        // places the 1/n scaling on the inverse.
        EXPECT_LT (largestDifference (roundTrip, input), 1e-12);
    }
}

// The loops are arranged for speed; the numbers must stay those of the plain form.
TEST (Fft, SameBitsAsTheTextbookLoops)
{
    for (const bool inverse : { false, true })
    {
        // Both buffers start equal, and every output is compared with ASSERT_EQ, so any change in
        // the order of operations fails on a single bit.
        auto fast = randomSignal (1024, 7), plain = fast;
        zelfin::fftInPlace (fast, inverse);
        textbookFft (plain, inverse);
        for (size_t k = 0; k < fast.size(); ++k)
        {
            ASSERT_EQ (fast[k].real(), plain[k].real()) << k;
            ASSERT_EQ (fast[k].imag(), plain[k].imag()) << k;
        }
    }
}

// Skipping zero input, unread output, or advancing the twiddles ahead must not
// change a bit of the outputs that are read.
TEST (Fft, PrunedAndTabledTransformsGiveTheSameBits)
{
    // nonZeroInputs counts the leading inputs that may be nonzero, neededOutputs the leading
    // outputs compared, and table whether the precomputed twiddles are passed.
    struct Case { bool inverse; size_t nonZeroInputs, neededOutputs; bool table; const char* what; };
    const Case cases[] = {
        { false, 45, 1024, false, "a 44-pole polynomial in" },
        { false, 57, 513, true, "56 poles, half the spectrum read, tabled twiddles" },
        { false, 1, 1024, false, "a single input" },
        { true, 1024, 45, false, "45 lags read" },
        { true, 1024, 57, true, "57 lags read, tabled twiddles" },
        { true, 1024, 1024, true, "everything, tabled twiddles" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto full = randomSignal (1024, 11);
        for (size_t k = c.nonZeroInputs; k < full.size(); ++k)
            full[k] = 0.0;
        // The pruned transform takes the tail as zero whatever it holds.
        auto pruned = randomSignal (1024, 12);
        // Only the leading nonZeroInputs entries match the reference; pruned keeps other random
        // values after them, so any read of that tail would change its outputs.
        std::copy (full.begin(), full.begin() + (std::ptrdiff_t) c.nonZeroInputs, pruned.begin());

        const auto twiddles = zelfin::makeFftTwiddles (1024, c.inverse);
        zelfin::fftInPlace (full, c.inverse);
        // The full transform is the reference; the pruned call passes nullptr when no table is
        // used.
        zelfin::fftInPlace (pruned, c.inverse, c.nonZeroInputs, c.neededOutputs, c.table ? twiddles.data() : nullptr);
        for (size_t k = 0; k < c.neededOutputs; ++k)
        {
            ASSERT_EQ (pruned[k].real(), full[k].real()) << k;
            ASSERT_EQ (pruned[k].imag(), full[k].imag()) << k;
        }
    }
}

TEST (Fft, KnownSpectra)
{
    constexpr size_t n = 1024;
    Signal impulse (n);
    // A unit impulse at index 0 transforms to 1 in every bin.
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
        // For n = 1024 the expected bins are 5 and 1019, each with magnitude 512.
        const double expected = (k == 5 || k == n - 5) ? 0.5 * n : 0.0;
        ASSERT_NEAR (std::abs (cosine[k]), expected, 1e-9) << "bin " << k;
    }
}
