#pragma once

#include <cstddef>
#include <cstdint>

namespace zelfin
{

// Marks older than half the ring are erased in chunks of at least this many,
// so that erasing the front of the list stays rare.
constexpr size_t markPruneChunk = 257;

// Capacity that the Studio mark list gets in prepare: the marks of half a ring
// at the closest spacing a detected period allows, plus a waiting prune chunk.
// The list never grows past it on the audio thread.
size_t studioMarkCapacity (int32_t ringSize, double minPeriod) noexcept;

} // namespace zelfin
