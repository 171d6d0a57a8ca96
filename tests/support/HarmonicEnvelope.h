#pragma once

// A formant measure for steady voiced signals that fits no model: the level of
// every harmonic, each by a Hann-windowed DFT at exactly k x f0, joined by
// straight lines in dB. Two such envelopes give the factor by which one is the
// other stretched along the frequency axis.

#include <cmath>
#include <complex>
#include <vector>

namespace zelfin::test
{

struct HarmonicEnvelope
{
    double f0Hz = 0.0;
    std::vector<double> levelsDb;   // harmonic k at index k - 1

    double highestHz() const { return f0Hz * static_cast<double> (levelsDb.size()); }

    // Straight lines in dB between neighbouring harmonics; NaN outside them.
    double decibelsAt (double hz) const
    {
        const double k = hz / f0Hz;
        if (! (k >= 1.0 && k <= static_cast<double> (levelsDb.size())))
            return std::nan ("");
        const auto i = std::min (static_cast<size_t> (k), levelsDb.size() - 1);
        const double share = k - static_cast<double> (i);
        return i == 0 ? levelsDb[0] : (1.0 - share) * levelsDb[i - 1] + share * levelsDb[i];
    }
};

// The harmonics of x up to maxHz, for a signal whose fundamental is f0Hz. The
// DFT's phasor turns by multiplication, renormalised now and then, so a long
// stretch costs no trigonometry per sample.
inline HarmonicEnvelope measureHarmonics (const std::vector<float>& x, double sampleRate, double f0Hz, double maxHz)
{
    HarmonicEnvelope envelope;
    envelope.f0Hz = f0Hz;
    const double n = static_cast<double> (x.size());
    std::vector<double> windowed (x.size());
    for (size_t i = 0; i < x.size(); ++i)
        windowed[i] = (0.5 - 0.5 * std::cos (2.0 * M_PI * (static_cast<double> (i) + 0.5) / n)) * x[i];

    for (double hz = f0Hz; hz <= maxHz; hz += f0Hz)
    {
        const auto turn = std::polar (1.0, -2.0 * M_PI * hz / sampleRate);
        std::complex<double> phasor = 1.0, sum;
        for (size_t i = 0; i < x.size(); ++i)
        {
            sum += windowed[i] * phasor;
            phasor *= turn;
            if ((i & 1023) == 1023)
                phasor /= std::abs (phasor);
        }
        envelope.levelsDb.push_back (20.0 * std::log10 (std::abs (sum) + 1.0e-30));
    }
    return envelope;
}

// The warp factor w for which after(f) best matches before(f / w) over the
// harmonics of `after` in [lowHz, highHz], up to a level offset: the least mean
// square of the dB differences about their mean, searched on a 0.1 % grid over
// 0.3 .. 3.5. Factors that would read `before` beyond its harmonics are skipped.
inline double fitWarpFactor (const HarmonicEnvelope& before, const HarmonicEnvelope& after,
                             double lowHz = 300.0, double highHz = 3500.0)
{
    double bestFactor = std::nan (""), bestCost = 1.0e300;
    for (double w = 0.3; w <= 3.5; w *= 1.001)
    {
        std::vector<double> differences;
        bool covered = true;
        for (size_t k = 1; k <= after.levelsDb.size() && covered; ++k)
        {
            const double hz = after.f0Hz * static_cast<double> (k);
            if (hz < lowHz || hz > highHz)
                continue;
            const double reference = before.decibelsAt (hz / w);
            covered = ! std::isnan (reference);
            differences.push_back (after.levelsDb[k - 1] - reference);
        }
        if (! covered || differences.size() < 3)
            continue;

        double mean = 0.0;
        for (const double d : differences)
            mean += d / static_cast<double> (differences.size());
        double cost = 0.0;
        for (const double d : differences)
            cost += (d - mean) * (d - mean);
        cost /= static_cast<double> (differences.size());

        if (cost < bestCost)
        {
            bestCost = cost;
            bestFactor = w;
        }
    }
    return bestFactor;
}

} // namespace zelfin::test
