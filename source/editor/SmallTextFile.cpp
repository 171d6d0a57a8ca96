#include "SmallTextFile.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zelfin
{

std::optional<juce::String> readSmallTextFile (const juce::File& file, size_t maxBytes)
{
    const auto path = file.getFullPathName();
    if (path.isEmpty())
        return std::nullopt;

    // Non-blocking, so that opening a FIFO without a writer returns at once;
    // the type is checked on the open descriptor, so a swap after a check
    // cannot slip a device in.
    const int fd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;

    std::optional<juce::String> text;
    struct stat info {};
    if (::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && (size_t) info.st_size <= maxBytes)
    {
        // One byte of room shows a file that grew past the limit after fstat.
        std::vector<char> bytes (maxBytes + 1);
        size_t used = 0;
        bool failed = false;
        while (used < bytes.size())
        {
            const auto n = ::read (fd, bytes.data() + used, bytes.size() - used);
            if (n > 0)
                used += (size_t) n;
            else if (n == 0)
                break;
            else if (errno != EINTR)
            {
                failed = true;
                break;
            }
        }

        if (! failed && used <= maxBytes)
            text = juce::String::createStringFromData (bytes.data(), (int) used);
    }

    ::close (fd);
    return text;
}

std::optional<int> parseLeadingInt (const juce::String& text)
{
    auto p = text.getCharPointer();
    const auto isCSpace = [] (juce::juce_wchar c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    const auto isDigit = [] (juce::juce_wchar c) { return c >= '0' && c <= '9'; };
    while (isCSpace (*p))
        ++p;

    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = (p.getAndAdvance() == '-');

    if (! isDigit (*p))
        return std::nullopt;

    const long long limit = negative ? -(long long) INT_MIN : (long long) INT_MAX;
    long long value = 0;
    while (isDigit (*p))
    {
        value = value * 10 + (p.getAndAdvance() - '0');
        if (value > limit)
            return std::nullopt;
    }
    return (int) (negative ? -value : value);
}

} // namespace zelfin
