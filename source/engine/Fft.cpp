#include "Fft.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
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

    // The twiddle advances by complex multiplication rather than a fresh cos
    // and sin per butterfly: this is its step in a stage of length len.
    std::complex<double> stageStep (size_t len, bool inverse) noexcept
    {
        const double theta = (inverse ? twoPi : -twoPi) / static_cast<double> (len);
        return { std::cos (theta), std::sin (theta) };
    }

    // Inputs that the pruned first stages place directly; longer inputs take the full path.
    constexpr size_t maxPrunedInputs = 128;

    // The lowest `bits` bits of i in reverse order, a byte at a time from a table.
    constexpr auto byteReversals = []
    {
        std::array<uint8_t, 256> table {};
        for (unsigned i = 0; i < 256; ++i)
        {
            unsigned r = 0;
            for (unsigned b = 0; b < 8; ++b)
                r |= ((i >> b) & 1u) << (7 - b);
            table[i] = static_cast<uint8_t> (r);
        }
        return table;
    }();

    size_t reverseBits (size_t i, size_t bits) noexcept
    {
        if (bits <= 16)
            return static_cast<size_t> ((static_cast<unsigned> (byteReversals[i & 0xff]) << 8
                                         | byteReversals[(i >> 8) & 0xff]) >> (16 - bits));
        uint64_t r = 0;
        for (size_t shift = 0; shift < 64; shift += 8)
            r = (r << 8) | byteReversals[(i >> shift) & 0xff];
        return bits == 0 ? 0 : static_cast<size_t> (r >> (64 - bits));
    }

    // Stages with more butterflies than this per block keep the twiddle in a register.
    constexpr size_t maxStoredTwiddles = 512;

    // Four doubles side by side (two complex values): split into pairs on the
    // baseline x86-64, one register on machines with AVX2 (chosen when the
    // program starts). Both give the same results: no fused multiply-add.
    using Double4 = double __attribute__ ((vector_size (32)));

    // The butterflies j = 0 .. count - 1 of one block, two at a time, each part
    // the same sum of the same products as the one-at-a-time loop below.
    __attribute__ ((target_clones ("avx2", "default")))
    void butterfliesOfBlock (double* upper, double* lower, const double* twiddles, size_t count, bool writeLower) noexcept
    {
        size_t j = 0;
        for (; j + 2 <= count; j += 2)
        {
            Double4 a, u, w;
            std::memcpy (&a, lower + 2 * j, sizeof a);
            std::memcpy (&u, upper + 2 * j, sizeof u);
            std::memcpy (&w, twiddles + 2 * j, sizeof w);
            const Double4 wr = __builtin_shufflevector (w, w, 0, 0, 2, 2);
            const Double4 wi = __builtin_shufflevector (w, w, 1, 1, 3, 3) * Double4 { -1.0, 1.0, -1.0, 1.0 };
            const Double4 swapped = __builtin_shufflevector (a, a, 1, 0, 3, 2);
            // (ar wr + ai (-wi), ai wr + ar wi) for both butterflies.
            const Double4 v = a * wr + swapped * wi;
            const Double4 sum = u + v;
            std::memcpy (upper + 2 * j, &sum, sizeof sum);
            if (writeLower)
            {
                const Double4 difference = u - v;
                std::memcpy (lower + 2 * j, &difference, sizeof difference);
            }
        }
        for (; j < count; ++j)
        {
            const double wr = twiddles[2 * j], wi = twiddles[2 * j + 1], negativeWi = -wi;
            const double ar = lower[2 * j], ai = lower[2 * j + 1];
            const double vr = ar * wr + ai * negativeWi;
            const double vi = ai * wr + ar * wi;
            const double ur = upper[2 * j], ui = upper[2 * j + 1];
            upper[2 * j] = ur + vr;
            upper[2 * j + 1] = ui + vi;
            if (writeLower)
            {
                lower[2 * j] = ur - vr;
                lower[2 * j + 1] = ui - vi;
            }
        }
    }

}

std::vector<double> makeFftTwiddles (size_t n, bool inverse)
{
    std::vector<double> table (n >= 2 ? 2 * (n - 1) : 0);
    for (size_t len = 2; len <= n; len <<= 1)
    {
        const size_t half = len >> 1;
        const std::complex<double> step = stageStep (len, inverse);
        std::complex<double> w { 1.0, 0.0 };
        for (size_t j = 0; j < half; ++j)
        {
            table[2 * (half - 1 + j)] = w.real();
            table[2 * (half - 1 + j) + 1] = w.imag();
            w = multiply (w, step);
        }
    }
    return table;
}

