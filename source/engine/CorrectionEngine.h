#pragma once

#include "Biquad.h"
#include "CorrectionSettings.h"
#include "FormantShifter.h"
#include "PitchFrame.h"
#include "PitchMark.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace zelfin
{

// The complete correction state of one voice range. The processor owns three,
// prepares all of them and runs only the active one, a sample at a time.
//
// prepare() allocates and ends with reset(); reset() and everything the audio
// thread calls never allocate. Lengths, periods and positions are in samples at
// the full rate unless a member says it counts decimated samples.
struct CorrectionEngine
{
    CorrectionEngine() = default;
    CorrectionEngine (const CorrectionEngine&) = delete;
    CorrectionEngine& operator= (const CorrectionEngine&) = delete;

    void prepare (double sampleRateHz, int voiceRangeIndex);
    void reset() noexcept;

    int getLatencySamples() const noexcept { return studioMode.load() != 0 ? studioLatency : liveLatency; }

    // One input sample through every stage; the result is the engine's output.
    float processSample (float x) noexcept;

    // The rings, analysis filters and decimation of one input sample (the plain
    // input) and the sample the shifters will read; runs the hops that fall due.
    void writeAnalysisSample (float input, float shifterSource) noexcept;

    // Detection, note choice, glide and history row of one detector hop.
    void analyseHop() noexcept;
    void detectPitch() noexcept;
    double refinePeriod (double yinPeriod) const noexcept;
    int chooseTargetNote (double detectedNote) const noexcept;
    void updateCorrection() noexcept;
    // Replaces a non-finite period, ratio or correction at the end of every due hop.
    void closeHop() noexcept;

    // Four-point Catmull-Rom read of inputRing at a fractional position.
    float readInterpolated (double position) const noexcept;
    double findSpliceJump (int direction, double expectedPeriod, int maxWindow, double readDistance) const noexcept;
    float renderLive() noexcept;
    void trySplice (double speed, double targetSpeed, double distance) noexcept;
    float renderStudio() noexcept;

    // Correction plus transposition never shifts further than two octaves.
    static constexpr double maxShiftSemitones = 24.0;

    static constexpr int historySize = 2048;
    static constexpr int historyMask = historySize - 1;

    // The editor reads the history on its own thread: a row is complete before
    // the count that covers it is published (release), and readers load the
    // count with acquire.
    std::array<PitchFrame, historySize> pitchHistory {};
    std::atomic<int32_t> historyWriteCount { 0 };

    CorrectionSettings settings;
    double sampleRate = 48000.0;
    double decimatedRate = 12000.0;
    int32_t voiceRange = 1;
    double maxPeriod = 500.0;
    double minPeriod = 40.0;
    double unvoicedMarkSpacing = 240.0;
    double maxGrainHalfWidth = 500.0;
    int32_t studioLatency = 1000;
    std::vector<float> inputRing;
    std::vector<float> analysisRing;
    std::vector<float> olaAccumulator;
    std::vector<float> olaWeights;
    Biquad highPass1;
    Biquad highPass2;
    FormantShifter formantShifter;
    int32_t ringSize = 0;
    int64_t ringMask = 0;
    int64_t writePosition = 0;
    Biquad lowPass1;
    Biquad lowPass2;
    int32_t decimation = 4;
    int32_t decimatedRingSize = 4096;
    int64_t decimatedRingMask = 4095;
    std::vector<float> decimatedRing;
    int64_t decimatedWritePosition = 0;
    int32_t decimationPhase = 0;
    int32_t hopPhase = 0;
    int32_t minLag = 2;
    int32_t maxLag = 200;
    int32_t yinWindow = 200;
    int32_t yinHop = 30;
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
    double smoothedCorrection = 0.0;
    double pitchRatio = 1.0;
    int32_t currentTarget = -1;
    double timeOnTarget = 0.0;
    uint16_t heldPitchClassMask = 0;
    int32_t lastHeldNote = -1;
    std::vector<PitchMark> pitchMarks;
    size_t markCursor = 0;
    double lastMarkPosition = 0.0;
    double nextSynthesisPosition = 0.0;
    // Written by the audio thread on a mode switch, read by the latency report
    // on the message thread.
    std::atomic<int32_t> studioMode { 0 };
    int32_t minSpliceDistance = 60;
    int32_t liveLatency = 200;
    int32_t crossfadeIndex = 0;
    int32_t crossfadeLength = 0;
    bool readStarted = false;
    bool crossfading = false;
    double readPosition = 0.0;
    double crossfadeReadPosition = 0.0;
    double smoothedRatio = 1.0;
    double ratioSmoothing = 0.01;
    bool lastMarkVoiced = false;

    // 1 / clamp (throat, 0.5, 2), set by the processor once per block; the
    // Studio grains are read at this rate.
    double throatScale = 1.0;
};

} // namespace zelfin
