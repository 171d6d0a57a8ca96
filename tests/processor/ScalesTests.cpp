/*
 * Tests the scale-mask lookup for key and scale pairs, including out-of-range inputs, and the MIDI
 * note naming.
 */
#include "processor/Scales.h"

#include <gtest/gtest.h>

TEST (Scales, MaskOfKeyAndScale)
{
    struct Case { int key, scale; uint16_t mask; const char* what; };
    // Bit n of a mask stands for pitch class n above C: 0xab5 sets bits 0, 2, 4, 5, 7, 9 and 11,
    // the C major notes. Keys wrap modulo 12, so 12 is C and -5 is 7, G.
    const Case cases[] = {
        { 0, 1, 0xab5, "C Major" },
        { 9, 2, 0xab5, "A Minor: the notes of C Major" },
        { 7, 1, 0xad5, "G Major: F# replaces F" },
        { 2, 7, 0x3a5, "D Blues" },
        { 0, 3, 0x9ad, "C Harmonic Minor" },
        { 11, 6, 0xa54, "B Minor Pentatonic wraps past C" },
        { 0, -3, 0xfff, "a negative scale counts as Chromatic" },
        { 0, 99, 0x6b5, "a scale past the end counts as Mixolydian" },
        { 12, 1, 0xab5, "key 12 is C again" },
        { -5, 1, 0xad5, "key -5 is G" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (zelfin::getScaleMask (c.key, c.scale), c.mask) << c.what;

    for (int key = 0; key < 12; ++key)
        EXPECT_EQ (zelfin::getScaleMask (key, 0), 0xfff) << "Chromatic on key " << key;
}

TEST (Scales, MidiNoteNames)
{
    struct Case { int note; const char* name; };
    // Names use octave note/12 - 1, so 60 is C4 and 0 is C-1; negative notes give "-".
    const Case cases[] = {
        { 60, "C4" }, { 61, "C#4" }, { 69, "A4" }, { 12, "C0" }, { 11, "B-1" },
        { 0, "C-1" }, { 127, "G9" }, { -1, "-" }, { -128, "-" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (zelfin::getMidiNoteName (c.note), c.name) << c.note;
}
