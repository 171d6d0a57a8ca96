#pragma once

// How periodic a steady voiced signal is, measured without any pitch tracker:
// each cycle's length by matching it against the next (the lag of the best
// normalised correlation of one period's span, between samples by a parabola),
// and the harmonics-to-noise ratio from the normalised autocorrelation at the
// period over a long stretch.

#include "support/PitchEstimator.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace zelfin::test
{

namespace detail
{
    inline double spanCorrelation (const std::vector<float>& x, size_t start, size_t length, size_t lag)
    {
        double c = 0.0, e0 = 0.0, e1 = 0.0;
        for (size_t n = start; n < start + length; ++n)
        {
            const double a = x[n], b = x[n + lag];
            c += a * b;
            e0 += a * a;
            e1 += b * b;
        }
        return e0 > 0.0 && e1 > 0.0 ? c / std::sqrt (e0 * e1) : 0.0;
    }

    // The best correlation within 3 samples of the nominal period and its lag
    // between samples.
    struct Peak { double lag; double value; };

    inline Peak correlationPeak (const std::vector<float>& x, size_t start, size_t length, double nominalPeriod)
    {
        const auto centre = static_cast<size_t> (std::lround (nominalPeriod));
        size_t best = centre;
        double bestValue = -2.0;
        for (size_t lag = centre - 3; lag <= centre + 3; ++lag)
        {
            const double v = spanCorrelation (x, start, length, lag);
            if (v > bestValue)
            {
                bestValue = v;
                best = lag;
            }
        }
        const double left = spanCorrelation (x, start, length, best - 1);
        const double right = spanCorrelation (x, start, length, best + 1);
        const double offset = vertexOffset (left, bestValue, right);
        return { static_cast<double> (best) + offset, bestValue - 0.25 * (left - right) * offset };
    }
}

// The lengths of successive cycles of x[from, to) in samples, for a signal whose
// period is near nominalPeriod.
inline std::vector<double> cycleLengths (const std::vector<float>& x, size_t from, size_t to, double nominalPeriod)
{
    std::vector<double> lengths;
    const auto span = static_cast<size_t> (std::lround (nominalPeriod));
    for (double start = static_cast<double> (from); start + 2.0 * nominalPeriod + 4.0 < static_cast<double> (to);)
    {
        const auto s = static_cast<size_t> (std::lround (start));
        const double length = detail::correlationPeak (x, s, span, nominalPeriod).lag;
        lengths.push_back (length);
        start += length;
    }
    return lengths;
}

// Jitter (local): the mean absolute difference of successive cycle lengths
// over their mean, in percent.
inline double jitterPercent (const std::vector<double>& lengths)
{
    double differences = 0.0, total = 0.0;
    for (size_t i = 0; i < lengths.size(); ++i)
    {
        total += lengths[i];
        if (i > 0)
            differences += std::abs (lengths[i] - lengths[i - 1]);
    }
    const double n = static_cast<double> (lengths.size());
    return n > 1.0 ? 100.0 * (differences / (n - 1.0)) / (total / n) : 0.0;
}

// Harmonics-to-noise ratio in dB of x[from, to): with r the normalised
// autocorrelation at the period, the periodic share r against the rest 1 - r.
// The parabola between lags resolves r no finer than about 1e-6, so the ratio
// reads at most 60 dB; an exactly periodic signal reads that too.
inline double harmonicsToNoiseDb (const std::vector<float>& x, size_t from, size_t to, double nominalPeriod)
{
    constexpr double maxCorrelation = 1.0 - 1.0e-6;
    const auto length = to - from - static_cast<size_t> (std::ceil (nominalPeriod)) - 4;
    const double r = std::min (detail::correlationPeak (x, from, length, nominalPeriod).value, maxCorrelation);
    return 10.0 * std::log10 (r / (1.0 - r));
}

} // namespace zelfin::test
