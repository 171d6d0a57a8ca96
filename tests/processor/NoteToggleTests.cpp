/*
 * Exercises the twelve note toggles through setNoteEnabled, setNoteMask and the key/scale update.
 * Each test checks both the 12-bit mask (bit n for pitch class n, with C = 0) and the exact host
 * edits a ParameterEventLog records. A key or scale change only raises keyScaleChanged.
 * handleAsyncUpdate then rewrites the toggles once, stores lastKey and lastScale, and clears the
 * flag. A log records only what happens after it is created, so where it is constructed decides
 * which edits count.
 */
#include "processor/ParameterLayout.h"
#include "processor/ZelfinAudioProcessor.h"
#include "support/ParameterAccess.h"
#include "support/ParameterEventLog.h"

#include <gtest/gtest.h>

namespace
{
// The log reports edits by host parameter index, so pitch classes are mapped to the index of their
// toggle. pitchClass must be 0 to 11 here.
int noteIndex (ZelfinAudioProcessor& p, int pitchClass)
{
    return indexOf (p, zelfin::noteParamIds[(size_t) pitchClass]);
}
}

TEST (NoteToggles, SetNoteEnabledIsOneEditOnTheClampedToggle)
{
    struct Case { int pitchClass; int toggled; const char* what; };
    // Out-of-range pitch classes clamp: −5 acts on C (bit 0) and 20 acts on B (bit 11).
    const Case cases[] = {
        { 4, 4, "E" },
        { -5, 0, "below 0 acts on C" },
        { 20, 11, "above 11 acts on B" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ZelfinAudioProcessor p;
        ParameterEventLog log (p);
        p.setNoteEnabled (c.pitchClass, false);
        // Starting from all twelve on (0xfff), one bit clears: for E, 0xfff & ~0x10 = 0xfef.
        EXPECT_EQ (p.getNoteMask(), 0xfff & ~(1 << c.toggled));
        EXPECT_EQ (log.events, ParameterEventLog::editsOf ({ noteIndex (p, c.toggled) }));

        p.setNoteEnabled (c.pitchClass, true);
        EXPECT_EQ (p.getNoteMask(), 0xfff);
    }
}

TEST (NoteToggles, SetNoteMaskEditsOnlyTogglesThatDiffer)
{
    // before is the mask set up without a log and mask is the one under test. edited lists the
    // pitch classes whose toggles must change, in the order the host sees the edits.
    struct Case { uint16_t before, mask; std::vector<int> edited; const char* what; };
    const Case cases[] = {
        { 0xfff, 0xfff, {}, "all on already: the host hears nothing" },
        { 0xff7, 0xfff, { 3 }, "only D# off: one edit" },
        { 0xfff, 0xffff, {}, "bits above B are ignored" },
        { 0xfff, 0xab5, { 1, 3, 6, 8, 10 }, "C Major switches off the black keys, in ascending order" },
        { 0x000, 0x021, { 0, 5 }, "switching on" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ZelfinAudioProcessor p;
        p.setNoteMask (c.before);
        ASSERT_EQ (p.getNoteMask(), c.before);

        ParameterEventLog log (p);
        p.setNoteMask (c.mask);
        // Only the low twelve bits are kept, so 0xffff reads back as 0xfff.
        EXPECT_EQ (p.getNoteMask(), c.mask & 0xfff);

        std::vector<int> editedIndexes;
        for (int pitchClass : c.edited)
            editedIndexes.push_back (noteIndex (p, pitchClass));
        EXPECT_EQ (log.events, ParameterEventLog::editsOf (editedIndexes));
    }
}

TEST (NoteToggles, KeyChangeRewritesTogglesAtTheNextUpdate)
{
    ZelfinAudioProcessor p;
    // "scale" 1 is Major, so with key C the update sets bits 0, 2, 4, 5, 7, 9 and 11: C D E F G A
    // B, which is 0xab5.
    setPlain (p, "scale", 1.0f);
    p.handleAsyncUpdate();
    ASSERT_EQ (p.getNoteMask(), 0xab5);

    // "key" 7 is G.
    setPlain (p, "key", 7.0f);
    EXPECT_TRUE (p.keyScaleChanged.load());
    EXPECT_EQ (p.getNoteMask(), 0xab5) << "the previous notes hold until the update";

    p.handleAsyncUpdate();
    // 0xad5 differs from 0xab5 only in bits 5 and 6: F goes off and F# comes on.
    EXPECT_EQ (p.getNoteMask(), 0xad5);
    EXPECT_EQ (p.lastKey.load(), 7);
    EXPECT_EQ (p.lastScale.load(), 1);
    EXPECT_FALSE (p.keyScaleChanged.load());
}

TEST (NoteToggles, TwoChangesBeforeOneUpdateRewriteOnce)
{
    ZelfinAudioProcessor p;
    ParameterEventLog log (p);
    setPlain (p, "key", 7.0f);
    setPlain (p, "scale", 1.0f);
    const auto keyAndScaleEvents = log.events.size();

    p.handleAsyncUpdate();
    EXPECT_EQ (p.getNoteMask(), 0xad5);
    // G Major leaves out C#, D#, F, G# and A#: five edits, one rewrite.
    EXPECT_EQ (log.events.size() - keyAndScaleEvents, 5u * 3u);

    // A second update with nothing pending must log nothing further.
    p.handleAsyncUpdate();
    EXPECT_EQ (log.events.size() - keyAndScaleEvents, 5u * 3u);
}

TEST (NoteToggles, UpdateWithKeyAndScaleAsBeforeKeepsHandMadeToggles)
{
    ZelfinAudioProcessor p;
    p.setNoteMask (0x00f);

    setPlain (p, "key", 5.0f);
    // Although keyScaleChanged was raised, the update finds key and scale equal to the stored ones
    // and leaves the hand-set toggles (C to D#, 0x00f) alone.
    setPlain (p, "key", 0.0f);      // back where the toggles came from
    ParameterEventLog log (p);
    p.handleAsyncUpdate();

    EXPECT_TRUE (log.events.empty());
    EXPECT_EQ (p.getNoteMask(), 0x00f);
}
