#pragma once

namespace zelfin
{

// One row of an engine's pitch history, as fractional MIDI note numbers.
// -1 means none; a row is voiced only when detectedNote > 0.
struct PitchFrame
{
    float detectedNote = 0.0f;
    float outputNote = 0.0f;
    float targetNote = 0.0f;   // chosen note plus transpose, a whole number
};

} // namespace zelfin
