#pragma once

// A synthetic sung vowel for tests and benchmarks: a band-limited glottal pulse
// train through a cascade of formant resonators, with an onset, vibrato and
// cycle-to-cycle jitter. Plain C++, deterministic for a given seed.
//
//     SyntheticVoice voice ({ .sampleRateHz = 48000.0, .vibratoCents = 30.0 });
//     for (...) out[i] = voice.next (220.0);                       // f0 per sample
//     auto audio = renderVoice (settings, { { 0.5, 220.0, 220.0 }, { 0.5, 0.0, 0.0 } });
//
// An f0 of 0 (or less) is a pause: the voice fades out and starts with a new
// onset when the f0 returns.

#include <cmath>
#include <cstdint>
#include <vector>

namespace zelfin::test
{

struct Formant
{
    double hz;
    double bandwidthHz;
};

// Average adult formants of a few sung vowels (F1..F4).
inline std::vector<Formant> vowelFormants (char vowel)
{
    switch (vowel)
    {
        case 'i': return { { 300.0, 60.0 }, { 2300.0, 100.0 }, { 3000.0, 120.0 }, { 3700.0, 150.0 } };
        case 'u': return { { 320.0, 60.0 }, { 800.0, 80.0 }, { 2500.0, 120.0 }, { 3500.0, 150.0 } };
        case 'o': return { { 500.0, 70.0 }, { 900.0, 80.0 }, { 2600.0, 120.0 }, { 3500.0, 150.0 } };
        default:  return { { 750.0, 80.0 }, { 1200.0, 90.0 }, { 2600.0, 120.0 }, { 3600.0, 150.0 } };
    }
}

struct VoiceSettings
{
    double sampleRateHz = 48000.0;
    double level = 0.3;              // rough peak level once the onset is done
    double onsetSeconds = 0.04;      // raised-cosine attack (and release into a pause)
    double vibratoHz = 5.5;
    double vibratoCents = 0.0;       // peak deviation; 0 = none
    double jitter = 0.002;           // standard deviation of each cycle's frequency, relative
    double breath = 0.0;             // white noise relative to the voiced level
    double maxPartialHz = 8000.0;    // partials above this (or 0.45 x rate) are left out
    uint32_t seed = 1;
    std::vector<Formant> formants = vowelFormants ('a');
};

// A stretch of the f0 contour: seconds long, gliding exponentially from startHz to endHz.
struct PitchSegment
{
    double seconds;
    double startHz;
    double endHz;
};

class SyntheticVoice
{
public:
    explicit SyntheticVoice (VoiceSettings s) : settings (std::move (s))
    {
        const double sr = settings.sampleRateHz;
        for (const auto& f : settings.formants)
        {
            const double r = std::exp (-pi * f.bandwidthHz / sr);
            const double c = 2.0 * r * std::cos (2.0 * pi * f.hz / sr);
            // Unity gain at DC, as a cascade formant synthesiser uses.
            resonators.push_back ({ 1.0 - c + r * r, c, -r * r, 0.0, 0.0 });
        }
        random = settings.seed != 0 ? settings.seed : 1u;
        cycleFactor = 1.0 + settings.jitter * gaussian();
    }

    // One sample at the given fundamental (before vibrato and jitter).
    float next (double f0Hz)
    {
        const double sr = settings.sampleRateHz;
        const bool voicing = f0Hz > 0.0;
        const double envelopeStep = 1.0 / std::fmax (settings.onsetSeconds * sr, 1.0);
        envelopeProgress = std::fmin (std::fmax (envelopeProgress + (voicing ? envelopeStep : -envelopeStep), 0.0), 1.0);
        const double envelope = 0.5 - 0.5 * std::cos (pi * envelopeProgress);

        double source = 0.0;
        if (voicing || envelope > 0.0)
        {
            if (voicing)
                lastF0 = f0Hz;
            const double vibrato = settings.vibratoCents * std::sin (2.0 * pi * settings.vibratoHz * time);
            const double f = lastF0 * std::exp2 (vibrato / 1200.0) * cycleFactor;

            phase += f / sr;
            if (phase >= 1.0)
            {
                phase -= std::floor (phase);
                cycleFactor = 1.0 + settings.jitter * gaussian();
            }
            source = pulse (phase, f) * envelope;
        }
        time += 1.0 / sr;

        if (settings.breath > 0.0)
            source += settings.breath * envelope * (uniform() * 2.0 - 1.0);

        double y = source * settings.level * sourceScale;
        for (auto& r : resonators)
        {
            const double out = r.b0 * y + r.a1 * r.y1 + r.a2 * r.y2;
            r.y2 = r.y1;
            r.y1 = out;
            y = out;
        }
        return static_cast<float> (y);
    }

private:
    static constexpr double pi = 3.141592653589793;
    // Keeps the peak of a vowel near `level` for common formant sets.
    static constexpr double sourceScale = 0.15;

