/*
 * Pins down the processor's host-facing parameter surface: the order, IDs, names and defaults of
 * all twenty-four parameters. It also checks the choice lists, the continuous ranges with their
 * skews, and the text each value displays. parameterRows follows the host's index order, so any
 * reorder, rename or default change fails with the ID in the trace.
 */
#include "processor/ParameterLayout.h"
#include "processor/ZelfinAudioProcessor.h"

#include <gtest/gtest.h>

namespace
{
// One expected parameter: its ID, its display name, and its default in plain units as the value
// tree stores it.
struct ParameterRow
{
    const char* id;
    const char* name;
    float defaultPlain;
};

// Row i must match host parameter i: twelve controls, then the toggles n0 (C) through n11 (B), all
// on by default.
const ParameterRow parameterRows[] = {
    { "key", "Key", 0.0f },          { "scale", "Scale", 0.0f },     { "voice", "Voice", 1.0f },
    { "midiMode", "MIDI", 0.0f },    { "mode", "Mode", 0.0f },       { "retune", "Retune Speed", 20.0f },
    { "humanize", "Humanize", 0.0f }, { "throat", "Throat", 100.0f }, { "transpose", "Transpose", 0.0f },
    { "tracking", "Tracking", 50.0f }, { "mix", "Mix", 100.0f },      { "output", "Output", 0.0f },
    { "n0", "Note C", 1.0f },  { "n1", "Note C#", 1.0f }, { "n2", "Note D", 1.0f },  { "n3", "Note D#", 1.0f },
    { "n4", "Note E", 1.0f },  { "n5", "Note F", 1.0f },  { "n6", "Note F#", 1.0f }, { "n7", "Note G", 1.0f },
    { "n8", "Note G#", 1.0f }, { "n9", "Note A", 1.0f },  { "n10", "Note A#", 1.0f }, { "n11", "Note B", 1.0f },
};
}

TEST (ParameterLayout, HostSeesTwentyFourParametersInOrderWithDefaults)
{
    ZelfinAudioProcessor processor;
    const auto& params = processor.getParameters();
    // A count mismatch stops the test before the loop can index past the table.
    ASSERT_EQ (params.size(), (int) std::size (parameterRows));

    for (int i = 0; i < params.size(); ++i)
    {
        const auto& row = parameterRows[i];
        SCOPED_TRACE (row.id);
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), row.id);
        // Names are read with a 64-character limit, so each full name must fit within it.
        EXPECT_EQ (p->getName (64), row.name);
        EXPECT_EQ (p->getVersionHint(), 1);
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_EQ (p->getLabel(), "");
        // Defaults are compared in plain units through the raw value (retune 20 ms, throat 100),
        // not as normalised positions.
        EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue (row.id)->load(), row.defaultPlain);
    }
}

TEST (ParameterLayout, ChoiceItemsAndRanges)
{
    ZelfinAudioProcessor processor;
    const auto choices = [&] (const char* id)
    { return processor.parameters.getParameter (id)->getAllValueStrings(); };

    // The key choices must equal getKeyNames, so any other list of key names agrees with what the
    // host shows.
    EXPECT_EQ (choices ("key"), zelfin::getKeyNames());
    EXPECT_EQ (choices ("key").joinIntoString (","), "C,C#,D,D#,E,F,F#,G,G#,A,A#,B");
    EXPECT_EQ (choices ("scale").joinIntoString (","),
               "Chromatic,Major,Minor,Harmonic Minor,Melodic Minor,Major Pentatonic,Minor Pentatonic,"
               "Blues,Dorian,Phrygian,Lydian,Mixolydian");
    EXPECT_EQ (choices ("voice").joinIntoString (","), "Soprano,Alto / Tenor,Low Male");
    EXPECT_EQ (choices ("midiMode").joinIntoString (","), "MIDI Off,MIDI Scale,MIDI Exact");
    EXPECT_EQ (choices ("mode").joinIntoString (","), "Live,Studio");

    // A skew below 1 gives more knob travel to the low end of the range. symmetricSkew must be off
    // for all of them.
    struct RangeRow { const char* id; float start, end, interval, skew; };
    const RangeRow ranges[] = {
        { "retune", 0, 400, 0.1f, 0.35f },     { "humanize", 0, 100, 0.1f, 1 },
        { "throat", 70, 140, 0.1f, 0.8180679f }, { "transpose", -12, 12, 1, 1 },
        { "tracking", 0, 100, 0.1f, 1 },       { "mix", 0, 100, 0.1f, 1 },
        { "output", -12, 12, 0.1f, 1 },
    };
    for (const auto& r : ranges)
    {
        SCOPED_TRACE (r.id);
        const auto& range = processor.parameters.getParameterRange (r.id);
        EXPECT_EQ (range.start, r.start);
        EXPECT_EQ (range.end, r.end);
        EXPECT_FLOAT_EQ (range.interval, r.interval);
        EXPECT_FLOAT_EQ (range.skew, r.skew);
        EXPECT_FALSE (range.symmetricSkew);
    }

    // The throat skew puts 100 at mid-travel: 70 + 70 × 0.5^(1 / 0.8180679) ≈ 70 + 30.
    EXPECT_NEAR (processor.parameters.getParameterRange ("throat").convertFrom0to1 (0.5f), 100.0f, 0.01f);
    // With skew 0.35, mid-travel retune is 400 × 0.5^(1 / 0.35) ≈ 400 × 0.138 = 55.2 ms.
    EXPECT_NEAR (processor.parameters.getParameterRange ("retune").convertFrom0to1 (0.5f), 55.2f, 0.1f);
}

TEST (ParameterLayout, ValueTexts)
{
    struct TextRow { const char* id; float value; const char* text; };
    // Each value goes through its normalised position first, so snapping to the range shows in the
    // text. The retune rows fix the formatting around 0.5 ms and 10 ms. The humanize halves fix
    // the rounding (12.5 reads 12, 13.5 reads 14). Output carries a sign everywhere except at 0.
    const TextRow rows[] = {
        { "retune", 0.4f, "0 ms" },   { "retune", 0.5f, "0.5 ms" },   { "retune", 4.0f, "4.0 ms" },
        { "retune", 9.9f, "9.9 ms" }, { "retune", 10.0f, "10 ms" },   { "retune", 123.4f, "123.4 ms" },
        { "retune", 400.0f, "400 ms" },
        { "humanize", 0.0f, "0 %" },  { "humanize", 12.5f, "12 %" },  { "humanize", 13.5f, "14 %" },
        { "mix", 100.0f, "100 %" },   { "throat", 70.0f, "70 %" },
        { "transpose", 12.0f, "+12 st" }, { "transpose", 1.0f, "+1 st" }, { "transpose", 0.0f, "0 st" },
        { "transpose", -3.0f, "-3 st" },
        { "tracking", 50.0f, "50" },
        { "output", 0.0f, "0.0 dB" },  { "output", 0.1f, "+0.1 dB" }, { "output", -0.1f, "-0.1 dB" },
        { "output", 12.0f, "+12.0 dB" }, { "output", -12.0f, "-12.0 dB" },
    };

    ZelfinAudioProcessor processor;
    for (const auto& r : rows)
    {
        auto* p = processor.parameters.getParameter (r.id);
        EXPECT_EQ (p->getText (p->convertTo0to1 (r.value), 64), r.text) << r.id << " " << r.value;
    }

    auto* note = processor.parameters.getParameter ("n1");
    // Note toggles read "On" at normalised 1.
    EXPECT_EQ (note->getText (1.0f, 64), "On");
}
