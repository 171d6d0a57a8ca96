/*
 * Checks each factory preset end to end through ZelfinAudioProcessor: the six values it sets, its
 * program name, and that applying it leaves every other parameter untouched. It also checks that
 * the host is told of each of the six as an edit, in a fixed order. Further tests cover indexes
 * outside the table, which must change nothing, and the program calls a host uses to reach the
 * same table. Values are written and read with setPlain and rawValues, and what the host hears is
 * recorded by ParameterEventLog.
 */
#include "processor/FactoryPresets.h"
#include "processor/ZelfinAudioProcessor.h"
#include "support/ParameterAccess.h"
#include "support/ParameterEventLog.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>

namespace
{
// The order matters twice: expected.values[i] belongs to presetIds[i], and the parameter indexes
// gathered in this order are the order the edits must arrive in.
const char* const presetIds[] = { "retune", "humanize", "throat", "transpose", "tracking", "mix" };

struct PresetValues { const char* name; float values[6]; };

// The six values of each preset, written out once more so a slip in the
// table shows.
const PresetValues expectedPresets[] = {
    { "Init",                  { 20, 0, 100, 0, 50, 100 } },
    { "Hard Tune",             { 0, 0, 100, 0, 50, 100 } },
    { "Trap Melodic",          { 4, 10, 100, 0, 50, 100 } },
    { "Reggaeton Glide",       { 12, 18, 100, 0, 50, 100 } },
    { "Afro / Dancehall",      { 25, 25, 100, 0, 50, 100 } },
    { "Natural Pop",           { 60, 40, 100, 0, 50, 100 } },
    { "Soft Ballad",           { 120, 60, 100, 0, 45, 100 } },
    { "Transparent Fix",       { 220, 80, 100, 0, 45, 100 } },
    { "Deep Voice",            { 10, 15, 124, 0, 50, 100 } },
    { "Bright Voice",          { 10, 15, 84, 0, 50, 100 } },
    { "Monster (Octave Down)", { 0, 0, 118, -12, 55, 100 } },
    { "Chipmunk (Octave Up)",  { 0, 0, 76, 12, 55, 100 } },
    { "Robot Layer 50%",       { 0, 0, 100, 0, 50, 50 } },
};


}

TEST (FactoryPresets, EachSetsItsSixValuesAndTouchesNothingElse)
{
    // Catches a preset added to or removed from the processor without this table changing, before
    // the loop indexes past expectedPresets.
    ASSERT_EQ (std::size (expectedPresets), (size_t) zelfin::numFactoryPresets);
    for (int index = 0; index < zelfin::numFactoryPresets; ++index)
    {
        const auto& expected = expectedPresets[index];
        SCOPED_TRACE (expected.name);
        ZelfinAudioProcessor p;
        EXPECT_EQ (p.getProgramName (index), expected.name);

        // Everything the presets do not own is away from its default.
        struct Setting { const char* id; float plain; };
        for (const auto& s : { Setting { "key", 4 }, { "scale", 2 }, { "voice", 2 }, { "midiMode", 1 },
                               { "mode", 1 }, { "output", -3.5f }, { "n5", 0 } })
            setPlain (p, s.id, s.plain);
        // Taken after the setup writes, so it holds the values the preset must leave alone.
        auto before = rawValues (p);

        // Attached only now, so the setup writes above are not among the logged events.
        ParameterEventLog log (p);
        p.applyFactoryPreset (index);

        std::vector<int> presetIndexes;
        auto after = rawValues (p);
        for (size_t i = 0; i < std::size (presetIds); ++i)
        {
            EXPECT_NEAR (after[presetIds[i]], expected.values[i], 1e-3f) << presetIds[i];
            // With the six owned ids gone from both maps, the comparison below sees only
            // parameters the preset does not own, and fails on any of them changing.
            after.erase (presetIds[i]);
            before.erase (presetIds[i]);
            presetIndexes.push_back (p.parameters.getParameter (presetIds[i])->getParameterIndex());
        }
        EXPECT_EQ (after, before);

        // Every one of the six is an edit, changed or not, in this order.
        EXPECT_EQ (log.events, ParameterEventLog::editsOf (presetIndexes));
        // Applying a preset also makes it the current program.
        EXPECT_EQ (p.getCurrentProgram(), index);
    }
}

TEST (FactoryPresets, IndexesOutsideTheTableAreIgnored)
{
    ZelfinAudioProcessor p;
    // Program 4 is selected first so the check below shows that a bad index leaves the selection
    // alone, rather than passing on the default of 0.
    p.applyFactoryPreset (4);
    // 13 is one past the last of the 13 presets; INT_MIN and INT_MAX are the extremes of the index
    // type.
    for (const int index : { 13, -1, INT_MIN, INT_MAX })
    {
        SCOPED_TRACE (index);
        const auto before = rawValues (p);
        ParameterEventLog log (p);
        p.applyFactoryPreset (index);
        p.setCurrentProgram (index);
        EXPECT_TRUE (log.events.empty());
        EXPECT_EQ (rawValues (p), before);
        EXPECT_EQ (p.getCurrentProgram(), 4);
        // Names of programs outside the table come back empty.
        EXPECT_EQ (p.getProgramName (index), "");
    }
}

TEST (FactoryPresets, ServedAsPrograms)
{
    ZelfinAudioProcessor p;
    EXPECT_EQ (p.getNumPrograms(), 13);
    EXPECT_EQ (p.getCurrentProgram(), 0);

    p.setCurrentProgram (10);
    EXPECT_EQ (p.getCurrentProgram(), 10);
    // Program 10 is "Monster (Octave Down)", whose transpose is -12 in the table, so selecting a
    // program applies its preset.
    EXPECT_EQ (p.transposeParam->load(), -12.0f);

    p.changeProgramName (10, "Renamed");
    // The rename is accepted without error but ignored: factory names stay fixed.
    EXPECT_EQ (p.getProgramName (10), "Monster (Octave Down)");
}

TEST (FactoryPresets, TurningAKnobByHandKeepsTheCurrentProgram)
{
    ZelfinAudioProcessor p;
    p.applyFactoryPreset (2);
    setPlain (p, "retune", 150.0f);
    // The program stays 2 even though retune no longer matches the preset.
    EXPECT_EQ (p.getCurrentProgram(), 2);
}
