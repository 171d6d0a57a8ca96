// A damaged project or preset file hands the plug-in a damaged state block. The
// framework's wrapper keeps a trailer at the block's end:
//     [plug-in's own state][int64 0][private data][int64 length]["JUCEPrivateData"]
// and damage there, the length above all, must never crash the host, and must
// never stop the next good restore from giving back every parameter.
#include "HostedPlugin.h"

#include <cstring>
#include <functional>
#include <limits>
#include <string>

namespace
{
using namespace zelfin::test;

const std::string trailerMarker = "JUCEPrivateData";
constexpr size_t lengthBytes = 8;
// Length field, marker and the leading zero: the trailer around the private data.
const size_t trailerOverhead = trailerMarker.size() + 2 * lengthBytes;
constexpr size_t damagedTail = 40;

struct DamageCase
{
    std::string what;
    juce::MemoryBlock block;
    bool ownStateIntact;   // the plug-in's own state must come through the damage
};

uint64_t readLength (const juce::MemoryBlock& block)
{
    uint64_t length = 0;
    std::memcpy (&length, static_cast<const char*> (block.getData()) + block.getSize() - trailerMarker.size() - lengthBytes,
                 lengthBytes);
    return juce::ByteOrder::swapIfBigEndian (length);
}

juce::MemoryBlock withLength (juce::MemoryBlock block, uint64_t length)
{
    length = juce::ByteOrder::swapIfBigEndian (length);
    std::memcpy (static_cast<char*> (block.getData()) + block.getSize() - trailerMarker.size() - lengthBytes,
                 &length, lengthBytes);
    return block;
}

std::vector<DamageCase> damageCases (const juce::MemoryBlock& valid)
{
    const size_t size = valid.getSize();
    const size_t trailerSize = trailerOverhead + (size_t) readLength (valid);

    struct ByteDamage
    {
        const char* what;
        std::function<uint8_t (uint8_t)> apply;
    };
    const ByteDamage byteDamages[] = {
        { "lowest bit flipped", [] (uint8_t b) { return (uint8_t) (b ^ 0x01); } },
        { "highest bit flipped", [] (uint8_t b) { return (uint8_t) (b ^ 0x80); } },
        { "set to 0x00", [] (uint8_t) { return (uint8_t) 0x00; } },
        { "set to 0xFF", [] (uint8_t) { return (uint8_t) 0xFF; } },
    };

    std::vector<DamageCase> cases;
    for (size_t back = 1; back <= damagedTail; ++back)
    {
        // A damaged length that still fits cannot be told from a good one: it may
        // cut into the plug-in's own part.
        const bool inLength = back > trailerMarker.size() && back <= trailerMarker.size() + lengthBytes;
        for (const auto& damage : byteDamages)
        {
            auto block = valid;
            auto& byte = static_cast<uint8_t*> (block.getData())[size - back];
            byte = damage.apply (byte);
            cases.push_back ({ "byte " + std::to_string (back) + " from the end " + damage.what, block,
                               back <= trailerSize && ! inLength });
        }
    }

    const struct { const char* what; uint64_t length; } lengths[] = {
        { "0", 0 },
        { "the block size", size },
        { "the block size + 1", size + 1 },
        { "2^63", uint64_t (1) << 63 },
        { "2^64 - 1", std::numeric_limits<uint64_t>::max() },
    };
    for (const auto& l : lengths)
        cases.push_back ({ std::string ("private-data length ") + l.what, withLength (valid, l.length), true });

    for (size_t cut = 1; cut <= damagedTail; ++cut)
        cases.push_back ({ "last " + std::to_string (cut) + " bytes cut off",
                           juce::MemoryBlock (valid.getData(), size - cut), cut <= trailerSize });
    return cases;
}

std::vector<float> parameterValues (juce::AudioPluginInstance& plugin)
{
    std::vector<float> values;
    for (auto* p : plugin.getParameters())
        values.push_back (p->getValue());
    return values;
}

// The first parameter whose normalised value differs, or nothing. The wrapper
// keeps Bypass in its private data, not in the plug-in's own state.
std::string firstDifference (juce::AudioPluginInstance& plugin, const std::vector<float>& expected,
                             bool withBypass = true)
{
    const auto& params = plugin.getParameters();
    for (int i = 0; i < params.size() && i < (int) expected.size(); ++i)
        if ((withBypass || params[i] != plugin.getBypassParameter()) && params[i]->getValue() != expected[(size_t) i])
            return params[i]->getName (64).toStdString() + " reads " + std::to_string (params[i]->getValue())
                   + ", saved " + std::to_string (expected[(size_t) i]);
    return {};
}

bool processesFiniteAudio (juce::AudioPluginInstance& plugin)
{
    juce::AudioBuffer<float> buffer (2, 512);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.setSample (c, i, 0.25f * std::sin (0.05f * (float) i));
    juce::MidiBuffer midi;
    plugin.processBlock (buffer, midi);

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                return false;
    return true;
}
}

TEST (VST3HostDamagedState, TrailerDamageNeverCrashesAndAGoodRestoreStillWorks)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);

    const auto initial = componentState (*plugin);

    // Every parameter of the plug-in's own away from where the initial state has it.
    const float values[] = { 7.0f / 11, 3.0f / 11, 0.0f, 1.0f, 1.0f, 0.25f, 0.4f, 0.7f, 0.25f, 0.8f, 0.3f, 0.9f,
                             1, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1 };
    for (int i = 0; i < (int) std::size (values); ++i)
        plugin->getParameters()[i]->setValueNotifyingHost (values[i]);
    const auto saved = componentState (*plugin);
    // Read back through a restore, so that each value is what the plug-in holds.
    restoreComponentState (*plugin, saved);
    const auto savedValues = parameterValues (*plugin);

    ASSERT_GT (saved.getSize(), trailerOverhead);
    ASSERT_EQ (std::string (static_cast<const char*> (saved.getData()) + saved.getSize() - trailerMarker.size(),
                            trailerMarker.size()),
               trailerMarker) << "the wrapper's trailer ends every state block";
    ASSERT_LE (readLength (saved), saved.getSize() - trailerOverhead);

    restoreComponentState (*plugin, initial);
    ASSERT_NE (firstDifference (*plugin, savedValues), "") << "the two states must differ to show a restore";

    for (const auto& c : damageCases (saved))
    {
        SCOPED_TRACE (c.what);
        restoreComponentState (*plugin, initial);

        restoreComponentState (*plugin, c.block);
        // Damage confined to the trailer costs at most the wrapper's private data.
        if (c.ownStateIntact)
            EXPECT_EQ (firstDifference (*plugin, savedValues, false), "") << "the plug-in's own state was lost";
        EXPECT_TRUE (processesFiniteAudio (*plugin));

        restoreComponentState (*plugin, saved);
        EXPECT_EQ (firstDifference (*plugin, savedValues), "");
    }
    plugin->releaseResources();
}
