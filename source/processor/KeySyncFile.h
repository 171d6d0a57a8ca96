#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>

namespace zelfin
{

// Another program announces a song's key in a small text file of name=value
// lines ("root", "minor", "time"); the processor only ever reads it.
inline constexpr int keySyncPollMs = 400;
inline constexpr int keySyncMaxBytes = 4096;
// A record older than this when a processor starts belongs to an earlier session.
inline constexpr int64_t keySyncStartupMaxAgeMs = 90000;

struct KeySyncRecord
{
    bool valid = false;
    int32_t root = 0;
    bool minor = false;
    int64_t time = 0;
};

// What tells one version of the file from the next. The framework's file time
// has whole seconds on Linux, so two records written within one second would
// look alike by time alone.
struct KeySyncFileVersion
{
    int64_t modifiedSeconds = 0;
    int64_t modifiedNanoseconds = 0;
    int64_t sizeBytes = 0;
    uint64_t inode = 0;

    bool operator== (const KeySyncFileVersion&) const = default;
};

// Documents/KORU-WORKS/ZEL/zel-key.txt; an empty File when the Documents
// folder cannot be found.
juce::File getKeySyncFile();

// The version of a regular file at that path; nothing for anything else.
std::optional<KeySyncFileVersion> getKeySyncFileVersion (const juce::File& file);

// Reads the key-sync file without ever blocking: anything but a regular file
// of at most keySyncMaxBytes gives the invalid record.
KeySyncRecord readKeySyncFile();

} // namespace zelfin
