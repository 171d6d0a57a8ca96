/*
 * Implements a host parameter as an atomic normalised value with one of three kinds, choice,
 * toggle or continuous, built only through the three factory functions. setValue snaps each
 * incoming value onto the range's grid, turns a non-finite value into the default, and flags
 * correctionPending when the stored value differs from what was sent. Text goes both ways through
 * the item names, On/Off words or the given format function, by kind.
 */
#include "HostParameter.h"

#include <cmath>

namespace zelfin
{

namespace
{
    // Item i of n sits at i / (n - 1); a value between two items goes to the
    // nearer one, as the framework's choice parameters do.
    juce::NormalisableRange<float> itemRange (int numItems)
    {
        // The range starts at 0, so the first two converters ignore start. With 3 items, end is 2:
        // normalised 0.3 gives 0.6, the snap rounds it to 1, and back it becomes 0.5.
        juce::NormalisableRange<float> range { 0.0f, static_cast<float> (numItems - 1),
                                               [] (float, float end, float v) { return juce::jlimit (0.0f, end, v * end); },
                                               [] (float, float end, float v) { return juce::jlimit (0.0f, 1.0f, v / end); },
                                               [] (float start, float end, float v)
                                               { return static_cast<float> (juce::roundToInt (juce::jlimit (start, end, v))); } };
        range.interval = 1.0f;
        return range;
    }

    // Matches the lower-cased text against the translated words. Anything else counts by its
    // leading integer, so "1" is on, and "0" or text with no number is off.
    bool toggleFromText (const juce::String& text)
    {
        const auto lower = text.toLowerCase();
        for (const auto* on : { "on", "yes", "true" })
            if (lower == TRANS (on))
                return true;
        for (const auto* off : { "off", "no", "false" })
            if (lower == TRANS (off))
                return false;
        return text.getIntValue() != 0;
    }
}

HostParameter::HostParameter (Kind k, const juce::ParameterID& parameterID, const juce::String& parameterName,
                              juce::NormalisableRange<float> r, float defaultPlain, const juce::StringArray& itemNames,
                              Format f)
    : RangedAudioParameter (parameterID, parameterName),
      items (itemNames),
      kind (k),
      range (std::move (r)),
      format (f),
      defaultValue (convertTo0to1 (defaultPlain)),
      value (defaultValue)
{
}

std::unique_ptr<HostParameter> HostParameter::choice (const juce::ParameterID& parameterID, const juce::String& parameterName,
                                                      const juce::StringArray& itemNames, int defaultIndex)
{
    // Fewer than two items would make end 0 and divide by it in the 0 .. 1 conversion.
    jassert (itemNames.size() > 1);
    return std::unique_ptr<HostParameter> (new HostParameter (Kind::choice, parameterID, parameterName, itemRange (itemNames.size()),
                                                              static_cast<float> (defaultIndex), itemNames, nullptr));
}

std::unique_ptr<HostParameter> HostParameter::toggle (const juce::ParameterID& parameterID, const juce::String& parameterName,
                                                      bool defaultOn)
{
    // Range 0 .. 1 with step 1, so every stored value is 0 or 1.
    return std::unique_ptr<HostParameter> (new HostParameter (Kind::toggle, parameterID, parameterName, { 0.0f, 1.0f, 1.0f },
                                                              defaultOn ? 1.0f : 0.0f, {}, nullptr));
}

std::unique_ptr<HostParameter> HostParameter::continuous (const juce::ParameterID& parameterID,
                                                          const juce::String& parameterName,
                                                          juce::NormalisableRange<float> r, float defaultPlain, Format f)
{
    return std::unique_ptr<HostParameter> (new HostParameter (Kind::continuous, parameterID, parameterName, std::move (r), defaultPlain, {}, f));
}

float HostParameter::finiteOrDefault (float normalised) const noexcept
{
    return std::isfinite (normalised) ? normalised : defaultValue;
}

float HostParameter::onGrid (float normalised) const noexcept
{
    // A round trip through the plain scale: for a choice or toggle this lands on an item, so 0.3
    // on three items is stored as 0.5.
    return convertTo0to1 (convertFrom0to1 (finiteOrDefault (normalised)));
}

float HostParameter::getValue() const
{
    return value.load();
}

void HostParameter::setValue (float newValue)
{
    const float held = onGrid (newValue);
    value = held;

    // A continuous value is never counted as moved by snapping alone, only by being non-finite; a
    // discrete one also counts when the snapped value differs from newValue, as 0.3 becoming 0.5
    // does.
    const bool moved = ! std::isfinite (newValue) || (kind != Kind::continuous && ! juce::exactlyEqual (held, newValue));
    if (! moved)
        return;

    // Off the message thread (a host's parameter change in process) the owner's
    // own poll finds the mark: posting a message from there could allocate.
    correctionPending = true;
    // Off the message thread, correctionPending is only set here and nothing is posted.
    if (correctionUpdater != nullptr && juce::MessageManager::existsAndIsCurrentThread())
        correctionUpdater->triggerAsyncUpdate();
}

float HostParameter::getDefaultValue() const
{
    return defaultValue;
}

int HostParameter::getNumSteps() const
{
    switch (kind)
    {
        case Kind::choice: return items.size();
        case Kind::toggle: return 2;
        case Kind::continuous: break;
    }
    return RangedAudioParameter::getNumSteps();
}

bool HostParameter::isDiscrete() const
{
    return kind != Kind::continuous;
}

bool HostParameter::isBoolean() const
{
    return kind == Kind::toggle;
}

juce::String HostParameter::getText (float normalisedValue, int) const
{
    const float plain = convertFrom0to1 (finiteOrDefault (normalisedValue));
    switch (kind)
    {
        // The plain value is a whole number after the snap, so it indexes the items directly.
        case Kind::choice: return items[static_cast<int> (plain)];
        case Kind::toggle: return plain >= 0.5f ? TRANS ("On") : TRANS ("Off");
        case Kind::continuous: break;
    }
    // Reached only by the continuous kind; the choice and toggle factories pass no format.
    return format (plain);
}

float HostParameter::getValueForText (const juce::String& text) const
{
    switch (kind)
    {
        // Unknown text gives indexOf -1, which the range clamps to 0: the first item.
        case Kind::choice: return convertTo0to1 (static_cast<float> (items.indexOf (text)));
        case Kind::toggle: return toggleFromText (text) ? 1.0f : 0.0f;
        case Kind::continuous: break;
    }
    // The text's leading number, or 0 without one, in plain units through the range.
    return convertTo0to1 (text.getFloatValue());
}

} // namespace zelfin
