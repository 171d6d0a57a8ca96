#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zelfin
{

// The full-rate rings that the detector writes and both shifters read, on the
// engine's time axis: `writePosition` counts the samples written since the last
// reset, and position p lives in slot p AND ringMask. prepare() allocates;
// reset() and the reads never do.
class InputHistory
{
public:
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
    float readInterpolated (double position) const noexcept
    {
        const double whole = std::floor (position);
        const auto i = static_cast<int64_t> (whole);
        const auto t = static_cast<float> (position - whole);
        const float p0 = inputAt (i - 1), p1 = inputAt (i), p2 = inputAt (i + 1), p3 = inputAt (i + 2);

        const float c3 = (p1 - p2) * 1.5f + (p3 - p0) * 0.5f;
        const float c2 = ((p0 - 2.5f * p1) + (p2 + p2)) - 0.5f * p3;
        const float c1 = (p2 - p0) * 0.5f;
        return ((c3 * t + c2) * t + c1) * t + p1;
    }

    float inputAt (int64_t position) const noexcept { return inputRing[static_cast<size_t> (position & ringMask)]; }
    float analysisAt (int64_t position) const noexcept { return analysisRing[static_cast<size_t> (position & ringMask)]; }

    int64_t getWritePosition() const noexcept { return writePosition; }
    int32_t getRingSize() const noexcept { return ringSize; }
    int64_t getRingMask() const noexcept { return ringMask; }
    const std::vector<float>& getInputRing() const noexcept { return inputRing; }
    const std::vector<float>& getAnalysisRing() const noexcept { return analysisRing; }

private:
    // The input after the formant stage (Live) or the plain input (Studio): the shifters' source.
    std::vector<float> inputRing;
    // The input through the detector's high-pass: period refinement and Studio marks.
    std::vector<float> analysisRing;
    int32_t ringSize = 0;
    int64_t ringMask = 0;
    int64_t writePosition = 0;
};

} // namespace zelfin
