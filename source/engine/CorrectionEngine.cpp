#include "CorrectionEngine.h"

#include "SampleRate.h"
#include "StudioShifter.h"
#include "VoiceRange.h"

#include <algorithm>
#include <cmath>

namespace zelfin
{

namespace
{
    // The detector runs near 12 kHz whatever the host rate: enough bandwidth for
    // the sung fundamental and its low harmonics, a quarter of the work at 48 kHz.
    constexpr double detectorRateHz = 12000.0;
    constexpr int32_t decimatedHistory = 4096;

    // Two sections with these Q values make a fourth-order Butterworth response.
    constexpr double butterworthQ1 = 0.5412, butterworthQ2 = 1.3066;
    // The high-pass sits just under the lowest sung note of the range.
    constexpr double highPassShare = 0.85;
    // Anti-alias cutoff: below Nyquist of the host rate and of the decimated rate.
    constexpr double nyquistShare = 0.45, decimatedCutoffShare = 0.38;

    constexpr double unvoicedMarkSeconds = 0.005;
    constexpr double minSpliceSeconds = 0.0012;
    constexpr int32_t minSpliceSamples = 8;
    // The Live delay keeps half of a period of the range's geometric-mean pitch,
    // with 10 % headroom, behind the splice guard.
    constexpr double liveCentreHeadroom = 0.9;
    constexpr double ratioSmoothingSeconds = 0.002;
    constexpr double yinHopSeconds = 0.0025;
    // Spare samples after the longest YIN frame.
    constexpr int32_t yinFrameSpare = 4;

    int32_t lroundToInt32 (double x) noexcept { return static_cast<int32_t> (std::lround (x)); }
}

void CorrectionEngine::prepare (double sampleRateHz, int voiceRangeIndex)
{
    const double sr = sanitiseSampleRate (sampleRateHz);
    const auto range = VoiceRange::forIndex (voiceRangeIndex);

    sampleRate = sr;
    voiceRange = voiceRangeIndex;
    maxPeriod = sr / range.minHz;
    minPeriod = sr / range.maxHz;
    unvoicedMarkSpacing = std::round (unvoicedMarkSeconds * sr);
    maxGrainHalfWidth = maxPeriod;
    studioLatency = static_cast<int32_t> (std::ceil (2.0 * maxPeriod)) + 4;
    minSpliceDistance = std::max (lroundToInt32 (minSpliceSeconds * sr), minSpliceSamples);
    liveLatency = minSpliceDistance
                + lroundToInt32 (0.5 * sr / (liveCentreHeadroom * std::sqrt (range.minHz * range.maxHz)));
    ratioSmoothing = 1.0 - std::exp (-1.0 / (ratioSmoothingSeconds * sr));

    // Room for two Studio latencies, eight of the longest periods of splice and
    // grain reach, and a block's worth of slack.
    const auto needed = static_cast<int64_t> (2.0 * studioLatency + 8.0 * maxPeriod + 8192.0);
    ringSize = 1;
    while (ringSize < needed)
        ringSize <<= 1;
    ringMask = ringSize - 1;

    inputRing.assign (static_cast<size_t> (ringSize), 0.0f);
    analysisRing.assign (static_cast<size_t> (ringSize), 0.0f);
    highPass1.setHighPass (sr, highPassShare * range.minHz, butterworthQ1);
    highPass2.setHighPass (sr, highPassShare * range.minHz, butterworthQ2);
    olaAccumulator.assign (static_cast<size_t> (ringSize), 0.0f);
    olaWeights.assign (static_cast<size_t> (ringSize), 0.0f);
    // Reserved here so that placing marks never allocates on the audio thread.
    pitchMarks.reserve (studioMarkCapacity (ringSize, minPeriod, maxPeriod, unvoicedMarkSpacing));

    decimation = std::max (lroundToInt32 (sr / detectorRateHz), 1);
    decimatedRate = sr / decimation;
    const double lowPassHz = std::min (nyquistShare * sr, decimatedCutoffShare * decimatedRate);
    lowPass1.setLowPass (sr, lowPassHz, butterworthQ1);
    lowPass2.setLowPass (sr, lowPassHz, butterworthQ2);

    decimatedRingSize = decimatedHistory;
    lowPass1.clearState();
    lowPass2.clearState();
    decimatedRingMask = decimatedRingSize - 1;
    decimatedRing.assign (static_cast<size_t> (decimatedRingSize), 0.0f);

    minLag = std::max (static_cast<int32_t> (std::floor (decimatedRate / range.maxHz)), 2);
    maxLag = static_cast<int32_t> (std::ceil (decimatedRate / range.minHz)) + 2;
    yinWindow = maxLag;
    yinHop = std::max (lroundToInt32 (yinHopSeconds * decimatedRate), 1);

    yinFrame.assign (static_cast<size_t> (yinWindow + maxLag + yinFrameSpare), 0.0);
    yinDifference.assign (static_cast<size_t> (maxLag + 2), 0.0);
    yinCmnd.assign (static_cast<size_t> (maxLag + 2), 0.0);

    formantShifter.prepare (sr, voiceRange == VoiceRange::soprano);

    reset();
}

void CorrectionEngine::reset() noexcept
{
    for (auto* ring : { &inputRing, &analysisRing, &olaAccumulator, &olaWeights, &decimatedRing })
        std::fill (ring->begin(), ring->end(), 0.0f);

    for (auto* filter : { &highPass1, &highPass2, &lowPass1, &lowPass2 })
        filter->clearState();

    writePosition = 0;
    decimatedWritePosition = 0;
    decimationPhase = 0;
    hopPhase = 0;
    pitchMarks.clear();
    lastMarkPosition = 0.0;
    nextSynthesisPosition = 0.0;
    voiced = false;
    period = 0.5 * maxPeriod;
    unvoicedRun = 0;
    logPeriodHistory1 = logPeriodHistory2 = 0.0;
    smoothedCorrection = 0.0;
    pitchRatio = 1.0;
    currentTarget = -1;
    timeOnTarget = 0.0;
    readStarted = crossfading = false;
    crossfadeIndex = crossfadeLength = 0;
    smoothedRatio = 1.0;
    crossfadeReadPosition = readPosition = 0.0;

    formantShifter.reset();
}

// The stages of one sample: the formant stage (Live only), the rings and the
// detector with any hop that falls due, then the shifter of the mode, which
// sees this sample's ring write and this hop's ratio.
float CorrectionEngine::processSample (float x) noexcept
{
    if (! std::isfinite (x))
        x = 0.0f;

    const bool live = studioMode.load (std::memory_order_relaxed) == 0;
    const float shifterSource = live ? formantShifter.process (x) : x;
    writeAnalysisSample (x, shifterSource);
    return live ? renderLive() : renderStudio();
}

float CorrectionEngine::readInterpolated (double position) const noexcept
{
    const double whole = std::floor (position);
    const auto i = static_cast<int64_t> (whole);
    const auto t = static_cast<float> (position - whole);
    const auto at = [this] (int64_t pos) { return inputRing[static_cast<size_t> (pos & ringMask)]; };
    const float p0 = at (i - 1), p1 = at (i), p2 = at (i + 1), p3 = at (i + 2);

    const float c3 = (p1 - p2) * 1.5f + (p3 - p0) * 0.5f;
    const float c2 = ((p0 - 2.5f * p1) + (p2 + p2)) - 0.5f * p3;
    const float c1 = (p2 - p0) * 0.5f;
    return ((c3 * t + c2) * t + c1) * t + p1;
}

} // namespace zelfin
