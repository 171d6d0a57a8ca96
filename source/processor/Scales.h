#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace zelfin
{

// "scale" choice indexes that the key-sync file can name.
inline constexpr int majorScaleIndex = 1;
inline constexpr int minorScaleIndex = 2;

// Note mask: bit i allows pitch class i (C = 0 .. B = 11); bits 12..15 stay clear.
// The notes of a scale (the "scale" choice index, clamped to 0..11) on a key
// (a pitch class; taken mod 12).
uint16_t getScaleMask (int key, int scale);

// "C4" for 60, "C-1" for 0, "-" for a negative note number.
juce::String getMidiNoteName (int note);

} // namespace zelfin
