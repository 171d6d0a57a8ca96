#include "FactoryPresets.h"
#include "ZelfinAudioProcessor.h"

#include <cmath>

namespace
{
    const juce::Identifier presetProperty { "preset" };
    const juce::Identifier versionProperty { "version" };
    const juce::Identifier parameterType { "PARAM" };
    const juce::Identifier idProperty { "id" };
    const juce::Identifier valueProperty { "value" };
    constexpr const char* stateVersion = "1.0.3";

    // A host's block may carry "nan" or "inf", which the framework would pass
    // straight into the parameters: such a value restores as the default.
    void replaceNonFiniteValues (juce::ValueTree& tree, juce::AudioProcessorValueTreeState& parameters)
    {
        for (auto child : tree)
        {
            if (! child.hasType (parameterType) || ! child.hasProperty (valueProperty))
                continue;

            auto* parameter = parameters.getParameter (child[idProperty].toString());
            if (parameter == nullptr || std::isfinite (static_cast<float> (child[valueProperty])))
                continue;

            child.setProperty (valueProperty, parameter->convertFrom0to1 (parameter->getDefaultValue()), nullptr);
        }
    }
}

void ZelfinAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = parameters.copyState();
    state.setProperty (presetProperty, currentProgram.load(), nullptr);
    state.setProperty (versionProperty, stateVersion, nullptr);

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void ZelfinAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = getXmlFromBinary (data, sizeInBytes);
    // The root tag in any case; hasTagName would assert on a case-only match.
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (parameters.state.getType().toString()))
        return;

    // The framework's parser takes a text cut off inside the root tag for a
    // whole element without children, which would reset every parameter.
    auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.getChildWithName (parameterType).isValid())
        return;

    replaceNonFiniteValues (tree, parameters);

    {
        // The note step must not rewrite toggles halfway through the restore.
        const juce::ScopedLock lock (noteResetLock);
        parameters.replaceState (tree);

        // The key and scale as the parameters now hold them, so the update that
        // their change sets off finds nothing to do and the restored toggles stay.
        lastKey = static_cast<int> (keyParam->load());
        lastScale = static_cast<int> (scaleParam->load());
    }

    currentProgram = juce::jlimit (0, zelfin::numFactoryPresets - 1, static_cast<int> (tree[presetProperty]));
}
