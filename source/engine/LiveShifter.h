#pragma once

#include "InputHistory.h"
#include "VoiceRange.h"

#include <cstdint>

namespace zelfin
{

// The pitch shifter of Live mode: a fractional read pointer runs at the pitch
// ratio behind the writer of the input history and jumps about one period,
// under a raised-cosine crossfade, before it would come too close to the
// writer or fall too far behind. Its delay is liveLatency samples.
//
// prepare() sets the sizes; nothing here allocates.
class LiveShifter
{
public:
    void prepare (double sampleRateHz, VoiceRange range) noexcept;
    void reset() noexcept;

    int getLatencySamples() const noexcept { return liveLatency; }

    // One output sample, after the history got this sample and the detector
    // ran any hop due at it: pitchRatio, voiced and period are that hop's.
    float process (const InputHistory& history, double pitchRatio, bool voiced, double period) noexcept;

    // The jump, about one period, that best continues the read pointer's
    // waveform, searched forwards (direction 1) or backwards (-1).
    double findSpliceJump (const InputHistory& history, int direction, double expectedPeriod, int maxWindow,
                           double readDistance, bool voiced) const noexcept;

    // What the tests and the engine observe of the read pointer and its splices.
    double getReadPosition() const noexcept { return readPosition; }
    double getCrossfadeReadPosition() const noexcept { return crossfadeReadPosition; }
    double getSmoothedRatio() const noexcept { return smoothedRatio; }
    bool hasReadStarted() const noexcept { return readStarted; }
    bool isCrossfading() const noexcept { return crossfading; }
    int32_t getCrossfadeIndex() const noexcept { return crossfadeIndex; }
    int32_t getMinSpliceDistance() const noexcept { return minSpliceDistance; }

private:
    void trySplice (const InputHistory& history, double speed, double targetSpeed, double distance,
                    bool voiced, double period) noexcept;

    double sampleRate = 48000.0;
    int32_t minSpliceDistance = 60;
    int32_t liveLatency = 200;
    double ratioSmoothing = 0.01;
    int32_t crossfadeIndex = 0;
    int32_t crossfadeLength = 0;
    // The fade's raised cosine, advanced by rotation.
    double fadeCos = 1.0, fadeSin = 0.0, fadeStepCos = 1.0, fadeStepSin = 0.0;
    bool readStarted = false;
    bool crossfading = false;
    double readPosition = 0.0;
    double crossfadeReadPosition = 0.0;
    double smoothedRatio = 1.0;
};

} // namespace zelfin
