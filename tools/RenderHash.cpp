// Renders fixed synthetic voices through ZelfinAudioProcessor::processBlock in
// both modes, every voice range, several rates, settings and block sizes, and
// prints a hash of each case's output bytes. Two builds that print the same
// lines produce bit-identical output: the check for changes meant to keep it.
//
//     render_hash [--seconds N] [--dump FOLDER] > hashes.txt
//     (3 s per case by default; --dump also writes each case's output as raw
//     32-bit floats, to measure how far two builds differ where they do)

#include "processor/ZelfinAudioProcessor.h"
#include "support/ProcessorHarness.h"
#include "support/SyntheticVoice.h"

#include <juce_events/juce_events.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
struct Setting
{
    const char* name;
    bool studio;
    float throatPercent;
    float transpose;
};

// Idle and working formant stage, both directions of the warp, and Studio
// with and without a throat change.
constexpr Setting settings[] = {
    { "live", false, 100.0f, 0.0f },
    { "live-deep", false, 124.0f, 0.0f },
    { "live-bright+7", false, 84.0f, 7.0f },
    { "studio", true, 100.0f, 0.0f },
    { "studio-deep-5", true, 124.0f, -5.0f },
};

struct Range
{
    const char* name;
    float voice;
    double lowHz, highHz;
};

constexpr Range ranges[] = {
    { "soprano", 0.0f, 330.0f, 700.0f },
    { "alto", 1.0f, 150.0f, 330.0f },
    { "low", 2.0f, 80.0f, 190.0f },
};

std::vector<float> makeVoice (double sampleRate, const Range& r, double seconds)
{
    zelfin::test::VoiceSettings v;
    v.sampleRateHz = sampleRate;
    v.vibratoCents = 40.0;
    v.breath = 0.03;
    const double part = seconds / 4.0;
    return zelfin::test::renderVoice (v, { { part, r.lowHz, r.lowHz * 1.06 },
                                           { 0.1 * part, 0.0, 0.0 },
                                           { part, r.highHz, r.lowHz },
                                           { 0.1 * part, 0.0, 0.0 },
                                           { 1.8 * part, r.lowHz * 1.3, r.highHz * 0.9 } });
}

uint64_t fnv1a (const std::vector<float>& samples)
{
    uint64_t h = 1469598103934665603ull;
    const auto* bytes = reinterpret_cast<const unsigned char*> (samples.data());
    for (size_t i = 0; i < samples.size() * sizeof (float); ++i)
        h = (h ^ bytes[i]) * 1099511628211ull;
    return h;
}
}

int main (int argc, char** argv)
{
    double seconds = 3.0;
    const char* dumpFolder = nullptr;
    for (int i = 1; i + 1 < argc; ++i)
    {
        if (std::strcmp (argv[i], "--seconds") == 0)
            seconds = std::max (0.5, std::atof (argv[i + 1]));
        if (std::strcmp (argv[i], "--dump") == 0)
            dumpFolder = argv[i + 1];
    }

    juce::ScopedJuceInitialiser_GUI framework;

    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto& range : ranges)
        {
            const auto input = makeVoice (rate, range, seconds);
            for (const auto& s : settings)
                for (const int block : { 32, 441 })
                {
                    ZelfinAudioProcessor p;
                    setPlain (p, "voice", range.voice);
                    setPlain (p, "mode", s.studio ? 1.0f : 0.0f);
                    setPlain (p, "throat", s.throatPercent);
                    setPlain (p, "transpose", s.transpose);
                    p.prepareToPlay (rate, block);
                    // A third of the way in the mode flips, two thirds in the voice range moves on.
                    const int blocks = static_cast<int> (input.size()) / block;
                    const auto out = zelfin::test::processMono (p, input, block, [&] (int index, juce::MidiBuffer&)
                    {
                        if (index == blocks / 3)
                            setPlain (p, "mode", s.studio ? 0.0f : 1.0f);
                        if (index == 2 * blocks / 3)
                            setPlain (p, "voice", static_cast<float> ((static_cast<int> (range.voice) + 1) % 3));
                    });
                    std::printf ("%6.0f %-8s %-14s %4d %016llx\n", rate, range.name, s.name, block,
                                 static_cast<unsigned long long> (fnv1a (out)));
                    if (dumpFolder != nullptr)
                    {
                        char path[512];
                        std::snprintf (path, sizeof path, "%s/%.0f-%s-%s-%d.f32", dumpFolder, rate, range.name, s.name, block);
                        if (auto* file = std::fopen (path, "wb"))
                        {
                            std::fwrite (out.data(), sizeof (float), out.size(), file);
                            std::fclose (file);
                        }
                    }
                    std::fflush (stdout);
                }
        }
    return 0;
}
