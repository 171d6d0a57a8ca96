// Hostile audio through processBlock with block sizes that change every block.
// The ordinary run is short; ZELFIN_ROBUSTNESS_SECONDS sets a longer one (the
// "long" CTest label runs 60 s per case).
//
// The processor's last clamp keeps any output finite and bounded whatever the
// engine does, so these tests look at the engine itself: its output before the
// clamp, the runaway guard, and the pitch it corrects once the trouble is over.

#include "processor/ZelfinAudioProcessor.h"
#include "support/PitchEstimator.h"
#include "support/ProcessorHarness.h"
#include "support/SyntheticVoice.h"

#include <gtest/gtest.h>

#include <algorithm>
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
    // Two eight-second rounds of trouble, each followed by a clean second.
    return seconds > 0.0 ? seconds : 17.0;
}

// The hostile run flips between Live and Studio in the middle of each round of
// trouble, so that the clean seconds alternate between the modes.
bool studioAt (int64_t sample, double sampleRate)
{
    const auto second = static_cast<int> (static_cast<double> (sample) / sampleRate);
    return second >= 4 && ((second - 4) / 8) % 2 == 0;
}

struct Lcg
{
    uint32_t state = 12345u;
    uint32_t next() { return state = state * 1664525u + 1013904223u; }
    float bipolar() { return static_cast<float> (next() >> 8) / 8388608.0f - 1.0f; }
};

// One second of each kind of trouble in turn, between stretches of voice. A
// calm signal is the same voice with the trouble left out: what the engine
// sings after trouble is measured against what it sings without any.
class HostileSignal
{
public:
    // The voice glides a third either side of centreHz, inside the engine's range.
    HostileSignal (double rate, double centreHz, bool withTrouble)
        : sampleRate (rate), centre (centreHz), hostile (withTrouble), voice (makeVoice (rate)) {}

    float next()
    {
        const auto second = static_cast<int> (sample / static_cast<int64_t> (sampleRate));
        const auto inSecond = static_cast<int> (sample % static_cast<int64_t> (sampleRate));
        const double t = static_cast<double> (sample) / sampleRate;
        ++sample;
        const float sung = voice.next (second % 2 == 0 ? centre * (1.0 + 0.33 * std::sin (t)) : 0.0);
        if (! hostile)
            return sung;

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
        v.vibratoCents = 20.0;
        v.breath = 0.05;
        return SyntheticVoice (v);
    }

    double sampleRate;
    double centre;
    bool hostile;
    SyntheticVoice voice;
    Lcg noise;
    int64_t sample = 0;
};

// Throat and transpose at their extremes drive the formant stage and the
// Studio grains hardest.
struct HostileCase { double sampleRate; int voice; float transpose, throat; };

struct HostileRun
{
    std::vector<float> output;
    int nonFiniteEngineSamples = 0, tripsOnSaneInput = 0;
    bool inputLevelFinite = true;
};

// The signal through processBlock in the blocks and modes of the schedule,
// which are the same whether or not the signal carries trouble.
HostileRun runHostile (const HostileCase& c, double seconds, bool withTrouble)
{
    ZelfinAudioProcessor p;
    setPlain (p, "voice", static_cast<float> (c.voice));
    setPlain (p, "transpose", c.transpose);
    setPlain (p, "output", 12.0f);
    setPlain (p, "throat", c.throat);
    p.prepareToPlay (c.sampleRate, 512);

    constexpr double centreHz[] = { 330.0, 180.0, 110.0 };   // soprano, alto / tenor, low male
    HostileSignal signal (c.sampleRate, centreHz[c.voice], withTrouble);
    Lcg sizes;
    juce::AudioBuffer<float> buffer (2, maxBlock);
    juce::MidiBuffer midi;
    const auto total = static_cast<int64_t> (seconds * c.sampleRate);
    HostileRun run;
    run.output.reserve (static_cast<size_t> (total) + maxBlock);
    int64_t done = 0, lastAbsurd = -total;
    // An absurd sample reaches the engine's output a latency later, and a
    // Studio grain can carry it a few periods further.
    const auto absurdReach = static_cast<int64_t> (0.1 * c.sampleRate);
    while (done < total)
    {
        *p.modeParam = studioAt (done, c.sampleRate) ? 1.0f : 0.0f;
        const int n = 1 + static_cast<int> (sizes.next() % maxBlock);
        buffer.setSize (2, n, false, false, true);
        for (int i = 0; i < n; ++i)
        {
            const float x = signal.next();
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, -0.5f * x);
            if (! (std::abs (x) < 64.0f))   // non-finite samples too
                lastAbsurd = done + i;
        }
        const bool saneInput = done + n - lastAbsurd > absurdReach + n;
        p.processBlock (buffer, midi);

        // A tripped guard leaves every engine reset and the dry input as the
        // wet signal; otherwise wetMono is the engine's own output.
        const bool tripped = p.engines[static_cast<size_t> (c.voice)].history.getWritePosition() == 0;
        if (tripped)
            run.tripsOnSaneInput += saneInput ? 1 : 0;
        else
            for (int i = 0; i < n; ++i)
                run.nonFiniteEngineSamples += std::isfinite (p.wetMono[static_cast<size_t> (i)]) ? 0 : 1;

        run.output.insert (run.output.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
        done += n;
    }
    run.inputLevelFinite = std::isfinite (p.inputLevel.load());
    return run;
}
}

