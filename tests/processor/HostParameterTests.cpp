// What a host sets, what it reads back, and what a restore gives back.

#include "processor/ParameterLayout.h"
#include "processor/ZelfinAudioProcessor.h"
#include "support/ParameterAccess.h"
#include "support/ParameterEventLog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

namespace
{
juce::RangedAudioParameter& parameter (ZelfinAudioProcessor& p, const char* id)
{
    return *p.parameters.getParameter (id);
}

// Keys each parameter's normalised 0..1 value by its id; as a std::map, two snapshots compare with
// == regardless of parameter order.
std::map<juce::String, float> normalisedValues (ZelfinAudioProcessor& p)
{
    std::map<juce::String, float> values;
    for (auto* param : p.getParameters())
        values[dynamic_cast<juce::RangedAudioParameter*> (param)->getParameterID()] = param->getValue();
    return values;
}

// Set before the note toggles in the restore test, because setting a key or scale rewrites the
// toggles.
constexpr const char* choiceIds[] = { "key", "scale", "voice", "midiMode", "mode" };
}

TEST (HostParameter, WhatAHostSetsIsHeldOnTheGrid)
{
    // held is the normalised value the parameter keeps after snapping to its grid; hostIsTold says
    // whether the host is then sent that value, which the cases expect only when a discrete
    // parameter was moved off its grid.
    struct Case { const char* id; float hostValue; float held; bool hostIsTold; const char* what; };
    // For key, 0.716 over eleven steps is 7.876, which rounds to item 8 and is held as 8/11; for
    // voice, 0.3 over two steps is 0.6, which rounds to item 1 and is held as 0.5.
    const Case cases[] = {
        { "n4", 0.3f, 0.0f, true, "toggle below the middle is off" },
        { "n4", 0.5f, 1.0f, true, "toggle at the middle is on" },
        { "n4", 0.716f, 1.0f, true, "toggle above the middle is on" },
        { "n4", 1.0f, 1.0f, false, "toggle on" },
        { "n4", 0.0f, 0.0f, false, "toggle off" },
        { "mode", 0.3f, 0.0f, true, "two items: Live" },
        { "mode", 0.716f, 1.0f, true, "two items: Studio" },
        { "voice", 0.3f, 0.5f, true, "three items: the middle one" },
        { "key", 0.716f, 8.0f / 11.0f, true, "twelve items: 7.9 goes to G#" },
        { "key", 3.0f / 11.0f, 3.0f / 11.0f, false, "an item exactly" },
        { "transpose", 0.52f, 0.5f, false, "a float snaps to its step but automation is never answered" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ZelfinAudioProcessor p;
        auto& param = parameter (p, c.id);
        param.setValueNotifyingHost (c.hostValue);
        EXPECT_EQ (param.getValue(), c.held);
        // The raw value the audio side reads follows the snapped value, not the one the host sent.
        EXPECT_EQ (p.parameters.getRawParameterValue (c.id)->load(), param.convertFrom0to1 (c.held));

        // The message thread tells the host what the parameter holds, as an edit.
        ParameterEventLog log (p);
        // Called directly rather than left to the message loop, so the answer to the host can be
        // checked right away.
        p.handleAsyncUpdate();
        const auto expected = c.hostIsTold ? ParameterEventLog::editsOf ({ param.getParameterIndex() })
                                           : std::vector<ParameterEventLog::Event> {};
        EXPECT_EQ (log.events, expected);
    }
}

TEST (HostParameter, ToggleTextsAreTheFrameworksOnAndOff)
{
    ZelfinAudioProcessor p;
    auto& toggle = parameter (p, "n0");
    EXPECT_EQ (toggle.getText (0.716f, 16), "On");
    EXPECT_EQ (toggle.getText (0.3f, 16), "Off");
    EXPECT_EQ (toggle.getValueForText ("off"), 0.0f);
    EXPECT_EQ (toggle.getValueForText ("Yes"), 1.0f);
    EXPECT_EQ (toggle.getValueForText ("0"), 0.0f);
    EXPECT_EQ (toggle.getNumSteps(), 2);
    EXPECT_TRUE (toggle.isBoolean());
    EXPECT_EQ (parameter (p, "voice").getText (0.5f, 16), "Alto / Tenor");
    EXPECT_EQ (parameter (p, "voice").getValueForText ("Low Male"), 1.0f);
    EXPECT_FALSE (parameter (p, "retune").isDiscrete());
}

// A restore writes only the values a state can hold; with every parameter held
// on its grid, they are exactly the values the host read before saving. The
// host hears of a parameter only when the restore changed it.
TEST (HostParameter, RestoreGivesBackExactlyWhatWasReadBeforeSaving)
{
    for (const float hostValue : { 0.3f, 0.5f, 0.716f, 1.0f })
    {
        SCOPED_TRACE (hostValue);
        ZelfinAudioProcessor p;
        for (const auto* id : choiceIds)
            parameter (p, id).setValueNotifyingHost (hostValue);
        p.handleAsyncUpdate();   // the key and scale rewrite the toggles first
        for (const auto* id : zelfin::noteParamIds)
            parameter (p, id).setValueNotifyingHost (hostValue);
        p.handleAsyncUpdate();
        // Taken after both async passes, so it holds the snapped values a host would read back.
        const auto before = normalisedValues (p);

        juce::MemoryBlock state;
        p.getStateInformation (state);

        // Every other parameter moves away (a key or scale change moves toggles too).
        for (int i = 0; i < p.getParameters().size(); i += 2)
        {
            auto* param = p.getParameters()[i];
            // Each chosen parameter goes to the far end from where it is; the moved map below is
            // built from what actually changed, since toggles may also move with the key and
            // scale.
            param->setValueNotifyingHost (param->getValue() > 0.5f ? 0.0f : 1.0f);
        }
        // Lets any key and scale rewrites land before the moved values are recorded.
        p.handleAsyncUpdate();
        std::map<juce::String, bool> moved;
        for (const auto& [id, value] : normalisedValues (p))
            moved[id] = ! juce::exactlyEqual (value, before.at (id));

        // Attached just before the restore, so any event it records came from setStateInformation.
        ParameterEventLog log (p);
        p.setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_EQ (normalisedValues (p), before);

        for (auto* param : p.getParameters())
        {
            const auto id = dynamic_cast<juce::RangedAudioParameter*> (param)->getParameterID();
            const bool heard = std::any_of (log.events.begin(), log.events.end(),
                                            [param] (const auto& e) { return e.parameterIndex == param->getParameterIndex(); });
            // Both ways: every parameter the restore changed is heard of, and no unchanged one is.
            EXPECT_EQ (heard, moved[id]) << id;
        }
    }
}

// A host may send a value that is not a number or infinite; it then acts as
// the parameter's default, both for what the host reads and for the audio.
TEST (HostParameter, NonFiniteValuesActAsTheDefault)
{
    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity() })
    {
        SCOPED_TRACE (bad);
        ZelfinAudioProcessor p;
        p.prepareToPlay (48000, 512);
        for (auto* param : p.getParameters())
            param->setValue (param->getDefaultValue() > 0.5f ? 0.0f : 1.0f);

        for (auto* param : p.getParameters())
        {
            param->setValueNotifyingHost (bad);
            EXPECT_EQ (param->getValue(), param->getDefaultValue()) << param->getName (32);
        }
        // The audio side's raw values must follow the default too, not only the normalised value
        // the host reads.
        for (const auto& [id, raw] : rawValues (p))
        {
            auto& param = parameter (p, id.toRawUTF8());
            EXPECT_EQ (raw, param.convertFrom0to1 (param.getDefaultValue())) << id;
        }

        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        for (int block = 0; block < 20; ++block)
        {
            // Twenty blocks of a 0.3-amplitude sine stepping 0.03 radians per sample, the same on
            // both channels; every output sample must be finite.
            for (int i = 0; i < 512; ++i)
                for (int c = 0; c < 2; ++c)
                    buffer.setSample (c, i, 0.3f * std::sin (0.03f * (float) (block * 512 + i)));
            p.processBlock (buffer, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (c, i)));
        }
        EXPECT_EQ (p.activeEngine.load(), 1);
    }
}
