// Renders a synthetic sung vowel through ZelfinAudioProcessor::processBlock at
// the common rates, block sizes and both modes, and prints what it costs:
// CPU time per second of audio, the real-time factor, and the slowest block
// as a share of the time the block lasts (by its own CPU time and by the wall clock).
//
//     benchmark [--seconds N]      (60 s of audio per case by default)

#include "processor/ZelfinAudioProcessor.h"
#include "support/SyntheticVoice.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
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
    double cpuPerAudioSecond;
    double worstBlockCpuShare;    // the block's own CPU time: what the code costs
    double worstBlockWallShare;   // wall clock: includes whatever else the machine did
    double rareBlockCpuShare;     // the 99.9th percentile of the CPU time, free of one-off hiccups
};

Result run (const std::vector<float>& vocal, double sampleRate, int blockSize, bool studio)
{
    ZelfinAudioProcessor p;
    auto* mode = p.parameters.getParameter ("mode");
    mode->setValueNotifyingHost (studio ? 1.0f : 0.0f);
    p.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    double worstWall = 0.0;
    std::vector<double> blockCpu;
    blockCpu.reserve (vocal.size() / static_cast<size_t> (blockSize) + 1);

    const double cpuStart = threadCpuSeconds();
    for (size_t start = 0; start + static_cast<size_t> (blockSize) <= vocal.size(); start += static_cast<size_t> (blockSize))
    {
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, vocal.data() + start, blockSize);
        const double cpu0 = threadCpuSeconds();
        const auto wall0 = std::chrono::steady_clock::now();
        p.processBlock (buffer, midi);
        const auto wall1 = std::chrono::steady_clock::now();
        blockCpu.push_back (threadCpuSeconds() - cpu0);
        worstWall = std::max (worstWall, std::chrono::duration<double> (wall1 - wall0).count());
    }
    const double cpu = threadCpuSeconds() - cpuStart;

    const double blockDuration = blockSize / sampleRate;
    std::sort (blockCpu.begin(), blockCpu.end());
    const double rare = blockCpu[static_cast<size_t> (0.999 * static_cast<double> (blockCpu.size() - 1))];
    return { cpu / (static_cast<double> (vocal.size()) / sampleRate), blockCpu.back() / blockDuration,
             worstWall / blockDuration, rare / blockDuration };
}
}

int main (int argc, char** argv)
{
    double seconds = 60.0;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp (argv[i], "--seconds") == 0)
            seconds = std::max (0.1, std::atof (argv[i + 1]));

    juce::ScopedJuceInitialiser_GUI framework;

    std::printf ("%.0f s of a synthetic vowel per case, stereo, default settings (Alto / Tenor, retune 20 ms)\n\n", seconds);
    std::printf ("%-8s %6s %6s | %12s %10s %8s | %17s %18s %16s\n", "mode", "rate", "block", "CPU ms per s", "% of core",
                 "RTF", "worst block (CPU)", "worst block (wall)", "99.9 % block (CPU)");
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        const auto vocal = makeVocal (rate, seconds);
        for (const bool studio : { false, true })
            for (const int block : { 32, 512 })
            {
                const auto r = run (vocal, rate, block, studio);
                std::printf ("%-8s %6.0f %6d | %12.2f %9.2f%% %8.0f | %16.1f%% %17.1f%% %17.1f%%\n", studio ? "Studio" : "Live",
                             rate, block, 1000.0 * r.cpuPerAudioSecond, 100.0 * r.cpuPerAudioSecond, 1.0 / r.cpuPerAudioSecond,
                             100.0 * r.worstBlockCpuShare, 100.0 * r.worstBlockWallShare, 100.0 * r.rareBlockCpuShare);
                std::fflush (stdout);
            }
    }
    return 0;
}
