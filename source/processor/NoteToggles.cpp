#include "ParameterEdit.h"
#include "ParameterLayout.h"
#include "Scales.h"
#include "ZelfinAudioProcessor.h"

namespace
{
    juce::RangedAudioParameter* noteToggle (juce::AudioProcessorValueTreeState& parameters, size_t pitchClass)
    {
        return parameters.getParameter (zelfin::noteParamIds[pitchClass]);
    }

    bool maskHasNote (uint16_t mask, size_t pitchClass) noexcept
    {
        return (mask >> pitchClass) & 1u;
    }
}

void ZelfinAudioProcessor::setNoteEnabled (int pitchClass, bool enabled)
{
    const auto index = static_cast<size_t> (juce::jlimit (0, static_cast<int> (zelfin::noteParamIds.size()) - 1, pitchClass));
    if (auto* toggle = noteToggle (parameters, index))
        zelfin::setAsUserEdit (*toggle, enabled ? 1.0f : 0.0f);
}

void ZelfinAudioProcessor::setNoteMask (uint16_t mask)
{
    for (size_t i = 0; i < zelfin::noteParamIds.size(); ++i)
    {
        auto* toggle = noteToggle (parameters, i);
        if (toggle == nullptr)
            continue;

        // Only toggles that differ are touched: the host hears of nothing else.
        const float target = maskHasNote (mask, i) ? 1.0f : 0.0f;
        if (std::abs (toggle->getValue() - target) > 0.5f)
            zelfin::setAsUserEdit (*toggle, target);
    }
}

uint16_t ZelfinAudioProcessor::getNoteMask() const
{
    uint16_t mask = 0;
    for (size_t i = 0; i < noteParams.size(); ++i)
        if (noteParams[i]->load() > 0.5f)
            mask = static_cast<uint16_t> (mask | (1u << i));

    return mask;
}

void ZelfinAudioProcessor::parameterChanged (const juce::String&, float)
{
    // Runs on whichever thread changed "key" or "scale", the audio thread
    // included: hand the rewrite to the message thread.
    keyScaleChanged = true;
    requestUpdate();
}

void ZelfinAudioProcessor::resetNoteTogglesAfterKeyChange()
{
    if (! keyScaleChanged.exchange (false))
        return;

    // A restore on another thread owns the toggles until it is done; never
    // wait for it on the message thread, look again on the next update.
    const juce::ScopedTryLock lock (noteResetLock);
    if (! lock.isLocked())
    {
        keyScaleChanged = true;
        triggerAsyncUpdate();
        return;
    }

    const int key = static_cast<int> (keyParam->load());
    const int scale = static_cast<int> (scaleParam->load());
    if (key == lastKey.load() && scale == lastScale.load())
        return;

    lastKey = key;
    lastScale = scale;
    setNoteMask (zelfin::getScaleMask (key, scale));
}
