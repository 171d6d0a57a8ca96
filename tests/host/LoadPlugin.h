#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

// The built VST3 bundle, loaded through the framework's VST3 host as a DAW would.
inline juce::File bundle()
{
    // <bundle>/Contents/x86_64-linux/<name>.so
    return juce::File (ZELFIN_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();
}

inline std::unique_ptr<juce::AudioPluginInstance> loadPlugin (double rate = 48000.0, int block = 512)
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
