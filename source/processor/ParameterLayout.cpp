/*
 * Defines the plugin's parameter set and the text hosts show for each value. createParameterLayout
 * adds five choices, seven floats and twelve note toggles, all built as HostParameter objects. The
 * key names serve both as the items of the "key" choice and in the names of the note toggles. Each
 * float is given one of the format functions here, which turn a plain value into its display text.
 */
#include "ParameterLayout.h"

#include "HostParameter.h"
#include "ZelfinAudioProcessor.h"

#include <iomanip>
#include <sstream>

namespace zelfin
{

const juce::StringArray& getKeyNames()
{
    static const juce::StringArray names { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    return names;
}

const juce::StringArray& getScaleNames()
{
    static const juce::StringArray names { "Chromatic", "Major", "Minor", "Harmonic Minor", "Melodic Minor",
                                           "Major Pentatonic", "Minor Pentatonic", "Blues", "Dorian",
                                           "Phrygian", "Lydian", "Mixolydian" };
    return names;
}

// Every id gets the framework's parameter version hint 1.
juce::ParameterID makeParameterID (const char* id)
{
    return juce::ParameterID { id, 1 };
}

namespace
{
    // The standard stream form of a double: six significant digits, no trailing zeros.
    juce::String streamed (double value, bool fixedOneDecimal)
    {
        std::ostringstream out;
        // With the flag, 2.54 prints as "2.5"; without it, 12.25 stays "12.25".
        if (fixedOneDecimal)
            out << std::fixed << std::setprecision (1);
        out << value;
        return juce::String (out.str());
    }
}

juce::String formatMilliseconds (float value)
{
    // Below 0.5 the text reads "0 ms". Below 10 it has one decimal, so 3.14 gives "3.1 ms". From
    // 10 up the default form is used, so 20 gives "20 ms".
    if (value < 0.5f)
        return "0 ms";

    return streamed (value, value < 10.0f) + " ms";
}

juce::String formatPercent (float value)
{
    return juce::String (juce::roundToInt (value)) + " %";
}

juce::String formatSemitones (float value)
{
    const int semitones = juce::roundToInt (value);
    // The plus sign is added only from 1 up, so 0 gives "0 st" and -3 gives "-3 st".
    return (semitones >= 1 ? "+" : "") + juce::String (semitones) + " st";
}

juce::String formatWhole (float value)
{
    return juce::String (juce::roundToInt (value));
}

juce::String formatDecibels (float value)
{
    // 0.04 gives "0.0 dB" with no sign and 0.1 gives "+0.1 dB". Negative values carry their own
    // minus.
    return (value > 0.05 ? "+" : "") + streamed (value, true) + " dB";
}

} // namespace zelfin

juce::AudioProcessorValueTreeState::ParameterLayout ZelfinAudioProcessor::createParameterLayout()
{
    using namespace zelfin;

    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    const auto addChoice = [&layout] (const char* id, const char* name, const juce::StringArray& items, int defaultIndex)
    {
        layout.add (HostParameter::choice (makeParameterID (id), name, items, defaultIndex));
    };

    const auto addFloat = [&layout] (const char* id, const char* name, juce::NormalisableRange<float> range,
                                     float defaultValue, HostParameter::Format format)
    {
        layout.add (HostParameter::continuous (makeParameterID (id), name, range, defaultValue, format));
    };

    addChoice ("key", "Key", getKeyNames(), 0);
    addChoice ("scale", "Scale", getScaleNames(), 0);
    addChoice ("voice", "Voice", { "Soprano", "Alto / Tenor", "Low Male" }, 1);
    addChoice ("midiMode", "MIDI", { "MIDI Off", "MIDI Scale", "MIDI Exact" }, 0);
    addChoice ("mode", "Mode", { "Live", "Studio" }, 0);

    // A skew below 1 gives short retune times more of the knob's travel.
    addFloat ("retune", "Retune Speed", { 0.0f, 400.0f, 0.1f, 0.35f }, 20.0f, formatMilliseconds);
    addFloat ("humanize", "Humanize", { 0.0f, 100.0f, 0.1f, 1.0f }, 0.0f, formatPercent);

    // Skewed so that the middle of the knob is exactly 100 %.
    juce::NormalisableRange<float> throatRange { 70.0f, 140.0f, 0.1f };
    throatRange.setSkewForCentre (100.0f);
    addFloat ("throat", "Throat", throatRange, 100.0f, formatPercent);

    addFloat ("transpose", "Transpose", { -12.0f, 12.0f, 1.0f, 1.0f }, 0.0f, formatSemitones);
    addFloat ("tracking", "Tracking", { 0.0f, 100.0f, 0.1f, 1.0f }, 50.0f, formatWhole);
    addFloat ("mix", "Mix", { 0.0f, 100.0f, 0.1f, 1.0f }, 100.0f, formatPercent);
    addFloat ("output", "Output", { -12.0f, 12.0f, 0.1f, 1.0f }, 0.0f, formatDecibels);

    for (size_t i = 0; i < noteParamIds.size(); ++i)
        layout.add (HostParameter::toggle (makeParameterID (noteParamIds[i]), "Note " + getKeyNames()[(int) i], true));

    return layout;
}
