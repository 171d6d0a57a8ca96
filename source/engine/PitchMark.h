#pragma once

namespace zelfin
{

// A Studio analysis mark on the engine's writePosition axis.
struct PitchMark
{
    double position = 0.0;
    double period = 0.0;
    double ratio = 1.0;     // pitchRatio when placed; 1 for unvoiced marks
    bool voiced = false;
};

} // namespace zelfin
