#pragma once

// An independent formant estimate for the tests: the signal is low-passed and
// decimated to about 12 kHz, pre-emphasised, Hann-windowed and fitted with a
// 14-pole model by the autocorrelation method; the formants are the lowest
// peaks of that model's envelope, and two envelopes can be compared in shape.

#include <algorithm>
#include <cmath>
#include <vector>

namespace zelfin::test
{

// The all-pole fit of a signal's spectral envelope (see above).
struct AllPoleEnvelope
{
    std::vector<double> a;   // 1, a1 .. a14
    double rate = 12000.0;   // of the decimated signal

    double powerAt (double hz) const
    {
        double re = 0.0, im = 0.0;
        for (size_t i = 0; i < a.size(); ++i)
        {
            re += a[i] * std::cos (2.0 * M_PI * hz * (double) i / rate);
            im -= a[i] * std::sin (2.0 * M_PI * hz * (double) i / rate);
        }
        return 1.0 / (re * re + im * im);
    }

    double decibelsAt (double hz) const { return 10.0 * std::log10 (powerAt (hz)); }
};

inline AllPoleEnvelope fitEnvelope (const std::vector<float>& x, double sampleRate)
{
    const int factor = std::max (1, (int) std::lround (sampleRate / 12000.0));
    const double rate = sampleRate / factor;

    // Windowed-sinc low-pass at 0.4 x the decimated rate.
    constexpr int taps = 127;
    std::vector<double> kernel (taps);
    const double cutoff = 0.4 / factor;
    for (int i = 0; i < taps; ++i)
    {
        const double m = i - (taps - 1) / 2.0;
        const double sinc = i == (taps - 1) / 2 ? 2.0 * cutoff : std::sin (2.0 * M_PI * cutoff * m) / (M_PI * m);
        kernel[(size_t) i] = sinc * (0.42 - 0.5 * std::cos (2.0 * M_PI * i / (taps - 1))
                                          + 0.08 * std::cos (4.0 * M_PI * i / (taps - 1)));
    }

    std::vector<double> y;
    for (size_t n = taps; n < x.size(); n += (size_t) factor)
    {
        double s = 0.0;
        for (int i = 0; i < taps; ++i)
            s += kernel[(size_t) i] * x[n - (size_t) i];
        y.push_back (s);
    }

    for (size_t n = y.size(); n-- > 1;)
        y[n] -= 0.9 * y[n - 1];
    for (size_t n = 0; n < y.size(); ++n)
        y[n] *= 0.5 - 0.5 * std::cos (2.0 * M_PI * (n + 0.5) / (double) y.size());

    constexpr int order = 14;
    std::vector<double> r (order + 1, 0.0);
    for (int l = 0; l <= order; ++l)
        for (size_t n = (size_t) l; n < y.size(); ++n)
            r[(size_t) l] += y[n] * y[n - (size_t) l];

    std::vector<double> a (order + 1, 0.0), previous;
    a[0] = 1.0;
    double error = r[0] * (1.0 + 1.0e-9);
    for (int i = 1; i <= order && error > 0.0; ++i)
    {
        double acc = r[(size_t) i];
        for (int j = 1; j < i; ++j)
            acc += a[(size_t) j] * r[(size_t) (i - j)];
        const double k = -acc / error;
        previous = a;
        for (int j = 1; j < i; ++j)
            a[(size_t) j] = previous[(size_t) j] + k * previous[(size_t) (i - j)];
        a[(size_t) i] = k;
        error *= 1.0 - k * k;
    }

    return { a, rate };
}

// The lowest `count` peaks of the fitted envelope above 150 Hz.
inline std::vector<double> formantPeaksHz (const std::vector<float>& x, double sampleRate, size_t count = 2)
{
    const auto envelope = fitEnvelope (x, sampleRate);
    constexpr double stepHz = 2.0, lowestHz = 150.0;
    std::vector<double> peaks;
    double before = envelope.powerAt (lowestHz - stepHz), here = envelope.powerAt (lowestHz);
    for (double hz = lowestHz; hz < 0.45 * envelope.rate && peaks.size() < count; hz += stepHz)
    {
        const double after = envelope.powerAt (hz + stepHz);
        if (here > before && here >= after)
            peaks.push_back (hz);
        before = here;
        here = after;
    }
    return peaks;
}

// How far apart two envelopes are in shape: the RMS difference in dB over
// [lowHz, highHz] after their mean difference (the level) is taken out, with
// `other` read at f / otherScale (its formants moved by otherScale).
inline double envelopeDistanceDb (const AllPoleEnvelope& envelope, const AllPoleEnvelope& other,
                                  double otherScale = 1.0, double lowHz = 200.0, double highHz = 3500.0)
{
    std::vector<double> differences;
    for (double hz = lowHz; hz <= highHz; hz += 10.0)
        differences.push_back (envelope.decibelsAt (hz) - other.decibelsAt (hz / otherScale));
    double mean = 0.0;
    for (const double d : differences)
        mean += d / (double) differences.size();
    double sum = 0.0;
    for (const double d : differences)
        sum += (d - mean) * (d - mean);
    return std::sqrt (sum / (double) differences.size());
}

// The power-weighted mean frequency of an envelope over [lowHz, highHz].
inline double envelopeCentroidHz (const AllPoleEnvelope& envelope, double lowHz = 200.0, double highHz = 3500.0)
{
    double weighted = 0.0, total = 0.0;
    for (double hz = lowHz; hz <= highHz; hz += 10.0)
    {
        weighted += hz * envelope.powerAt (hz);
        total += envelope.powerAt (hz);
    }
    return weighted / total;
}

} // namespace zelfin::test
