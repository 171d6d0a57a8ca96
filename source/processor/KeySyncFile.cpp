#include "KeySyncFile.h"

#include "ParameterEdit.h"
#include "ParameterLayout.h"
#include "Scales.h"
#include "ZelfinAudioProcessor.h"

#include <array>
#include <cerrno>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelfin
{

namespace
{
    struct ScopedDescriptor
    {
        explicit ScopedDescriptor (int descriptorToOwn) noexcept : descriptor (descriptorToOwn) {}
        ~ScopedDescriptor() { if (descriptor >= 0) ::close (descriptor); }
        ScopedDescriptor (const ScopedDescriptor&) = delete;
        ScopedDescriptor& operator= (const ScopedDescriptor&) = delete;

        const int descriptor;
    };

    std::optional<KeySyncFileVersion> versionOfRegularFile (const struct stat& info)
    {
        if (! S_ISREG (info.st_mode))
            return std::nullopt;

        return KeySyncFileVersion { static_cast<int64_t> (info.st_mtim.tv_sec),
                                    static_cast<int64_t> (info.st_mtim.tv_nsec),
                                    static_cast<int64_t> (info.st_size),
                                    static_cast<uint64_t> (info.st_ino) };
    }

    // Like the C library's atoi: leading white space and a sign, then digits up
    // to the first other character; no digits read as 0. Nothing when the number
    // does not fit, so a huge value can never wrap round to a valid one.
    std::optional<int64_t> parseInteger (const juce::String& text)
    {
        auto p = text.getCharPointer().findEndOfWhitespace();
        const bool negative = *p == '-';
        if (*p == '-' || *p == '+')
            ++p;

        const auto limit = static_cast<uint64_t> (std::numeric_limits<int64_t>::max()) + (negative ? 1u : 0u);
        uint64_t magnitude = 0;
        for (; *p >= '0' && *p <= '9'; ++p)
        {
            const auto digit = static_cast<uint64_t> (*p - '0');
            if (magnitude > (limit - digit) / 10)
                return std::nullopt;

            magnitude = magnitude * 10 + digit;
        }

        return negative ? static_cast<int64_t> (0 - magnitude) : static_cast<int64_t> (magnitude);
    }

    KeySyncRecord parseKeySyncText (const juce::String& text)
    {
        juce::StringArray lines;
        lines.addLines (text);

        juce::String rootText, minorText, timeText;
        for (const auto& line : lines)
        {
            const auto name = line.upToFirstOccurrenceOf ("=", false, false).trim();
            const auto value = line.fromFirstOccurrenceOf ("=", false, false).trim();
            if (name.equalsIgnoreCase ("root"))
                rootText = value;
            else if (name.equalsIgnoreCase ("minor"))
                minorText = value;
            else if (name.equalsIgnoreCase ("time"))
                timeText = value;
        }

        if (rootText.isEmpty() || timeText.isEmpty())
            return {};

        const auto root = parseInteger (rootText);
        const auto time = parseInteger (timeText);
        if (! root.has_value() || ! time.has_value())
            return {};

        // A number too large to read is still not 0.
        const auto minor = parseInteger (minorText);
        const bool isMinor = ! minor.has_value() || *minor != 0;

        if (*root < 0 || *root >= static_cast<int64_t> (getKeyNames().size()) || *time <= 0)
            return {};

        return { true, static_cast<int32_t> (*root), isMinor, *time };
    }
}

juce::File getKeySyncFile()
{
    // Without a home folder the framework would resolve the Documents folder
    // at the filesystem root.
    if (juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName().isEmpty())
        return {};

    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    if (documents.getFullPathName().isEmpty())
        return {};

    return documents.getChildFile ("KORU-WORKS").getChildFile ("ZEL").getChildFile ("zel-key.txt");
}

std::optional<KeySyncFileVersion> getKeySyncFileVersion (const juce::File& file)
{
    struct stat info {};
    if (file.getFullPathName().isEmpty() || ::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return std::nullopt;

    return versionOfRegularFile (info);
}

KeySyncRecord readKeySyncFile()
{
    // Checked before opening, so a device node is never opened at all, and
    // again on the open file, which may have been swapped in between.
    const auto file = getKeySyncFile();
    if (! getKeySyncFileVersion (file).has_value())
        return {};

    const ScopedDescriptor input (::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (input.descriptor < 0 || ::fstat (input.descriptor, &info) != 0 || ! versionOfRegularFile (info).has_value())
        return {};

    // One byte more than allowed tells an oversized file without reading it all.
    std::array<char, keySyncMaxBytes + 1> bytes {};
    size_t length = 0;
    while (length < bytes.size())
    {
        const auto count = ::read (input.descriptor, bytes.data() + length, bytes.size() - length);
        if (count == 0)
            break;
        if (count < 0)
        {
            if (errno == EINTR)
                continue;
            return {};
        }
        length += static_cast<size_t> (count);
    }

    if (length > static_cast<size_t> (keySyncMaxBytes))
        return {};

    return parseKeySyncText (juce::String::createStringFromData (bytes.data(), static_cast<int> (length)));
}

} // namespace zelfin

void ZelfinAudioProcessor::pollKeySyncFile (bool atStartup)
{
    // An unchanged file is not read again, whatever it holds.
    const auto version = zelfin::getKeySyncFileVersion (zelfin::getKeySyncFile());
    if (! version.has_value() || *version == lastKeyFileVersion)
        return;

    lastKeyFileVersion = *version;

    const auto record = zelfin::readKeySyncFile();
    if (! record.valid || record.time <= lastKeyStamp)
        return;

    // Consumed from here on, even when it is too old to apply.
    lastKeyStamp = record.time;
    if (atStartup && currentTimeMs() - record.time > zelfin::keySyncStartupMaxAgeMs)
        return;

    const auto setChoiceParameter = [this] (const char* id, int index)
    { zelfin::setAsUserEdit (parameters, id, static_cast<float> (index)); };
    setChoiceParameter ("key", record.root);
    setChoiceParameter ("scale", record.minor ? zelfin::minorScaleIndex : zelfin::majorScaleIndex);

    keyMessage = zelfin::getKeyNames()[record.root] + (record.minor ? " Minor" : " Major");
    ++keyMessageCount;
}
