#pragma once

#include "processor/ZelfinAudioProcessor.h"

#include <map>

// Moves a parameter as a host or a control would: the listeners hear of it at once.
inline void setPlain (ZelfinAudioProcessor& p, const char* id, float plain)
{
    auto* param = p.parameters.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (plain));
}

inline int indexOf (ZelfinAudioProcessor& p, const char* id)
{
    return p.parameters.getParameter (id)->getParameterIndex();
}

// Every parameter's raw plain value by id.
inline std::map<juce::String, float> rawValues (ZelfinAudioProcessor& p)
{
    std::map<juce::String, float> values;
    for (auto* param : p.getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (param)->getParameterID();
        values[id] = p.parameters.getRawParameterValue (id)->load();
    }
    return values;
}
