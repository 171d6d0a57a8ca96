// Hostile audio through processBlock with block sizes that change every block.
// The ordinary run is short; ZELFIN_ROBUSTNESS_SECONDS sets a longer one (the
// "long" CTest label runs 60 s per case).

#include "processor/ZelfinAudioProcessor.h"
#include "support/ProcessorHarness.h"
#include "support/SyntheticVoice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

using namespace zelfin::test;

namespace
{
constexpr int maxBlock = 4096;

double runSeconds()
{
    const char* text = std::getenv ("ZELFIN_ROBUSTNESS_SECONDS");
    const double seconds = text != nullptr ? std::atof (text) : 0.0;
    return seconds > 0.0 ? seconds : 8.0;
}

struct Lcg
{
    uint32_t state = 12345u;
    uint32_t next() { return state = state * 1664525u + 1013904223u; }
    float bipolar() { return static_cast<float> (next() >> 8) / 8388608.0f - 1.0f; }
};

// One second of each kind of trouble in turn, between stretches of voice.
class HostileSignal
{
public:
    explicit HostileSignal (double rate) : sampleRate (rate), voice (makeVoice (rate)) {}

    float next()
    {
        const auto second = static_cast<int> (sample / static_cast<int64_t> (sampleRate));
        const auto inSecond = static_cast<int> (sample % static_cast<int64_t> (sampleRate));
        const double t = static_cast<double> (sample) / sampleRate;
        ++sample;
        const float sung = voice.next (second % 2 == 0 ? 180.0 + 60.0 * std::sin (t) : 0.0);

        constexpr float inf = std::numeric_limits<float>::infinity();
        switch (second % 8)
        {
            case 0: return sung;
            case 1: return noise.bipolar();
            case 2: return inSecond % 2203 == 0 ? 1.0f : (inSecond % 2203 == 1100 ? -1.0f : 0.0f);   // clicks
            case 3: return inSecond < sampleRate / 2 ? 1.0f : -0.7f;                                 // DC steps
            case 4: return std::sin (6.283185307179586 * 110.0 * t) >= 0.0 ? 1.0f : -1.0f;           // square
            case 5: return std::sin (6.283185307179586 * 1375.0 * t) >= 0.0 ? 1.0f : -1.0f;
            case 6:   // voice with bursts of non-finite and absurd samples
                if (inSecond % 4800 < 50)
                    return (inSecond / 4800) % 3 == 0 ? std::numeric_limits<float>::quiet_NaN()
                                                      : ((inSecond / 4800) % 3 == 1 ? inf : -inf);
                if (inSecond % 4800 < 60)
                    return 1e30f;
                return sung;
            default: return sung * 30.0f;   // far too loud
        }
    }

private:
    static SyntheticVoice makeVoice (double rate)
    {
        VoiceSettings v;
        v.sampleRateHz = rate;
        v.vibratoCents = 50.0;
        v.breath = 0.05;
        return SyntheticVoice (v);
    }

    double sampleRate;
    SyntheticVoice voice;
    Lcg noise;
    int64_t sample = 0;
};
}

