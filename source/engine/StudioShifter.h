#pragma once

#include "InputHistory.h"
#include "PitchMark.h"
#include "VoiceRange.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zelfin
{

// Marks older than half the ring are erased in chunks of at least this many,
// so that erasing the front of the list stays rare.
constexpr size_t markPruneChunk = 257;

// The pitch shifter of Studio mode, pitch-synchronous overlap-add: analysis
// marks one period apart on the energy peaks of the high-passed input (a fixed
// spacing while unvoiced), and grains cut around them, read at throatScale and
// overlap-added one period / pitch ratio apart, studioLatency behind the input.
//
// prepare() allocates (the overlap-add rings, the mark list's capacity) and
// ends with reset(); nothing else allocates.
class StudioShifter
{
public:
    // The latency of a range whose longest period is longestPeriod samples.
    static int32_t latencyFor (double longestPeriod) noexcept;

    void prepare (double sampleRateHz, VoiceRange range, int32_t ringLength);
    void reset() noexcept;

    int getLatencySamples() const noexcept { return studioLatency; }

    // 1 / clamp (throat, 0.5, 2), set once per block: the grains' read rate.
    void setThroatScale (double scale) noexcept { throatScale = scale; }

    // One output sample, after the history got this sample and the detector
    // ran any hop due at it: voiced, period and pitchRatio are that hop's.
    float process (const InputHistory& history, bool voiced, double period, double pitchRatio) noexcept;

    // Appends within the capacity reserved in prepare (a full list drops its
    // oldest marks first); also the tests' way to lay a known previous mark.
    void appendMark (const PitchMark& mark, double now) noexcept;
    // Erases the leading marks older than half the ring (never the last two),
    // if at least minimumCount of them are.
    void pruneMarks (double now, size_t minimumCount) noexcept;
    // Moves the mark cursor to the last mark at or before the grain centre.
    void seekMarkCursor (double centre) noexcept;
    // One grain centred at output position `centre`, cut around mark m.
    void addGrain (const InputHistory& history, const PitchMark& m, double centre, double halfWidth) noexcept;

    // What the tests and the engine observe of the marks and the grains.
    const std::vector<PitchMark>& getPitchMarks() const noexcept { return pitchMarks; }
    size_t getMarkCursor() const noexcept { return markCursor; }
    double getLastMarkPosition() const noexcept { return lastMarkPosition; }
    bool isLastMarkVoiced() const noexcept { return lastMarkVoiced; }
    double getNextSynthesisPosition() const noexcept { return nextSynthesisPosition; }
    double getThroatScale() const noexcept { return throatScale; }
    double getUnvoicedMarkSpacing() const noexcept { return unvoicedMarkSpacing; }
    double getMaxGrainHalfWidth() const noexcept { return maxGrainHalfWidth; }
    const std::vector<float>& getOlaAccumulator() const noexcept { return olaAccumulator; }
    const std::vector<float>& getOlaWeights() const noexcept { return olaWeights; }

private:
    void placeMarks (const InputHistory& history, bool voiced, double period, double pitchRatio) noexcept;
    bool findVoicedMark (const InputHistory& history, double expected, double spacing, double& found) const noexcept;
    void renderGrains (const InputHistory& history, int64_t outPos) noexcept;

    double maxPeriod = 500.0;
    double unvoicedMarkSpacing = 240.0;
    double maxGrainHalfWidth = 500.0;
    int32_t studioLatency = 1000;
    int32_t ringSize = 0;
    int64_t ringMask = 0;
    std::vector<float> olaAccumulator;
    std::vector<float> olaWeights;
    std::vector<PitchMark> pitchMarks;
    size_t markCursor = 0;
    double lastMarkPosition = 0.0;
    bool lastMarkVoiced = false;
    double nextSynthesisPosition = 0.0;
    double throatScale = 1.0;
};

// Capacity that the Studio mark list gets in prepare: the marks of the newest
// half of the ring and two periods beyond it at the closest spacing that a
// detected period or the unvoiced spacing allows, plus a chunk waiting to be
// pruned and the two marks always kept. The list never grows past it on the
// audio thread.
size_t studioMarkCapacity (int32_t ringSize, double minPeriod, double maxPeriod, double unvoicedMarkSpacing) noexcept;

} // namespace zelfin
