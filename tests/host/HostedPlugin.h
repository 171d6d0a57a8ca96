#pragma once

// The built VST3 bundle loaded through the framework's VST3 host, as a DAW
// would, with a way past that host to the plug-in's own VST3 interfaces for
// what real hosts do and the framework's host never does: restore a damaged
// state block, or pass other channel counts than the ones negotiated.
#include "LoadPlugin.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <vector>

namespace zelfin::test
{

// The plug-in's IComponent behind the framework's host; owned by the instance.
inline Steinberg::Vst::IComponent& componentOf (juce::AudioPluginInstance& plugin)
{
    return *static_cast<Steinberg::Vst::IComponent*> (plugin.getPlatformSpecificData());
}

// The framework's host keeps the plug-in's own state block (IComponent::getState)
// in base64 inside an XML element of its own.
constexpr const char* componentStateTag = "IComponent";

// The plug-in's own state block, as IComponent::getState writes it.
inline juce::MemoryBlock componentState (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock hostState, block;
    plugin.getStateInformation (hostState);
    if (const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (const auto* element = xml->getChildByName (componentStateTag))
            block.fromBase64Encoding (element->getAllSubText());
    return block;
}

// Restores a state block as a DAW does when it opens a project: IComponent::setState,
// then IEditController::setComponentState, then every parameter read back.
inline void restoreComponentState (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& block)
{
    juce::XmlElement xml ("VST3PluginState");
    xml.createNewChildElement (componentStateTag)->addTextElement (block.toBase64Encoding());
    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary (xml, hostState);
    plugin.setStateInformation (hostState.getData(), (int) hostState.getSize());
}

// IAudioProcessor::process on the host's own buffers: one input and one output
// bus with as many channels as the vectors hold, whatever was negotiated.
inline Steinberg::tresult processRaw (juce::AudioPluginInstance& plugin,
                                      std::vector<std::vector<float>>& inputs,
                                      std::vector<std::vector<float>>& outputs,
                                      int numSamples)
{
    Steinberg::FUnknownPtr<Steinberg::Vst::IAudioProcessor> processor (&componentOf (plugin));
    if (processor == nullptr)
        return Steinberg::kNoInterface;

    std::vector<float*> in, out;
    for (auto& channel : inputs)
        in.push_back (channel.data());
    for (auto& channel : outputs)
        out.push_back (channel.data());

    Steinberg::Vst::AudioBusBuffers inBus, outBus;
    inBus.numChannels = static_cast<Steinberg::int32> (in.size());
    inBus.channelBuffers32 = in.data();
    outBus.numChannels = static_cast<Steinberg::int32> (out.size());
    outBus.channelBuffers32 = out.data();

    Steinberg::Vst::ProcessData data;
    data.processMode = Steinberg::Vst::kRealtime;
    data.symbolicSampleSize = Steinberg::Vst::kSample32;
    data.numSamples = numSamples;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
    return processor->process (data);
}

} // namespace zelfin::test