TEST (Robustness, HostileInputKeepsTheOutputFiniteAndClamped)
{
    const double seconds = runSeconds();
    // Throat and transpose at their extremes drive the formant stage and the
    // Studio grains hardest.
    struct Case { double sampleRate; int voice; float transpose, throat; };
    constexpr Case cases[] = {
        { 44100, 0, 5.0f, 130.0f },  { 44100, 1, 5.0f, 130.0f },  { 44100, 2, 5.0f, 130.0f },
        { 96000, 0, 5.0f, 130.0f },  { 96000, 1, 5.0f, 130.0f },  { 96000, 2, 5.0f, 130.0f },
        { 48000, 0, 12.0f, 140.0f }, { 48000, 1, -12.0f, 70.0f }, { 48000, 2, 12.0f, 70.0f },
        { 44100, 1, -12.0f, 140.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz, voice " << c.voice << ", transpose " << c.transpose
                                         << ", throat " << c.throat);
        ZelfinAudioProcessor p;
        setPlain (p, "voice", static_cast<float> (c.voice));
        setPlain (p, "transpose", c.transpose);
        setPlain (p, "output", 12.0f);
        setPlain (p, "throat", c.throat);
        p.prepareToPlay (c.sampleRate, 512);

        HostileSignal signal (c.sampleRate);
        Lcg sizes;
        juce::AudioBuffer<float> buffer (2, maxBlock);
        juce::MidiBuffer midi;
        const auto total = static_cast<int64_t> (seconds * c.sampleRate);
        int64_t done = 0;
        int badSamples = 0;
        while (done < total)
        {
            // The second half runs in Studio mode.
            *p.modeParam = done > total / 2 ? 1.0f : 0.0f;
            const int n = 1 + static_cast<int> (sizes.next() % maxBlock);
            buffer.setSize (2, n, false, false, true);
            for (int i = 0; i < n; ++i)
            {
                const float x = signal.next();
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, -0.5f * x);
            }
            p.processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                {
                    const float y = buffer.getSample (ch, i);
                    badSamples += (std::isfinite (y) && std::abs (y) <= 8.0f) ? 0 : 1;
                }
            done += n;
        }
        EXPECT_EQ (badSamples, 0);
        EXPECT_TRUE (std::isfinite (p.inputLevel.load()));
    }
}

TEST (Robustness, CleanVowelsNeverTripTheRunawayGuard)
{
    struct Case { double sampleRate; int voice; double lowHz, highHz; float transpose, throat, retune; };
    constexpr Case cases[] = {
        { 44100, 0, 160.0, 1100.0, 12.0f, 70.0f, 0.0f },
        { 96000, 0, 160.0, 1100.0, -12.0f, 140.0f, 20.0f },
        { 44100, 1, 90.0, 800.0, -12.0f, 140.0f, 0.0f },
        { 96000, 1, 90.0, 800.0, 12.0f, 70.0f, 200.0f },
        { 44100, 2, 65.0, 550.0, 12.0f, 100.0f, 0.0f },
        { 96000, 2, 65.0, 550.0, -12.0f, 120.0f, 50.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz, voice " << c.voice << ", transpose " << c.transpose);
        for (const bool studio : { false, true })
        {
            ZelfinAudioProcessor p;
            setPlain (p, "voice", static_cast<float> (c.voice));
            setPlain (p, "mode", studio ? 1.0f : 0.0f);
            setPlain (p, "transpose", c.transpose);
            setPlain (p, "throat", c.throat);
            setPlain (p, "retune", c.retune);
            p.prepareToPlay (c.sampleRate, 512);

            VoiceSettings v;
            v.sampleRateHz = c.sampleRate;
            v.vibratoCents = 60.0;
            v.level = 0.9;
            // Glides across the whole range and back, with a pause between.
            const auto input = renderVoice (v, { { 1.5, c.lowHz, c.highHz }, { 0.2, 0.0, 0.0 }, { 1.5, c.highHz, c.lowHz } });

            auto& engine = p.engines[static_cast<size_t> (c.voice)];
            juce::AudioBuffer<float> buffer (2, 512);
            juce::MidiBuffer midi;
            int trips = 0;
            for (size_t start = 0; start + 512 <= input.size(); start += 512)
            {
                for (int ch = 0; ch < 2; ++ch)
                    buffer.copyFrom (ch, 0, input.data() + start, 512);
                const auto before = engine.history.writePosition;
                p.processBlock (buffer, midi);
                // The guard resets the engines after the block's run.
                trips += engine.history.writePosition == before + 512 ? 0 : 1;
            }
            EXPECT_EQ (trips, 0) << (studio ? "Studio" : "Live");
        }
    }
}
