/*
 * Serves the host's program calls from the fixed factory preset table. Choosing a program writes
 * the preset's six controls through zelfin::setAsUserEdit and then records the index that
 * getCurrentProgram reports. Names come from the same table, and renaming changes nothing.
 */
#include "FactoryPresets.h"

#include "ParameterEdit.h"
#include "ZelfinAudioProcessor.h"

void ZelfinAudioProcessor::applyFactoryPreset (int index)
{
    // An index outside 0 .. numFactoryPresets - 1 leaves every parameter and the current program
    // as they were.
    if (! zelfin::isFactoryPresetIndex (index))
        return;

    const auto& preset = zelfin::factoryPresets[static_cast<size_t> (index)];
    const auto setParameterValue = [this] (const char* id, float plain) { zelfin::setAsUserEdit (parameters, id, plain); };
    setParameterValue ("retune", preset.retuneMs);
    setParameterValue ("humanize", preset.humanizePercent);
    setParameterValue ("throat", preset.throatPercent);
    setParameterValue ("transpose", preset.transposeSemitones);
    setParameterValue ("tracking", preset.tracking);
    setParameterValue ("mix", preset.mixPercent);
    // Recorded only after all six writes, so it names the preset just applied.
    currentProgram = index;
}

int ZelfinAudioProcessor::getNumPrograms()
{
    return zelfin::numFactoryPresets;
}

int ZelfinAudioProcessor::getCurrentProgram()
{
    return currentProgram.load();
}

void ZelfinAudioProcessor::setCurrentProgram (int index)
{
    applyFactoryPreset (index);
}

const juce::String ZelfinAudioProcessor::getProgramName (int index)
{
    if (! zelfin::isFactoryPresetIndex (index))
        return {};

    return zelfin::factoryPresets[static_cast<size_t> (index)].name;
}

// The names are compile-time table entries, so a host's rename is ignored.
void ZelfinAudioProcessor::changeProgramName (int, const juce::String&)
{
}
