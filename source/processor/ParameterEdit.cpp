/*
 * Snaps a plain value to the parameter's legal values, then sends it to the host as one change
 * wrapped in a gesture.
 */
#include "ParameterEdit.h"

namespace zelfin
{

void setAsUserEdit (juce::RangedAudioParameter& parameter, float plainValue)
{
    const float legal = parameter.getNormalisableRange().snapToLegalValue (plainValue);
    parameter.beginChangeGesture();
    // The host receives the 0..1 form of the value only after it is snapped.
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (legal));
    parameter.endChangeGesture();
}

void setAsUserEdit (juce::AudioProcessorValueTreeState& parameters, juce::StringRef parameterID, float plainValue)
{
    if (auto* parameter = parameters.getParameter (parameterID))
        setAsUserEdit (*parameter, plainValue);
}

} // namespace zelfin