    struct Resonator { double b0, a1, a2, y1, y2; };

    // Glottal excitation: cosine partials falling at 6 dB per octave, faded out
    // smoothly towards the top partial so a gliding f0 adds no clicks.
    double pulse (double cyclePhase, double f) const
    {
        const double top = std::fmin (settings.maxPartialHz, 0.45 * settings.sampleRateHz);
        const int partials = static_cast<int> (top / f);
        const double fadeFrom = 0.8 * top;
        const double c1 = std::cos (2.0 * pi * cyclePhase), s1 = std::sin (2.0 * pi * cyclePhase);
        double ck = 1.0, sk = 0.0, sum = 0.0;
        for (int k = 1; k <= partials; ++k)
        {
            const double nc = ck * c1 - sk * s1;
            sk = sk * c1 + ck * s1;
            ck = nc;
            const double hz = k * f;
            const double fade = hz > fadeFrom ? 0.5 + 0.5 * std::cos (pi * (hz - fadeFrom) / (top - fadeFrom)) : 1.0;
            sum += ck * fade / k;
        }
        return sum;
    }

    double uniform()
    {
        random ^= random << 13;
        random ^= random >> 17;
        random ^= random << 5;
        return (random + 0.5) / 4294967296.0;
    }

    double gaussian()
    {
        return std::sqrt (-2.0 * std::log (uniform())) * std::cos (2.0 * pi * uniform());
    }

    VoiceSettings settings;
    std::vector<Resonator> resonators;
    double phase = 0.0, time = 0.0, lastF0 = 0.0, cycleFactor = 1.0, envelopeProgress = 0.0;
    uint32_t random = 1;
};

// The f0 contour of a list of segments, one value per sample.
inline std::vector<double> pitchContour (const std::vector<PitchSegment>& segments, double sampleRateHz)
{
    std::vector<double> contour;
    for (const auto& s : segments)
    {
        const auto n = static_cast<size_t> (std::lround (s.seconds * sampleRateHz));
        for (size_t i = 0; i < n; ++i)
        {
            const double share = n > 1 ? static_cast<double> (i) / static_cast<double> (n - 1) : 0.0;
            const bool pause = s.startHz <= 0.0 || s.endHz <= 0.0;
            contour.push_back (pause ? 0.0 : s.startHz * std::pow (s.endHz / s.startHz, share));
        }
    }
    return contour;
}

inline std::vector<float> renderContour (const VoiceSettings& settings, const std::vector<double>& f0PerSample)
{
    SyntheticVoice voice (settings);
    std::vector<float> out (f0PerSample.size());
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = voice.next (f0PerSample[i]);
    return out;
}

inline std::vector<float> renderVoice (const VoiceSettings& settings, const std::vector<PitchSegment>& segments)
{
    return renderContour (settings, pitchContour (segments, settings.sampleRateHz));
}

// An open vowel whose first two formants lie far apart, so that an all-pole fit
// resolves them well: for tests that measure formants.
inline std::vector<Formant> steadyVowelFormants()
{
    return { { 700.0, 90.0 }, { 1800.0, 120.0 }, { 2600.0, 160.0 }, { 3400.0, 200.0 } };
}

// numSamples of that vowel on one steady f0, without jitter or vibrato.
inline std::vector<float> renderSteadyVowel (double sampleRateHz, double f0Hz, int numSamples)
{
    VoiceSettings v;
    v.sampleRateHz = sampleRateHz;
    v.jitter = 0.0;
    v.onsetSeconds = 0.0;
    v.formants = steadyVowelFormants();
    auto out = renderVoice (v, { { numSamples / sampleRateHz + 1.0, f0Hz, f0Hz } });
    out.resize (static_cast<size_t> (numSamples));
    return out;
}

// Frequency of a fractional MIDI note number.
inline double noteToHz (double note)
{
    return 440.0 * std::exp2 ((note - 69.0) / 12.0);
}

inline double hzToNote (double hz)
{
    return 69.0 + 12.0 * std::log2 (hz / 440.0);
}

} // namespace zelfin::test
