#include "Scales.h"

#include "ParameterLayout.h"

#include <vector>

namespace zelfin
{

namespace
{
    constexpr int notesPerOctave = 12;

    // Semitones above the key, one row per "scale" choice index.
    const std::vector<std::vector<int>>& scaleIntervals()
    {
        static const std::vector<std::vector<int>> intervals {
            { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 },   // Chromatic
            { 0, 2, 4, 5, 7, 9, 11 },                   // Major
            { 0, 2, 3, 5, 7, 8, 10 },                   // Minor
            { 0, 2, 3, 5, 7, 8, 11 },                   // Harmonic Minor
            { 0, 2, 3, 5, 7, 9, 11 },                   // Melodic Minor
            { 0, 2, 4, 7, 9 },                          // Major Pentatonic
            { 0, 3, 5, 7, 10 },                         // Minor Pentatonic
            { 0, 3, 5, 6, 7, 10 },                      // Blues
            { 0, 2, 3, 5, 7, 9, 10 },                   // Dorian
            { 0, 1, 3, 5, 7, 8, 10 },                   // Phrygian
            { 0, 2, 4, 6, 7, 9, 11 },                   // Lydian
            { 0, 2, 4, 5, 7, 9, 10 },                   // Mixolydian
        };
        return intervals;
    }

    int pitchClassOf (int note) noexcept
    {
        return ((note % notesPerOctave) + notesPerOctave) % notesPerOctave;
    }
}

uint16_t getScaleMask (int key, int scale)
{
    const auto& intervals = scaleIntervals();
    const auto row = static_cast<size_t> (juce::jlimit (0, static_cast<int> (intervals.size()) - 1, scale));

    const int root = pitchClassOf (key);
    uint16_t mask = 0;
    for (const int interval : intervals[row])
        mask = static_cast<uint16_t> (mask | (1u << ((root + interval) % notesPerOctave)));

    return mask;
}

juce::String getMidiNoteName (int note)
{
    if (note < 0)
        return "-";

    // MIDI note 0 sits in octave -1, so 60 is C4.
    return getKeyNames()[note % notesPerOctave] + juce::String (note / notesPerOctave - 1);
}

} // namespace zelfin
