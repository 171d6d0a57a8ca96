#pragma once

#include <atomic>

namespace zelfin
{

// One row of an engine's pitch history, as fractional MIDI note numbers.
// -1 means none; a row is voiced only when detectedNote > 0.
struct PitchFrame
{
    float detectedNote = 0.0f;
    float outputNote = 0.0f;
    float targetNote = 0.0f;   // chosen note plus transpose, a whole number
};

// The audio thread overwrites a history slot while the editor may still be
// reading the row it held before: each note moves as one relaxed atomic access,
// so neither side races and a value is never torn. Whether a row read was
// overwritten meanwhile is the reader's to find out from the row count.
inline void storePitchRow (PitchFrame& slot, const PitchFrame& row) noexcept
{
    // A reader that sees any note of this row, and then fences with acquire,
    // also sees the count published before it: it knows the slot was reused.
    std::atomic_thread_fence (std::memory_order_release);
    std::atomic_ref (slot.detectedNote).store (row.detectedNote, std::memory_order_relaxed);
    std::atomic_ref (slot.outputNote).store (row.outputNote, std::memory_order_relaxed);
    std::atomic_ref (slot.targetNote).store (row.targetNote, std::memory_order_relaxed);
}

inline PitchFrame loadPitchRow (const PitchFrame& slot) noexcept
{
    // atomic_ref needs a mutable object; the load leaves it untouched.
    auto& s = const_cast<PitchFrame&> (slot);
    return { std::atomic_ref (s.detectedNote).load (std::memory_order_relaxed),
             std::atomic_ref (s.outputNote).load (std::memory_order_relaxed),
             std::atomic_ref (s.targetNote).load (std::memory_order_relaxed) };
}

} // namespace zelfin
