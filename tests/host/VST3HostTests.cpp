// Loads the built VST3 bundle through the framework's VST3 host, as a DAW would.
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace
{
juce::File bundle()
{
    // <bundle>/Contents/x86_64-linux/<name>.so
    return juce::File (ZELFIN_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugin (double rate = 48000.0, int block = 512)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle().getFullPathName());
    if (types.isEmpty())
        return {};

    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], rate, block, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    return instance;
}

const char* const expectedNames[] = {
    "Key", "Scale", "Voice", "MIDI", "Mode", "Retune Speed", "Humanize", "Throat", "Transpose",
    "Tracking", "Mix", "Output", "Note C", "Note C#", "Note D", "Note D#", "Note E", "Note F",
    "Note F#", "Note G", "Note G#", "Note A", "Note A#", "Note B",
};
}

TEST (VST3Host, BundleExportsTheFactory)
{
    ASSERT_TRUE (bundle().isDirectory()) << bundle().getFullPathName();
    void* module = dlopen (ZELFIN_VST3_BINARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (module, nullptr) << dlerror();
    EXPECT_NE (dlsym (module, "GetPluginFactory"), nullptr);
    EXPECT_NE (dlsym (module, "ModuleEntry"), nullptr);
    EXPECT_NE (dlsym (module, "ModuleExit"), nullptr);
    dlclose (module);
}

TEST (VST3Host, DescribesThePlugin)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle().getFullPathName());
    ASSERT_EQ (types.size(), 1);
    EXPECT_EQ (types[0]->name, "ZEL-FIN Pro");
    EXPECT_EQ (types[0]->manufacturerName, "VARNEK");
    EXPECT_EQ (types[0]->version, "1.0.3");
    EXPECT_EQ (types[0]->category, "Fx|Pitch Shift");
    EXPECT_FALSE (types[0]->isInstrument);
}

TEST (VST3Host, ListsTheParametersInOrder)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getName(), "ZEL-FIN Pro");

    // The wrapper appends its own bypass, program and MIDI controller parameters.
    const auto& params = plugin->getParameters();
    ASSERT_GE (params.size(), (int) std::size (expectedNames));
    for (int i = 0; i < (int) std::size (expectedNames); ++i)
        EXPECT_EQ (params[i]->getName (64), expectedNames[i]) << "parameter " << i;
}

TEST (VST3Host, ReportsLatencyAndAcceptsMonoAndStereo)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);
    EXPECT_EQ (plugin->getLatencySamples(), 154);
    EXPECT_TRUE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    plugin->releaseResources();

    using Set = juce::AudioChannelSet;
    for (const auto& set : { Set::mono(), Set::stereo() })
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        EXPECT_TRUE (plugin->setBusesLayout (layout)) << set.getDescription();
        EXPECT_EQ (plugin->getTotalNumInputChannels(), set.size());
        EXPECT_EQ (plugin->getTotalNumOutputChannels(), set.size());
    }
}

TEST (VST3Host, ProcessesABlockOfAudio)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        for (int c = 0; c < 2; ++c)
            buffer.setSample (c, i, 0.25f * std::sin (0.05f * (float) i));
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    plugin->processBlock (buffer, midi);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (c, i)));
    plugin->releaseResources();
}

TEST (VST3Host, StateRoundTrip)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    auto& params = plugin->getParameters();
    params[5]->setValueNotifyingHost (0.25f);   // retune
    params[14]->setValueNotifyingHost (0.0f);   // Note D off

    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    auto other = loadPlugin();
    ASSERT_NE (other, nullptr);
    other->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_NEAR (other->getParameters()[5]->getValue(), 0.25f, 1e-3f);
    EXPECT_EQ (other->getParameters()[14]->getValue(), 0.0f);
    EXPECT_EQ (other->getParameters()[13]->getValue(), 1.0f);
}
