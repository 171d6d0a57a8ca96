// The processor as a VST3 host drives it: the host's bypass, values a host sets
// between a parameter's items or not finite at all, and restoring its state.
//
// Through the framework's host, a parameter's setValue on the message thread is
// IEditController::setParamNormalized; from another thread it reaches the
// plug-in as a parameter change in the next process call. getValue reads what
// the host holds, which the plug-in changes through performEdit.

#include "LoadPlugin.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace
{

// Host order of the plug-in's own parameters.
constexpr int numOwnParameters = 24;
constexpr int voiceIndex = 2, modeIndex = 4, firstToggleIndex = 12;
struct Choice { int index; int numItems; const char* id; };
constexpr Choice choices[] = { { 0, 12, "key" }, { 1, 12, "scale" }, { 2, 3, "voice" }, { 3, 3, "midiMode" }, { 4, 2, "mode" } };

std::vector<float> hostView (juce::AudioPluginInstance& plugin)
{
    std::vector<float> values;
    for (int i = 0; i < numOwnParameters; ++i)
        values.push_back (plugin.getParameters()[i]->getValue());
    return values;
}

// The plug-in answers on the host's message thread, which runs its messages
// here: run it until the host's view of every parameter has stayed the same
// for 100 ms (3 s at most).
void settle (juce::AudioPluginInstance& plugin)
{
    auto last = hostView (plugin);
    for (int tries = 0, stable = 0; tries < 300 && stable < 10; ++tries)
    {
        juce::Thread::sleep (10);
        zelfin::test::dispatchPendingMessages();
        const auto now = hostView (plugin);
        stable = now == last ? stable + 1 : 0;
        last = now;
    }
}

bool processesFiniteAudio (juce::AudioPluginInstance& plugin)
{
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (int i = 0; i < 512; ++i)
        for (int c = 0; c < 2; ++c)
            buffer.setSample (c, i, 0.3f * std::sin (0.03f * (float) i));
    plugin.processBlock (buffer, midi);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                return false;
    return true;
}
}

TEST (ProcessorHost, BypassedAudioLeavesAtTheReportedLatency)
{
    struct Case { int voice; bool studio; int latency; };
    constexpr Case cases[] = { { 0, false, 123 }, { 1, false, 154 }, { 2, false, 196 },
                               { 0, true, 690 }, { 1, true, 1134 }, { 2, true, 1553 } };
    constexpr int blockSize = 512, impulseAt = 40;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "voice " << c.voice << (c.studio ? " Studio" : " Live"));
        auto plugin = loadPlugin();
        ASSERT_NE (plugin, nullptr);
        plugin->getParameters()[voiceIndex]->setValue (0.5f * (float) c.voice);
        plugin->getParameters()[modeIndex]->setValue (c.studio ? 1.0f : 0.0f);
        plugin->prepareToPlay (48000.0, blockSize);
        ASSERT_EQ (plugin->getLatencySamples(), c.latency);

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        std::vector<float> out;
        for (int block = 0; block < 5; ++block)
        {
            buffer.clear();
            if (block == 0)
                buffer.setSample (0, impulseAt, 1.0f);
            plugin->processBlockBypassed (buffer, midi);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
        }
        for (int t = 0; t < (int) out.size(); ++t)
            ASSERT_EQ (out[(size_t) t], t == impulseAt + c.latency ? 1.0f : 0.0f) << "sample " << t;
        plugin->releaseResources();
    }
}

// A toggle or choice holds the item nearest to what the host set and tells the
// host so; saving, moving everything and restoring then gives back exactly the
// values the host read before saving.
TEST (ProcessorHost, TogglesAndChoicesReadBackWhatTheyHoldAndRestoreExactly)
{
    for (const float hostValue : { 0.3f, 0.5f, 0.716f, 1.0f })
    {
        SCOPED_TRACE (hostValue);
        auto plugin = loadPlugin();
        ASSERT_NE (plugin, nullptr);
        auto& params = plugin->getParameters();

        // Choices first: a new key or scale rewrites the toggles.
        for (const auto& choice : choices)
            params[choice.index]->setValue (hostValue);
        settle (*plugin);
        for (int i = firstToggleIndex; i < numOwnParameters; ++i)
            params[i]->setValue (hostValue);
        settle (*plugin);

        const auto before = hostView (*plugin);
        for (const auto& choice : choices)
        {
            const int item = juce::roundToInt (hostValue * (float) (choice.numItems - 1));
            EXPECT_EQ (before[(size_t) choice.index], (float) item / (float) (choice.numItems - 1)) << choice.id;
        }
        for (int i = firstToggleIndex; i < numOwnParameters; ++i)
            EXPECT_EQ (before[(size_t) i], hostValue >= 0.5f ? 1.0f : 0.0f) << params[i]->getName (32);

        juce::MemoryBlock state;
        plugin->getStateInformation (state);

        for (int i = 0; i < numOwnParameters; ++i)
            params[i]->setValue (before[(size_t) i] > 0.5f ? 0.1f : 0.9f);
        settle (*plugin);
        ASSERT_NE (hostView (*plugin), before);

        plugin->setStateInformation (state.getData(), (int) state.getSize());
        settle (*plugin);
        const auto after = hostView (*plugin);
        for (int i = 0; i < numOwnParameters; ++i)
            EXPECT_EQ (after[(size_t) i], before[(size_t) i]) << params[i]->getName (32);
    }
}

// Not a number, through IEditController::setParamNormalized and as a parameter
// change in process: each parameter takes its default, and the host reads
// that default back. (The framework's controller clamps an infinity into
// 0 .. 1 before the plug-in sees it, so only process can deliver one; the
// framework's host then also hands it to the controller, where it arrives
// clamped, so for infinities only the audio is checked here.)
TEST (ProcessorHost, NonFiniteValuesActAsTheDefault)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case { float bad; bool throughProcess; bool readsDefault; const char* what; };
    const Case cases[] = {
        { nan, false, true, "not a number, setParamNormalized" },
        { nan, true, true, "not a number, in process" },
        { inf, true, false, "infinity, in process" },
        { -inf, true, false, "minus infinity, in process" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto plugin = loadPlugin();
        ASSERT_NE (plugin, nullptr);
        plugin->prepareToPlay (48000.0, 512);
        auto& params = plugin->getParameters();
        for (int i = 0; i < numOwnParameters; ++i)
            params[i]->setValue (params[i]->getDefaultValue() > 0.5f ? 0.0f : 1.0f);
        settle (*plugin);
        ASSERT_TRUE (processesFiniteAudio (*plugin));

        const auto setAll = [&] { for (int i = 0; i < numOwnParameters; ++i) params[i]->setValue (c.bad); };
        if (c.throughProcess)
            std::thread (setAll).join();   // off the message thread: queued for the next process call
        else
            setAll();

        EXPECT_TRUE (processesFiniteAudio (*plugin));
        if (! c.readsDefault)
            continue;

        settle (*plugin);
        EXPECT_TRUE (processesFiniteAudio (*plugin));
        for (int i = 0; i < numOwnParameters; ++i)
            EXPECT_EQ (params[i]->getValue(), params[i]->getDefaultValue()) << params[i]->getName (32);
        plugin->releaseResources();
    }
}
