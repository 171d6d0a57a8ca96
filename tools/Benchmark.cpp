// Renders a synthetic sung vowel through ZelfinAudioProcessor::processBlock at
// the common rates, block sizes and both modes, and prints what it costs:
// CPU time per second of audio, the real-time factor, and the slowest block
// as a share of the time the block lasts.
//
//     benchmark [--seconds N] [--repeats R] [--rate HZ] [--mode NAME]
//     (60 s of audio per case, best of 3 runs, every rate and mode by default)

#include "processor/ZelfinAudioProcessor.h"
#include "support/SyntheticVoice.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace
{
double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double> (t.tv_sec) + 1e-9 * static_cast<double> (t.tv_nsec);
}

// A singer gliding through the alto/tenor range with vibrato and short pauses,
// mostly between notes, so the correction always has work to do.
std::vector<float> makeVocal (double sampleRate, double seconds)
{
    zelfin::test::VoiceSettings v;
    v.sampleRateHz = sampleRate;
    v.vibratoCents = 35.0;
    v.breath = 0.02;
    std::vector<zelfin::test::PitchSegment> phrase {
        { 1.2, 196.0, 207.0 }, { 0.15, 0.0, 0.0 }, { 0.9, 262.0, 247.0 }, { 0.8, 150.0, 330.0 }, { 0.2, 0.0, 0.0 },
        { 1.1, 223.0, 223.0 }, { 0.6, 330.0, 180.0 },
    };
    std::vector<zelfin::test::PitchSegment> segments;
    double total = 0.0;
    while (total < seconds)
        for (const auto& s : phrase)
        {
            segments.push_back (s);
            total += s.seconds;
        }
    auto audio = zelfin::test::renderVoice (v, segments);
    audio.resize (static_cast<size_t> (seconds * sampleRate));
    return audio;
}

struct Result
{
    double cpuPerAudioSecond;     // the cheapest of the runs
    double worstBlockShare;       // each block's best time over the runs, worst block
    double worstBlockWallShare;   // the slowest block of any run, by the wall clock
};

// The ways the engine can run: Live with the formant stage idle (throat 100 %)
// or at work (throat 118 %), and Studio.
struct Mode
{
    const char* name;
    bool studio;
    float throatPercent;
};

constexpr Mode modes[] = {
    { "Live", false, 100.0f },
    { "Live 118", false, 118.0f },
    { "Studio", true, 100.0f },
};

// The same audio runs several times through fresh processors, so every run
// does the same work block for block: a block's best time over the runs is
// what the code costs, free of whatever else the machine did meanwhile.
Result run (const std::vector<float>& vocal, double sampleRate, int blockSize, const Mode& mode, int repeats)
{
    const size_t blocks = vocal.size() / static_cast<size_t> (blockSize);
    std::vector<double> bestBlockSeconds (blocks, 1e30);
    double bestCpu = 1e30, worstWall = 0.0;

    for (int r = 0; r < repeats; ++r)
    {
        ZelfinAudioProcessor p;
        p.parameters.getParameter ("mode")->setValueNotifyingHost (mode.studio ? 1.0f : 0.0f);
        auto* throat = p.parameters.getParameter ("throat");
        throat->setValueNotifyingHost (throat->convertTo0to1 (mode.throatPercent));
        p.prepareToPlay (sampleRate, blockSize);
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        const double cpuStart = threadCpuSeconds();
        for (size_t b = 0; b < blocks; ++b)
        {
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, vocal.data() + b * static_cast<size_t> (blockSize), blockSize);
            const auto t0 = std::chrono::steady_clock::now();
            p.processBlock (buffer, midi);
            const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - t0).count();
            bestBlockSeconds[b] = std::min (bestBlockSeconds[b], seconds);
            worstWall = std::max (worstWall, seconds);
        }
        bestCpu = std::min (bestCpu, threadCpuSeconds() - cpuStart);
    }

    const double blockDuration = blockSize / sampleRate;
    const double worstBest = *std::max_element (bestBlockSeconds.begin(), bestBlockSeconds.end());
    return { bestCpu / (static_cast<double> (blocks * static_cast<size_t> (blockSize)) / sampleRate),
             worstBest / blockDuration, worstWall / blockDuration };
}
}

int main (int argc, char** argv)
{
    double seconds = 60.0;
    int repeats = 3;
    double onlyRate = 0.0;
    const char* onlyMode = nullptr;
    for (int i = 1; i + 1 < argc; ++i)
    {
        if (std::strcmp (argv[i], "--seconds") == 0)
            seconds = std::max (0.1, std::atof (argv[i + 1]));
        if (std::strcmp (argv[i], "--repeats") == 0)
            repeats = std::max (1, std::atoi (argv[i + 1]));
        if (std::strcmp (argv[i], "--rate") == 0)
            onlyRate = std::atof (argv[i + 1]);
        if (std::strcmp (argv[i], "--mode") == 0)
            onlyMode = argv[i + 1];
    }

    juce::ScopedJuceInitialiser_GUI framework;

    std::printf ("%.0f s of a synthetic vowel per case, stereo, default settings (Alto / Tenor, retune 20 ms), best of %d runs;\n"
                 "\"Live 118\" runs the formant stage (throat 118 %%)\n\n",
                 seconds, repeats);
    std::printf ("%-8s %6s %6s | %12s %10s %8s | %12s %18s\n", "mode", "rate", "block", "CPU ms per s", "% of core", "RTF",
                 "worst block", "worst block (any run)");
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        if (onlyRate > 0.0 && std::abs (rate - onlyRate) > 0.5)
            continue;
        const auto vocal = makeVocal (rate, seconds);
        for (const auto& mode : modes)
            for (const int block : { 32, 512 })
            {
                if (onlyMode != nullptr && std::strcmp (onlyMode, mode.name) != 0)
                    continue;
                const auto r = run (vocal, rate, block, mode, repeats);
                std::printf ("%-8s %6.0f %6d | %12.2f %9.2f%% %8.0f | %11.1f%% %20.1f%%\n", mode.name, rate,
                             block, 1000.0 * r.cpuPerAudioSecond, 100.0 * r.cpuPerAudioSecond, 1.0 / r.cpuPerAudioSecond,
                             100.0 * r.worstBlockShare, 100.0 * r.worstBlockWallShare);
                std::fflush (stdout);
            }
    }
    return 0;
}
