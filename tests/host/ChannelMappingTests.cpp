// Hosts that pass other channel counts to process() than they negotiated. Ardour
// negotiates mono in and out on a mono track with strict I/O, then keeps passing
// the two in and two out it found when it loaded the plug-in.
#include "HostedPlugin.h"
#include "support/SyntheticVoice.h"

namespace
{
using namespace zelfin::test;
using Set = juce::AudioChannelSet;

constexpr double rateHz = 48000.0;
constexpr int blockSize = 512;
constexpr int numBlocks = 60;   // 0.64 s: past the onset and the detector's start

// A voice a little off its note, so that the correction has work to do.
std::vector<float> voice()
{
    VoiceSettings settings;
    settings.sampleRateHz = rateHz;
    return renderVoice (settings, { { numBlocks * blockSize / rateHz, 226.0, 226.0 } });
}

std::unique_ptr<juce::AudioPluginInstance> preparedPlugin (const Set& layout)
{
    auto plugin = loadPlugin (rateHz, blockSize);
    if (plugin == nullptr)
        return {};
    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add (layout);
    buses.outputBuses.add (layout);
    EXPECT_TRUE (plugin->setBusesLayout (buses)) << layout.getDescription();
    plugin->prepareToPlay (rateHz, blockSize);
    return plugin;
}

// The voice through a mono/mono instance by the framework's own host: what a
// mono track must sound like.
std::vector<float> monoReference (const std::vector<float>& input)
{
    auto plugin = preparedPlugin (Set::mono());
    std::vector<float> out (input.size());
    juce::AudioBuffer<float> buffer (1, blockSize);
    juce::MidiBuffer midi;
    for (int b = 0; b < numBlocks; ++b)
    {
        buffer.copyFrom (0, 0, input.data() + b * blockSize, blockSize);
        plugin->processBlock (buffer, midi);
        std::copy_n (buffer.getReadPointer (0), blockSize, out.data() + b * blockSize);
    }
    return out;
}

enum class Expect { voice, silence };

struct MappingCase
{
    const char* what;
    Set negotiated;
    int hostInputs, hostOutputs;
    std::vector<Expect> outputs;
};

double rms (const std::vector<float>& x)
{
    double sum = 0.0;
    for (const auto v : x)
        sum += (double) v * v;
    return std::sqrt (sum / (double) x.size());
}
}

TEST (VST3HostChannels, ExtraHostOutputsGetSilenceAfterThePluginsChannels)
{
    const auto input = voice();
    const auto reference = monoReference (input);
    ASSERT_GT (rms (reference), 0.01) << "the mono run must carry the voice";

    const MappingCase cases[] = {
        { "mono/mono, host passes 1 in, 1 out", Set::mono(), 1, 1, { Expect::voice } },
        { "mono/mono, host passes 2 in, 2 out (Ardour, strict I/O)", Set::mono(), 2, 2, { Expect::voice, Expect::silence } },
        { "mono/mono, host passes 2 in, 1 out: extra input ignored", Set::mono(), 2, 1, { Expect::voice } },
        { "stereo/stereo, host passes 2 in, 2 out", Set::stereo(), 2, 2, { Expect::voice, Expect::voice } },
        { "stereo/stereo, host passes 1 in: fewer inputs are refused", Set::stereo(), 1, 2, { Expect::silence, Expect::silence } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto plugin = preparedPlugin (c.negotiated);
        ASSERT_NE (plugin, nullptr);

        // A host's buffers hold anything before process(): silence must be written.
        constexpr float stale = 0.5f;
        std::vector<std::vector<float>> ins ((size_t) c.hostInputs, std::vector<float> (blockSize));
        std::vector<std::vector<float>> outs ((size_t) c.hostOutputs, std::vector<float> (blockSize));
        std::vector<std::vector<float>> rendered ((size_t) c.hostOutputs);
        for (int b = 0; b < numBlocks; ++b)
        {
            for (auto& in : ins)
                std::copy_n (input.data() + b * blockSize, blockSize, in.data());
            for (auto& out : outs)
                std::fill (out.begin(), out.end(), stale);
            ASSERT_EQ (processRaw (*plugin, ins, outs, blockSize), Steinberg::kResultOk);
            for (size_t ch = 0; ch < outs.size(); ++ch)
                rendered[ch].insert (rendered[ch].end(), outs[ch].begin(), outs[ch].end());
        }

        for (size_t ch = 0; ch < rendered.size(); ++ch)
        {
            SCOPED_TRACE ("output channel " + std::to_string (ch + 1));
            if (c.outputs[ch] == Expect::voice)
                EXPECT_TRUE (rendered[ch] == reference) << "not the mono run's output";
            else
                EXPECT_EQ (rms (rendered[ch]), 0.0);
        }
        plugin->releaseResources();
    }
}
