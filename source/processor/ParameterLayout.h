#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace zelfin
{

// Note toggle ids, index = pitch class (C = 0).
inline constexpr std::array<const char*, 12> noteParamIds {
    "n0", "n1", "n2", "n3", "n4", "n5", "n6", "n7", "n8", "n9", "n10", "n11"
};

const juce::StringArray& getKeyNames();
const juce::StringArray& getScaleNames();

juce::ParameterID makeParameterID (const char* id);

// The item index of a choice's raw value, truncated and clamped to
// 0 .. highestIndex; a value that is not a number gives 0, never a bad cast.
inline int clampedIndex (float rawValue, int highestIndex) noexcept
{
    if (! (rawValue >= 0.0f))
        return 0;
    return rawValue >= static_cast<float> (highestIndex) ? highestIndex : static_cast<int> (rawValue);
}

juce::String formatMilliseconds (float value);
juce::String formatPercent (float value);
juce::String formatSemitones (float value);
juce::String formatWhole (float value);
juce::String formatDecibels (float value);

} // namespace zelfin