void fftInPlace (std::vector<std::complex<double>>& data, bool inverse, size_t nonZeroInputs, size_t neededOutputs,
                 const double* twiddleTable) noexcept
{
    const size_t n = data.size();
    if (n < 2)
        return;

    size_t bits = 0;
    while ((size_t { 1 } << bits) < n)
        ++bits;

    // With inputs only below p (a power of two), every block of the first
    // stages, up to a length of n / p, pairs one input with zeros: each of its
    // butterflies adds and subtracts a zero, so the block ends up filled with
    // its first value, the input whose index is the block's bit-reversed
    // number. Fill the blocks straight from the inputs and start after those
    // stages; the inputs from nonZeroInputs on are never read.
    size_t firstLength = 2;
    size_t p = 1;
    while (p < nonZeroInputs && p < n)
        p <<= 1;
    if (p < n && p <= maxPrunedInputs)
    {
        std::array<std::complex<double>, maxPrunedInputs> inputs;
        std::copy (data.begin(), data.begin() + static_cast<std::ptrdiff_t> (nonZeroInputs), inputs.begin());
        std::fill (inputs.begin() + static_cast<std::ptrdiff_t> (nonZeroInputs), inputs.begin() + static_cast<std::ptrdiff_t> (p),
                   std::complex<double> {});

        const size_t block = n / p;
        size_t pBits = 0;
        while ((size_t { 1 } << pBits) < p)
            ++pBits;
        for (size_t r = 0; r < p; ++r)
        {
            const size_t start = reverseBits (r, pBits) * block;
            std::fill (data.begin() + static_cast<std::ptrdiff_t> (start),
                       data.begin() + static_cast<std::ptrdiff_t> (start + block), inputs[r]);
        }
        firstLength = block << 1;
    }
    else
    {
        if (nonZeroInputs < n)
            std::fill (data.begin() + static_cast<std::ptrdiff_t> (nonZeroInputs), data.end(), std::complex<double> {});
        for (size_t i = 1; i < n; ++i)
        {
            const size_t j = reverseBits (i, bits);
            if (i < j)
                std::swap (data[i], data[j]);
        }
    }

    double* const parts = reinterpret_cast<double*> (data.data());
    for (size_t len = firstLength; len <= n; len <<= 1)
    {
        const std::complex<double> step = stageStep (len, inverse);
        const size_t half = len >> 1;

        // Every block of a stage uses the same twiddle sequence, so it is
        // advanced once per stage and applied across the blocks. The butterfly
        // is written on the real and imaginary parts (which the standard lets a
        // complex array be read as), in an order the compiler can pair up; each
        // part is the same sum of the same products as the complex multiply.
        //
        // Once a half block holds all the outputs read, only the first of them
        // in each block are needed, and only their upper halves.
        const bool pruned = neededOutputs <= half;
        const size_t butterflies = pruned ? neededOutputs : half;

        // The stage's twiddles, advanced in the same order as ever; stored, so
        // that two neighbouring butterflies of a block run side by side.
        if (butterflies >= 2 && twiddleTable != nullptr)
        {
            for (size_t start = 0; start < n; start += len)
                butterfliesOfBlock (parts + 2 * start, parts + 2 * (start + half), twiddleTable + 2 * (half - 1),
                                    butterflies, ! pruned);
            continue;
        }
        if (butterflies >= 2 && butterflies <= maxStoredTwiddles)
        {
            std::array<double, 2 * maxStoredTwiddles> twiddles;
            std::complex<double> w { 1.0, 0.0 };
            for (size_t j = 0; j < butterflies; ++j)
            {
                twiddles[2 * j] = w.real();
                twiddles[2 * j + 1] = w.imag();
                w = multiply (w, step);
            }
            for (size_t start = 0; start < n; start += len)
                butterfliesOfBlock (parts + 2 * start, parts + 2 * (start + half), twiddles.data(), butterflies, ! pruned);
            continue;
        }

        std::complex<double> w { 1.0, 0.0 };
        for (size_t j = 0; j < butterflies; ++j)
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
                if (! pruned)
                {
                    lower[0] = ur - vr;
                    lower[1] = ui - vi;
                }
            }
            w = multiply (w, step);
        }
    }

    if (inverse)
    {
        const double scale = 1.0 / static_cast<double> (n);
        const size_t scaled = std::min (n, neededOutputs);
        for (size_t i = 0; i < scaled; ++i)
            data[i] *= scale;
    }
}

} // namespace zelfin
