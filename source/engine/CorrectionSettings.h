#pragma once

#include <cstdint>

namespace zelfin
{

// The per-block parameter snapshot that the processor hands to the active engine.
struct CorrectionSettings
{
    double retuneMs = 20.0;
    double humanize = 0.0;        // 0..1
    double throat = 1.0;          // 0.7..1.4, formant scale
    double transpose = 0.0;       // whole semitones
    double tracking = 0.5;        // 0..1
    double wet = 1.0;
    uint16_t noteMask = 0x0FFF;   // bit n allows pitch class n (C = bit 0)
    int32_t midiMode = 0;         // 0 off, 1 scale, 2 exact
    double referenceHz = 440.0;   // frequency of MIDI note 69
};

} // namespace zelfin
