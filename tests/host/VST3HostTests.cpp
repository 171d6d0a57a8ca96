// Loads the built VST3 bundle through the framework's VST3 host, as a DAW would.
#include "LoadPlugin.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace
{
// The names of the plugin's first 24 parameters in host order; StateRoundTrip also labels its
// failures from this table, so its length must match that test's values array.
const char* const expectedNames[] = {
    "Key", "Scale", "Voice", "MIDI", "Mode", "Retune Speed", "Humanize", "Throat", "Transpose",
    "Tracking", "Mix", "Output", "Note C", "Note C#", "Note D", "Note D#", "Note E", "Note F",
    "Note F#", "Note G", "Note G#", "Note A", "Note A#", "Note B",
};
}

TEST (VST3Host, BundleExportsTheFactory)
{
    ASSERT_TRUE (bundle().isDirectory()) << bundle().getFullPathName();
    // RTLD_NOW resolves every undefined symbol at load time, so a binary with an unresolved
    // dependency fails here instead of at its first call; RTLD_LOCAL keeps its symbols out of the
    // test process's global namespace.
    void* module = dlopen (ZELFIN_VST3_BINARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (module, nullptr) << dlerror();
    // The factory entry point and the module entry and exit functions that a VST3 host resolves by
    // name; dlsym returns null for any that are missing.
    EXPECT_NE (dlsym (module, "GetPluginFactory"), nullptr);
    EXPECT_NE (dlsym (module, "ModuleEntry"), nullptr);
    EXPECT_NE (dlsym (module, "ModuleExit"), nullptr);
    dlclose (module);
}

TEST (VST3Host, DescribesThePlugin)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    // One description is appended for each plugin class the bundle's factory exports; exactly one
    // is expected.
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
    // The bound is checked first so that params[i] below never indexes past the end.
    ASSERT_GE (params.size(), (int) std::size (expectedNames));
    for (int i = 0; i < (int) std::size (expectedNames); ++i)
        EXPECT_EQ (params[i]->getName (64), expectedNames[i]) << "parameter " << i;
}

TEST (VST3Host, ReportsLatencyAndAcceptsMonoAndStereo)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);
    // 154 samples is the latency expected at 48 kHz with the default parameters.
    EXPECT_EQ (plugin->getLatencySamples(), 154);
    EXPECT_TRUE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    // Released before the layouts below, so the buses are set on a plugin that is not prepared.
    plugin->releaseResources();

    using Set = juce::AudioChannelSet;
    // Each layout has one input and one output bus of the same set; set.size() is 1 for mono and 2
    // for stereo.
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
    // A note-on for note 60 on channel 1 at sample 0, so the block also takes the MIDI input path.
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    plugin->processBlock (buffer, midi);

    // Only finiteness is checked: no NaN or infinity may come out, whatever the correction does to
    // the pitch.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (c, i)));
    plugin->releaseResources();
}

TEST (VST3Host, ServesTheFactoryPresetsAsPrograms)
{
    const char* const programNames[] = {
        "Init", "Hard Tune", "Trap Melodic", "Reggaeton Glide", "Afro / Dancehall", "Natural Pop",
        "Soft Ballad", "Transparent Fix", "Deep Voice", "Bright Voice", "Monster (Octave Down)",
        "Chipmunk (Octave Up)", "Robot Layer 50%",
    };
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    ASSERT_EQ (plugin->getNumPrograms(), (int) std::size (programNames));
    for (int i = 0; i < (int) std::size (programNames); ++i)
        EXPECT_EQ (plugin->getProgramName (i), programNames[i]) << "program " << i;

    // Program 10 counts from 0, so it is "Monster (Octave Down)".
    plugin->setCurrentProgram (10);
    EXPECT_EQ (plugin->getCurrentProgram(), 10);
    // Parameter 8 is Transpose; a normalised 0 is the bottom of its range.
    EXPECT_EQ (plugin->getParameters()[8]->getValue(), 0.0f) << "transpose -12";
}

TEST (VST3Host, StateRoundTrip)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    // Set before the parameters are moved, so the restored state must carry the program index as
    // well as the values.
    plugin->setCurrentProgram (7);

    // Every parameter away from its default; the toggles not the notes of the key.
    const float values[] = { 7.0f / 11, 3.0f / 11, 0.0f, 1.0f, 1.0f, 0.25f, 0.4f, 0.7f, 0.25f, 0.8f, 0.3f, 0.9f,
                             1, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1 };
    auto& params = plugin->getParameters();
    // The values are normalised to 0..1; for a twelve-step choice such as Key, k / 11 lands
    // exactly on step k.
    for (int i = 0; i < (int) std::size (values); ++i)
        params[i]->setValueNotifyingHost (values[i]);

    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    // A second, freshly loaded instance, so every restored value must come from the saved block.
    auto other = loadPlugin();
    ASSERT_NE (other, nullptr);
    other->setStateInformation (state.getData(), (int) state.getSize());
    // Within the snapping of the float parameters to their 0.1 steps.
    for (int i = 0; i < (int) std::size (values); ++i)
        EXPECT_NEAR (other->getParameters()[i]->getValue(), values[i], 1e-3f) << expectedNames[i];
    EXPECT_EQ (other->getCurrentProgram(), 7);
}