TEST (Robustness, HostileInputNeverBreaksTheEngineAndTheCorrectionComesBack)
{
    const double seconds = runSeconds();
    constexpr HostileCase cases[] = {
        { 44100, 0, 5.0f, 130.0f },  { 44100, 1, 5.0f, 130.0f },  { 44100, 2, 5.0f, 130.0f },
        { 96000, 0, 5.0f, 130.0f },  { 96000, 1, 5.0f, 130.0f },  { 96000, 2, 5.0f, 130.0f },
        { 48000, 0, 12.0f, 140.0f }, { 48000, 1, -12.0f, 70.0f }, { 48000, 2, 12.0f, 70.0f },
        { 44100, 1, -12.0f, 140.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz, voice " << c.voice << ", transpose " << c.transpose
                                         << ", throat " << c.throat);
        const auto hostile = runHostile (c, seconds, true);
        EXPECT_EQ (hostile.nonFiniteEngineSamples, 0);
        EXPECT_EQ (hostile.tripsOnSaneInput, 0) << "the runaway guard only answers absurd input, within 100 ms of it";
        EXPECT_TRUE (hostile.inputLevelFinite);

        // Every round of trouble ends in a clean second of voice, and in its
        // second half the engine must sing as it does when it never heard any
        // trouble. How close the correction gets to a whole note depends on
        // where the glide is in that second, even without trouble (Studio with
        // the throat turned lies up to 18 cents off on the fastest stretches;
        // the quality tests judge that); a detector, glide or set of Studio
        // marks left stuck by the trouble shows as a departure from the calm
        // run. Both are measured in 40 ms windows by the tests' own pitch meter.
        const auto calm = runHostile (c, seconds, false);
        for (int second = 8; second + 1 <= static_cast<int> (seconds); second += 8)
        {
            SCOPED_TRACE (testing::Message() << "clean second " << second << (studioAt (static_cast<int64_t> (second * c.sampleRate), c.sampleRate) ? ", Studio" : ", Live"));
            const auto window = static_cast<int> (0.04 * c.sampleRate);
            const auto measure = [&] (const std::vector<float>& output)
            {
                return pitchTrack (output, static_cast<int> ((second + 0.5) * c.sampleRate),
                                   static_cast<int> ((second + 1.0) * c.sampleRate), window, window / 2,
                                   c.sampleRate, 50.0, 2000.0);
            };
            const auto track = measure (hostile.output);
            const auto calmTrack = measure (calm.output);
            std::vector<double> offCalm;
            for (size_t i = 0; i < track.size(); ++i)
                if (track[i] > 0.0 && calmTrack[i] > 0.0)
                    offCalm.push_back (std::abs (centsBetween (track[i], calmTrack[i])));
            ASSERT_GE (offCalm.size(), track.size() * 3 / 4) << "the voice is back";
            std::sort (offCalm.begin(), offCalm.end());
            // Measured at most 3 cents apart; an engine that had not come back
            // would sing the uncorrected glide, 25 cents from a note in the median.
            EXPECT_LT (offCalm[offCalm.size() / 2], 5.0) << "median distance from the calm run, cents";
        }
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
                const auto before = engine.history.getWritePosition();
                p.processBlock (buffer, midi);
                // The guard resets the engines after the block's run.
                trips += engine.history.getWritePosition() == before + 512 ? 0 : 1;
            }
            EXPECT_EQ (trips, 0) << (studio ? "Studio" : "Live");
        }
    }
}
