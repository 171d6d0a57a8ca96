/*
 * Holds the fixed factory preset table and the bounds check used before any row is read; each row
 * is a name and six control values in plain units.
 */
#pragma once

#include <array>

namespace zelfin
{

// One factory preset: the six correction controls in their plain units.
struct FactoryPreset
{
    const char* name;
    float retuneMs;
    float humanizePercent;
    float throatPercent;
    // Whole semitones here: -12, 0 or 12 in the table.
    float transposeSemitones;
    float tracking;
    float mixPercent;
};

// Must equal the number of rows: more rows fail to compile, and fewer would leave trailing rows
// value-initialised, with a null name and zeroed controls.
inline constexpr int numFactoryPresets = 13;

// True for 0 .. 12, the indices the host and getProgramName may pass.
constexpr bool isFactoryPresetIndex (int index) noexcept
{
    return index >= 0 && index < numFactoryPresets;
}

// Program index = row index. Row 0 equals the parameters' defaults.
inline constexpr std::array<FactoryPreset, numFactoryPresets> factoryPresets { {
    { "Init",                    20.0f,  0.0f, 100.0f,   0.0f, 50.0f, 100.0f },
    { "Hard Tune",                0.0f,  0.0f, 100.0f,   0.0f, 50.0f, 100.0f },
    { "Trap Melodic",             4.0f, 10.0f, 100.0f,   0.0f, 50.0f, 100.0f },
    { "Reggaeton Glide",         12.0f, 18.0f, 100.0f,   0.0f, 50.0f, 100.0f },
    { "Afro / Dancehall",        25.0f, 25.0f, 100.0f,   0.0f, 50.0f, 100.0f },
    { "Natural Pop",             60.0f, 40.0f, 100.0f,   0.0f, 50.0f, 100.0f },
    { "Soft Ballad",            120.0f, 60.0f, 100.0f,   0.0f, 45.0f, 100.0f },
    { "Transparent Fix",        220.0f, 80.0f, 100.0f,   0.0f, 45.0f, 100.0f },
    { "Deep Voice",              10.0f, 15.0f, 124.0f,   0.0f, 50.0f, 100.0f },
    { "Bright Voice",            10.0f, 15.0f,  84.0f,   0.0f, 50.0f, 100.0f },
    { "Monster (Octave Down)",    0.0f,  0.0f, 118.0f, -12.0f, 55.0f, 100.0f },
    { "Chipmunk (Octave Up)",     0.0f,  0.0f,  76.0f,  12.0f, 55.0f, 100.0f },
    { "Robot Layer 50%",          0.0f,  0.0f, 100.0f,   0.0f, 50.0f,  50.0f },
} };

} // namespace zelfin
