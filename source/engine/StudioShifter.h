#pragma once

#include <cstddef>
#include <cstdint>

namespace zelfin
{

// Marks older than half the ring are erased in chunks of at least this many,
// so that erasing the front of the list stays rare.
constexpr size_t markPruneChunk = 257;

// Capacity that the Studio mark list gets in prepare: the marks of the newest
// half of the ring and two periods beyond it at the closest spacing that a
// detected period or the unvoiced spacing allows, plus a chunk waiting to be
// pruned and the two marks always kept. The list never grows past it on the
// audio thread.
size_t studioMarkCapacity (int32_t ringSize, double minPeriod, double maxPeriod, double unvoicedMarkSpacing) noexcept;

} // namespace zelfin
