#pragma once

// A sung vowel with known formants for the tests: every harmonic of f0 below
// 0.45 x the rate, weighted by a 1/k source tilt and by the magnitude responses
// of one two-pole resonance per formant. Plain C++, usable by every test binary.

#include <cmath>
#include <vector>

namespace zelfin::test
{

struct Formant
{
    double frequencyHz;
    double bandwidthHz;
};

inline double resonanceMagnitude (const Formant& f, double hz, double sampleRate)
{
    const double r = std::exp (-M_PI * f.bandwidthHz / sampleRate);
    const double theta = 2.0 * M_PI * f.frequencyHz / sampleRate;
    const double w = 2.0 * M_PI * hz / sampleRate;
    // |1 / ((1 - p e^-jw)(1 - p* e^-jw))| with p = r e^(j theta)
    const double d1 = std::hypot (1.0 - r * std::cos (w - theta), r * std::sin (w - theta));
    const double d2 = std::hypot (1.0 - r * std::cos (w + theta), r * std::sin (w + theta));
    return 1.0 / (d1 * d2);
}

// The four lowest formants of an open "a", the default for the tests.
inline std::vector<Formant> openVowel() { return { { 700.0, 90.0 }, { 1800.0, 120.0 }, { 2600.0, 160.0 }, { 3400.0, 200.0 } }; }

// peakLevel is the largest magnitude of the rendered vowel.
inline std::vector<float> renderHarmonicVowel (double f0Hz, const std::vector<Formant>& formants,
                                               double sampleRate, int numSamples, double peakLevel = 0.5)
{
    std::vector<double> amplitudes;
    for (int k = 1; k * f0Hz < 0.45 * sampleRate; ++k)
    {
        double a = 1.0 / k;
        for (const auto& f : formants)
            a *= resonanceMagnitude (f, k * f0Hz, sampleRate);
        amplitudes.push_back (a);
    }

    std::vector<double> signal ((size_t) numSamples, 0.0);
    for (size_t k = 0; k < amplitudes.size(); ++k)
    {
        // Phases spread the harmonics so the waveform has no single huge spike.
        const double phase = 0.7 * (double) (k * k);
        const double w = 2.0 * M_PI * f0Hz * (double) (k + 1) / sampleRate;
        for (int n = 0; n < numSamples; ++n)
            signal[(size_t) n] += amplitudes[k] * std::sin (w * n + phase);
    }

    double peak = 1.0e-30;
    for (const double s : signal)
        peak = std::max (peak, std::abs (s));

    std::vector<float> out ((size_t) numSamples);
    for (size_t n = 0; n < out.size(); ++n)
        out[n] = (float) (signal[n] * peakLevel / peak);
    return out;
}

} // namespace zelfin::test
