#pragma once

// A pitch meter for tests, deliberately unlike the engine's detector: the
// normalised autocorrelation of a window, its first peak that comes within 10 %
// of the best one, and a parabolic fit refined on the peak several periods out,
// which divides the fitting error by the number of periods.

#include <algorithm>
#include <cmath>
#include <vector>

namespace zelfin::test
{

namespace detail
{
    // Correlation of x with itself shifted by lag, normalised over the overlap.
    inline double normalisedCorrelation (const float* x, int n, int lag)
    {
        double c = 0.0, e0 = 0.0, e1 = 0.0;
        for (int i = 0; i + lag < n; ++i)
        {
            const double a = x[i], b = x[i + lag];
            c += a * b;
            e0 += a * a;
            e1 += b * b;
        }
        return e0 > 0.0 && e1 > 0.0 ? c / std::sqrt (e0 * e1) : 0.0;
    }

    inline double vertexOffset (double a, double b, double c)
    {
        const double den = a - 2.0 * b + c;
        return std::abs (den) > 1e-15 ? std::clamp (0.5 * (a - c) / den, -0.5, 0.5) : 0.0;
    }
}

// The fundamental of x[0..n) in Hz, or 0 when nothing periodic is found.
inline double estimatePitchHz (const float* x, int n, double sampleRateHz, double minHz, double maxHz)
{
    using detail::normalisedCorrelation;

    const int minLag = std::max (2, static_cast<int> (std::floor (sampleRateHz / maxHz)));
    const int maxLag = std::min (n / 2, static_cast<int> (std::ceil (sampleRateHz / minHz)));
    if (maxLag <= minLag + 2)
        return 0.0;

    std::vector<double> r (static_cast<size_t> (maxLag + 2), 0.0);
    double best = 0.0;
    for (int lag = minLag - 1; lag <= maxLag + 1; ++lag)
    {
        r[static_cast<size_t> (lag)] = normalisedCorrelation (x, n, lag);
        if (lag >= minLag && lag <= maxLag)
            best = std::max (best, r[static_cast<size_t> (lag)]);
    }
    if (best <= 0.3)
        return 0.0;

    int peak = -1;
    for (int lag = minLag; lag <= maxLag && peak < 0; ++lag)
    {
        const double v = r[static_cast<size_t> (lag)];
        if (v >= 0.9 * best && v >= r[static_cast<size_t> (lag - 1)] && v >= r[static_cast<size_t> (lag + 1)])
            peak = lag;
    }
    if (peak < 0)
        return 0.0;

    const auto at = [&r] (int lag) { return r[static_cast<size_t> (lag)]; };
    double periodSamples = peak + detail::vertexOffset (at (peak - 1), at (peak), at (peak + 1));

    // The same fit on the peak m periods out has m times less error per period.
    const int periods = static_cast<int> ((n / 2) / periodSamples);
    if (periods >= 2)
    {
        const int centre = static_cast<int> (std::lround (periods * periodSamples));
        int bestLag = centre;
        double bestValue = -2.0;
        for (int lag = centre - 3; lag <= centre + 3; ++lag)
        {
            const double v = normalisedCorrelation (x, n, lag);
            if (v > bestValue)
            {
                bestValue = v;
                bestLag = lag;
            }
        }
        const double offset = detail::vertexOffset (normalisedCorrelation (x, n, bestLag - 1), bestValue,
                                                    normalisedCorrelation (x, n, bestLag + 1));
        periodSamples = (bestLag + offset) / periods;
    }
    return sampleRateHz / periodSamples;
}

inline double centsBetween (double hz, double referenceHz)
{
    return 1200.0 * std::log2 (hz / referenceHz);
}

// Pitch every hopSamples over windows of windowSamples; 0 where no pitch is found.
inline std::vector<double> pitchTrack (const std::vector<float>& x, int first, int last, int windowSamples, int hopSamples,
                                       double sampleRateHz, double minHz, double maxHz)
{
    std::vector<double> track;
    for (int start = first; start + windowSamples <= last; start += hopSamples)
        track.push_back (estimatePitchHz (x.data() + start, windowSamples, sampleRateHz, minHz, maxHz));
    return track;
}

} // namespace zelfin::test
