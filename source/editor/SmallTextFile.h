#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace zelfin
{

// The text of a small regular file, or nothing. Anything else at the path (a
// FIFO, a device, a link to one, a directory) is refused without blocking or
// reading it, and so is a file longer than maxBytes.
std::optional<juce::String> readSmallTextFile (const juce::File& file, size_t maxBytes);

// The leading decimal integer of a text as C's atoi reads it (white space,
// an optional sign, digits), or nothing when there is no digit or the value
// does not fit an int: a huge number must not wrap to a plausible one.
std::optional<int> parseLeadingInt (const juce::String& text);

} // namespace zelfin
