#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

namespace zelfin
{

// A parameter as hosts drive it. Whatever a host sets is held on the
// parameter's own grid: a choice snaps to its nearest item, a toggle to on
// (0.5 and up) or off, a float to its step; a value that is not finite counts
// as the default. So a restore, which can only write grid values, always gives
// back what was read before the save.
//
// A choice or toggle that had to move a host's value (and any parameter given
// a non-finite one) marks itself, and on the message thread also triggers the
// updater it was given, so the host can be told which value it now holds.
// Floats are not marked: automation moves them between steps all the time.
class HostParameter final : public juce::RangedAudioParameter
{
public:
    using Format = juce::String (*) (float plainValue);

    static std::unique_ptr<HostParameter> choice (const juce::ParameterID& parameterID, const juce::String& parameterName,
                                                  const juce::StringArray& itemNames, int defaultIndex);
    static std::unique_ptr<HostParameter> toggle (const juce::ParameterID& parameterID, const juce::String& parameterName,
                                                  bool defaultOn);
    static std::unique_ptr<HostParameter> continuous (const juce::ParameterID& parameterID, const juce::String& parameterName,
                                                      juce::NormalisableRange<float> range, float defaultPlain,
                                                      Format format);

    float getValue() const override;
    void setValue (float newValue) override;   // audio or message thread; never allocates
    float getDefaultValue() const override;
    int getNumSteps() const override;
    bool isDiscrete() const override;
    bool isBoolean() const override;
    juce::String getText (float normalisedValue, int maximumLength) const override;
    float getValueForText (const juce::String& text) const override;
    const juce::NormalisableRange<float>& getNormalisableRange() const override { return range; }

    // The items of a choice in order; empty for the other kinds.
    const juce::StringArray items;

    void reportCorrectionsTo (juce::AsyncUpdater* updater) noexcept { correctionUpdater = updater; }
    // True once after setValue held something other than what it was given.
    bool takeCorrection() noexcept { return correctionPending.exchange (false); }

private:
    enum class Kind { choice, toggle, continuous };

    HostParameter (Kind, const juce::ParameterID&, const juce::String& parameterName, juce::NormalisableRange<float>,
                   float defaultPlain, const juce::StringArray& itemNames, Format);

    float finiteOrDefault (float normalised) const noexcept;
    float onGrid (float normalised) const noexcept;

    const Kind kind;
    const juce::NormalisableRange<float> range;
    const Format format;
    const float defaultValue;
    std::atomic<float> value;
    std::atomic<bool> correctionPending { false };
    juce::AsyncUpdater* correctionUpdater = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HostParameter)
};

} // namespace zelfin
