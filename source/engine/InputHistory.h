#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zelfin
{

// The full-rate rings that the detector writes and both shifters read, on the
// engine's time axis: `writePosition` counts the samples written since the last
// reset, and position p lives in slot p AND ringMask. prepare() allocates;
// reset() and the reads never do.
struct InputHistory
{
    void prepare (int32_t length);
    void reset() noexcept;

    // Writes one sample of each ring at writePosition and advances it.
    void write (float shifterSource, float analysisSample) noexcept
    {
        const auto slot = static_cast<size_t> (writePosition & ringMask);
        inputRing[slot] = shifterSource;
        analysisRing[slot] = analysisSample;
        ++writePosition;
    }

    // Four-point Catmull-Rom read of inputRing at a fractional position.
    float readInterpolated (double position) const noexcept;

    float inputAt (int64_t position) const noexcept { return inputRing[static_cast<size_t> (position & ringMask)]; }
    float analysisAt (int64_t position) const noexcept { return analysisRing[static_cast<size_t> (position & ringMask)]; }

    // The input after the formant stage (Live) or the plain input (Studio): the shifters' source.
    std::vector<float> inputRing;
    // The input through the detector's high-pass: period refinement and Studio marks.
    std::vector<float> analysisRing;
    int32_t ringSize = 0;
    int64_t ringMask = 0;
    int64_t writePosition = 0;
};

} // namespace zelfin
