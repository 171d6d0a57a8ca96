/*
 * Tests how the processor saves and restores its state as JUCE binary XML. The checks cover the
 * block's byte layout, exact round trips, rejection of damaged or foreign blocks, clamping and
 * defaulting of saved values, and keeping restored note toggles even when they differ from key and
 * scale. Small helpers in the anonymous namespace move between processor, block, XML and raw text,
 * so each test can edit a saved state before restoring it.
 */
#include "processor/ZelfinAudioProcessor.h"
#include "support/ParameterAccess.h"
#include "support/ParameterEventLog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <thread>

namespace
{

juce::MemoryBlock saveState (ZelfinAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

void restore (ZelfinAudioProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& block)
{
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

juce::MemoryBlock blockOf (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

// A block of the given XML text with its header and count in order.
juce::MemoryBlock blockOfText (const juce::String& text)
{
    // The layout is a four-byte magic, a 32-bit byte count, the UTF-8 text and a zero byte, so a
    // 20-byte text gives a 29-byte block.
    juce::MemoryOutputStream out;
    out.write ("VC2!", 4);
    // The count covers only the text bytes, not the trailing zero, which is why the layout test
    // expects it to equal the block size minus 9.
    out.writeInt ((int) text.getNumBytesAsUTF8());
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
    return out.getMemoryBlock();
}

void setSavedValue (juce::XmlElement& xml, const char* id, const char* text)
{
    // Every PARAM child with a matching id is changed; an id with no match leaves the XML as it
    // was.
    for (auto* param : xml.getChildWithTagNameIterator ("PARAM"))
        if (param->getStringAttribute ("id") == id)
            param->setAttribute ("value", text);
}

// A state whose toggles are not the notes of its key and scale.
juce::MemoryBlock handMadeState (int key, int scale, uint16_t toggles)
{
    // Key and scale are set first and the mask last. The block then carries these toggles next to
    // a key and scale whose own notes differ: key 7 with scale 1 gives 0xad5 in the scale tests,
    // not 0x123.
    ZelfinAudioProcessor source;
    setPlain (source, "key", (float) key);
    setPlain (source, "scale", (float) scale);
    source.setNoteMask (toggles);
    return saveState (source);
}

int gestureCount (const ParameterEventLog& log)
{
    // Anything logged that is not a plain value change counts as a gesture event, so a restore
    // that starts or ends a gesture raises the count above zero.
    return (int) std::count_if (log.events.begin(), log.events.end(),
                                [] (const auto& e) { return e.kind != ParameterEventLog::Kind::change; });
}
}

TEST (SavedState, BlockIsTheFrameworksBinaryXml)
{
    ZelfinAudioProcessor p;
    const auto block = saveState (p);
    const auto* bytes = static_cast<const char*> (block.getData());

    // More than 9 bytes means at least one byte of XML beyond the 4-byte magic, the 4-byte count
    // and the zero terminator.
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);
    uint32_t count = 0;
    std::memcpy (&count, bytes + 4, 4);
    // The 9 is 4 bytes of magic, 4 of count and the 1 terminating zero.
    EXPECT_EQ (count, block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto xml = xmlOf (block);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "ZELFIN");
    EXPECT_EQ (xml->getNumAttributes(), 2);
    EXPECT_EQ (xml->getStringAttribute ("preset"), "0");
    EXPECT_EQ (xml->getStringAttribute ("version"), "1.0.3");
    // 24 PARAM children and exactly two root attributes: the saved state carries nothing else.
    EXPECT_EQ (xml->getNumChildElements(), 24);
    for (auto* child : xml->getChildIterator())
        EXPECT_EQ (child->getTagName(), "PARAM");
}

TEST (SavedState, RoundTripBringsBackEveryParameterAndThePreset)
{
    ZelfinAudioProcessor source;
    source.applyFactoryPreset (9);
    struct Setting { const char* id; float plain; };
    for (const auto& s : { Setting { "key", 5 }, { "scale", 3 }, { "voice", 0 }, { "midiMode", 2 }, { "mode", 1 },
                           { "retune", 123.4f }, { "humanize", 33.3f }, { "throat", 87.5f }, { "transpose", -7 },
                           { "tracking", 61.2f }, { "mix", 42.5f }, { "output", -6.3f } })
        setPlain (source, s.id, s.plain);
    // The mask is set after the preset and parameters, so the saved toggles are these bits and not
    // whatever the preset or key would give.
    source.setNoteMask (0x5a5);

    ZelfinAudioProcessor restored;
    restore (restored, saveState (source));
    // rawValues compares every parameter by id, so any single value lost on the way fails the
    // whole map.
    EXPECT_EQ (rawValues (restored), rawValues (source));
    EXPECT_EQ (restored.getCurrentProgram(), 9);

    // Saved again, the block is the same.
    EXPECT_EQ (saveState (restored), saveState (source));
}

TEST (SavedState, RestoredTogglesOutliveTheirKeyAndScale)
{
    ZelfinAudioProcessor p;
    ParameterEventLog log (p);
    restore (p, handMadeState (7, 1, 0x123));
    // The async update runs after the restore, so any deferred key or scale handling gets its
    // chance to overwrite the toggles before the check.
    p.handleAsyncUpdate();

    EXPECT_EQ (p.keyParam->load(), 7.0f);
    EXPECT_EQ (p.getNoteMask(), 0x123);
    EXPECT_EQ (gestureCount (log), 0) << "a restore is no user's edit";
}

TEST (SavedState, UnusableBlocksChangeNothing)
{
    const auto good = handMadeState (2, 4, 0x00f);
    const auto goodBytes = [&good] { return juce::MemoryBlock (good.getData(), good.getSize()); };
    // The count field sits at byte offset 4, right after the magic; this overwrites it and keeps
    // the rest of the block as it was.
    const auto withCount = [&] (uint32_t count)
    {
        auto block = goodBytes();
        std::memcpy (static_cast<char*> (block.getData()) + 4, &count, 4);
        return block;
    };

    struct Case { juce::MemoryBlock block; const char* what; };
    std::vector<Case> cases;
    {
        auto xml = xmlOf (good);
        xml->setTagName ("OTHER");
        cases.push_back ({ blockOf (*xml), "another root tag" });
    }
    {
        auto block = goodBytes();
        static_cast<char*> (block.getData())[0] = 'X';
        cases.push_back ({ block, "wrong magic" });
    }
    // Eight bytes hold the magic and count but none of the XML they announce.
    cases.push_back ({ juce::MemoryBlock (good.getData(), 8), "only the header" });
    cases.push_back ({ withCount (0), "a count of 0" });
    // As a signed 32-bit count this is -1.
    cases.push_back ({ withCount (0xffffffffu), "a negative count" });
    // The count still announces the full length, so it claims more bytes than the block holds.
    cases.push_back ({ juce::MemoryBlock (good.getData(), good.getSize() / 2), "cut in half" });
    cases.push_back ({ blockOfText ("no XML at all"), "not XML" });
    {
        // The framework's parser reads this as a complete element without children.
        const auto text = xmlOf (good)->toString (juce::XmlElement::TextFormat().singleLine());
        cases.push_back ({ blockOfText (text.upToFirstOccurrenceOf (" version=\"1.0.3\"", false, false)),
                           "cut inside the root tag, with a count to match" });
    }
    cases.push_back ({ juce::MemoryBlock(), "empty" });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case starts from a state that differs from the defaults (preset 3, key 5, mask
        // 0x555), so a restore that reset anything would show in the comparisons.
        ZelfinAudioProcessor p;
        p.applyFactoryPreset (3);
        setPlain (p, "key", 5.0f);
        // The key change is processed before the snapshot so lastKey reads 5; lastScale stays 0
        // because scale is never touched.
        p.handleAsyncUpdate();
        p.setNoteMask (0x555);
        const auto before = rawValues (p);

        restore (p, c.block);
        // Running the deferred update after the bad restore makes sure nothing was queued that
        // would change state later.
        p.handleAsyncUpdate();
        EXPECT_EQ (rawValues (p), before);
        EXPECT_EQ (p.getCurrentProgram(), 3);
        EXPECT_EQ (p.lastKey.load(), 5);
        EXPECT_EQ (p.lastScale.load(), 0);
    }
}

TEST (SavedState, AcceptsTheRootTagInAnyCaseAndAnyVersion)
{
    struct Case { const char* tag; const char* version; };
    // The lower-case tag with the current version and the upper-case tag with an older version
    // must both restore.
    for (const auto& c : { Case { "zelfin", "1.0.3" }, Case { "ZELFIN", "0.9" } })
    {
        SCOPED_TRACE (juce::String (c.tag) + " " + c.version);
        auto xml = xmlOf (handMadeState (2, 4, 0x00f));
        xml->setTagName (c.tag);
        xml->setAttribute ("version", c.version);

        ZelfinAudioProcessor p;
        restore (p, blockOf (*xml));
        p.handleAsyncUpdate();
        EXPECT_EQ (p.keyParam->load(), 2.0f);
        EXPECT_EQ (p.getNoteMask(), 0x00f);
    }
}

TEST (SavedState, PresetIsClampedAndNotApplied)
{
    struct Case { const char* preset; int expected; const char* what; };
    // The accepted program range is 0 to 12: 25 clamps down to 12, -3 up to 0, and a missing
    // attribute reads as 0.
    const Case cases[] = {
        { "10", 10, "in range" },
        { "25", 12, "above the table" },
        { "-3", 0, "below the table" },
        { nullptr, 0, "missing" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ZelfinAudioProcessor source;
        setPlain (source, "retune", 35.0f);
        auto xml = xmlOf (saveState (source));
        if (c.preset != nullptr)
            xml->setAttribute ("preset", c.preset);
        else
            xml->removeAttribute ("preset");

        ZelfinAudioProcessor p;
        // Starting on preset 5 makes the restored program number visible; retune staying 35 shows
        // the preset's own settings were not loaded over the saved values.
        p.applyFactoryPreset (5);
        restore (p, blockOf (*xml));
        EXPECT_EQ (p.getCurrentProgram(), c.expected);
        EXPECT_NEAR (p.retuneParam->load(), 35.0f, 1e-3f);
    }
}

TEST (SavedState, KeyAndScaleAreTakenAsTheParametersRoundThem)
{
    struct Case { const char* id; const char* text; float key, scale; const char* what; };
    // Key is clamped to 0..11 and rounded to the nearest whole key (6.7 to 7, 6.4 to 6); scale
    // clamps at 0 below, and a non-number falls back to scale 0.
    const Case cases[] = {
        { "key", "14", 11, 1, "above the last key" },
        { "key", "6.7", 7, 1, "a fraction rounds to the nearest key" },
        { "key", "6.4", 6, 1, "and down" },
        { "scale", "-2", 7, 0, "below the first scale" },
        { "scale", "nan", 7, 0, "not a number: the default" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto xml = xmlOf (handMadeState (7, 1, 0x0f0));
        setSavedValue (*xml, c.id, c.text);

        ZelfinAudioProcessor p;
        restore (p, blockOf (*xml));
        p.handleAsyncUpdate();
        EXPECT_EQ (p.keyParam->load(), c.key);
        EXPECT_EQ (p.scaleParam->load(), c.scale);
        // lastKey and lastScale follow the clamped, rounded values once the async update has run.
        EXPECT_EQ (p.lastKey.load(), (int) c.key);
        EXPECT_EQ (p.lastScale.load(), (int) c.scale);
        EXPECT_EQ (p.getNoteMask(), 0x0f0) << "the restored toggles stay";
    }
}

TEST (SavedState, NonFiniteValuesRestoreAsTheDefault)
{
    struct Case { const char* id; const char* text; float expected; };
    // Each expected value is that parameter's default: a non-finite saved value is replaced by the
    // default, not clamped into range.
    const Case cases[] = {
        { "retune", "nan", 20 }, { "mix", "inf", 100 }, { "output", "-inf", 0 },
        { "throat", "1e39", 100 },   // beyond a float
        { "n3", "NaN", 1 }, { "key", "nan", 0 },
    };

    ZelfinAudioProcessor source;
    struct Setting { const char* id; float plain; };
    // Every parameter under test starts away from its default, so a value that merely survived
    // unchanged cannot pass as a default.
    for (const auto& s : { Setting { "retune", 300 }, { "mix", 10 }, { "output", 5 }, { "throat", 80 },
                           { "n3", 0 }, { "key", 5 } })
        setPlain (source, s.id, s.plain);
    auto xml = xmlOf (saveState (source));
    for (const auto& c : cases)
        setSavedValue (*xml, c.id, c.text);

    ZelfinAudioProcessor p;
    restore (p, blockOf (*xml));
    for (const auto& c : cases)
        EXPECT_NEAR (p.parameters.getRawParameterValue (c.id)->load(), c.expected, 1e-4f) << c.id << "=" << c.text;
    // Beyond the listed ids, no parameter may be left infinite or NaN after the restore.
    for (const auto& [id, value] : rawValues (p))
        EXPECT_TRUE (std::isfinite (value)) << id;
}

// Under ThreadSanitizer this also shows that the restore and the update share
// nothing unguarded.
TEST (SavedState, RestoreOnAHostThreadNeverLosesRestoredToggles)
{
    const juce::MemoryBlock states[] = { handMadeState (7, 1, 0x123), handMadeState (2, 2, 0x0f0) };
    // An even count makes the last index 399, and 399 % 2 is 1, so the final restore always loads
    // states[1].
    constexpr int restores = 400;

    ZelfinAudioProcessor p;
    std::atomic<bool> hostDone { false };
    std::thread host ([&]
    {
        for (int i = 0; i < restores; ++i)
            restore (p, states[i % 2]);
        hostDone = true;
    });
    // This thread plays the message thread, running updates while the host thread restores, so the
    // two race on the processor throughout.
    while (! hostDone.load())
        p.handleAsyncUpdate();
    host.join();
    // One more update after the join handles whatever the final restore left pending.
    p.handleAsyncUpdate();

    // The last restore was the second state.
    EXPECT_EQ (p.keyParam->load(), 2.0f);
    EXPECT_EQ (p.getNoteMask(), 0x0f0);
}
