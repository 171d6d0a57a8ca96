#pragma once

#include "Biquad.h"
#include "InputHistory.h"
#include "VoiceRange.h"

#include <cstdint>
#include <vector>

namespace zelfin
{

// The detector: fills the engine's full-rate rings and a decimated copy of the
// high-passed input, and every yinHop decimated samples finds the period (YIN
// on the decimated signal, steered by the held period, refined at the full
// rate) and tracks it (onset confirmation, median, hold over dropouts).
// Periods are in full-rate samples; members that count decimated samples say so.
//
// prepare() allocates and ends with reset(); everything else never allocates.
class PitchDetector
{
public:
    enum class Hop { none, due, analysed };

    void prepare (double sampleRateHz, VoiceRange range);
    void reset() noexcept;

    // Read once per hop: a looser tracker (0..1) accepts breathier frames.
    void setTracking (double trackingShare) noexcept { tracking = trackingShare; }

    // One input sample (finite) and the sample the shifters will read: writes
    // both into the history, runs the analysis filters and the decimation, and
    // detects when a hop falls due and a whole frame exists. A due hop must be
    // closed with closeHop() once its results have been used.
    Hop process (float input, float shifterSource, InputHistory& history) noexcept;

    // Replaces a non-finite period at the end of every due hop.
    void closeHop() noexcept;

    // The flag set when the tracker turns voiced, returned and cleared.
    bool takeFirstVoicedFrame() noexcept
    {
        const bool first = firstVoicedFrame;
        firstVoicedFrame = false;
        return first;
    }

    // The detection part of a hop, on the newest frame of the decimated ring.
    void detectPitch (const InputHistory& history) noexcept;

    // Tests only: a crafted frame appended to the decimated ring as its newest
    // samples, for detectPitch to analyse where no input signal gives the
    // dips a case needs.
    void writeDecimatedFrame (const float* frame, int length) noexcept;

    // What the tests and the engine observe of the tracker and the sizes.
    bool isVoiced() const noexcept { return voiced; }
    double getPeriod() const noexcept { return period; }
    int32_t getUnvoicedRun() const noexcept { return unvoicedRun; }
    double getPendingOnsetLogPeriod() const noexcept { return pendingOnsetLogPeriod; }
    double getLogPeriodHistory1() const noexcept { return logPeriodHistory1; }
    double getLogPeriodHistory2() const noexcept { return logPeriodHistory2; }
    double getMinPeriod() const noexcept { return minPeriod; }
    double getMaxPeriod() const noexcept { return maxPeriod; }
    int32_t getDecimation() const noexcept { return decimation; }
    double getDecimatedRate() const noexcept { return decimatedRate; }
    int32_t getDecimatedRingSize() const noexcept { return decimatedRingSize; }
    int32_t getMinLag() const noexcept { return minLag; }
    int32_t getMaxLag() const noexcept { return maxLag; }
    int32_t getYinWindow() const noexcept { return yinWindow; }
    int32_t getYinHop() const noexcept { return yinHop; }
    const Biquad& getHighPass1() const noexcept { return highPass1; }
    const Biquad& getHighPass2() const noexcept { return highPass2; }
    const Biquad& getLowPass1() const noexcept { return lowPass1; }
    const Biquad& getLowPass2() const noexcept { return lowPass2; }

private:
    double refinePeriod (double yinPeriod, const InputHistory& history) const noexcept;

    double maxPeriod = 500.0;
    double minPeriod = 40.0;
    double tracking = 0.5;
    Biquad highPass1;
    Biquad highPass2;
    Biquad lowPass1;
    Biquad lowPass2;
    int32_t decimation = 4;
    double decimatedRate = 12000.0;
    int32_t decimatedRingSize = 4096;
    int64_t decimatedRingMask = 4095;
    std::vector<float> decimatedRing;
    int64_t decimatedWritePosition = 0;
    int32_t decimationPhase = 0;
    int32_t hopPhase = 0;
    int32_t minLag = 2;      // decimated samples
    int32_t maxLag = 200;    // decimated samples
    int32_t yinWindow = 200; // decimated samples
    int32_t yinHop = 30;     // decimated samples
    std::vector<double> yinFrame;
    std::vector<double> yinDifference;
    std::vector<double> yinCmnd;
    bool voiced = false;
    bool firstVoicedFrame = true;
    int32_t unvoicedRun = 0;
    double period = 200.0;
    double logPeriodHistory1 = 0.0;
    double logPeriodHistory2 = 0.0;
    double pendingOnsetLogPeriod = 0.0;
};

} // namespace zelfin
