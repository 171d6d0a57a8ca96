#include "CorrectionEngine.h"

#include "SampleRate.h"
#include "VoiceRange.h"

#include <algorithm>
#include <cmath>

namespace zelfin
{

namespace
{
    constexpr double minThroat = 0.5, maxThroat = 2.0;
    constexpr double minWarpRatio = 0.5, maxWarpRatio = 2.0;
    constexpr double semitonesPerOctave = 12.0;

    // Room for two Studio latencies, eight of the longest periods of splice and
    // grain reach, and a block's worth of slack.
    constexpr double ringSlackSamples = 8192.0;
    constexpr double ringPeriods = 8.0;
}

void CorrectionEngine::prepare (double sampleRateHz, int voiceRangeIndex)
{
    const double sr = sanitiseSampleRate (sampleRateHz);
    const auto range = VoiceRange::forIndex (voiceRangeIndex);

    sampleRate = sr;
    voiceRange = voiceRangeIndex;

    const double maxPeriod = sr / range.minHz;
    const auto needed = static_cast<int64_t> (2.0 * StudioShifter::latencyFor (maxPeriod) + ringPeriods * maxPeriod
                                              + ringSlackSamples);
    int32_t ringSize = 1;
    while (ringSize < needed)
        ringSize <<= 1;

    history.prepare (ringSize);
    detector.prepare (sr, range);
    glide.prepare (sr, detector.getYinHop() / detector.getDecimatedRate());
    liveShifter.prepare (sr, range);
    studioShifter.prepare (sr, range, ringSize);
    formantShifter.prepare (sr, voiceRange == VoiceRange::soprano);
    stretchInput.assign (stretchLength, 0.0f);
    stretchShaped.assign (stretchLength, 0.0f);

    decimatedRate.store (detector.getDecimatedRate(), std::memory_order_release);
    yinHop.store (detector.getYinHop(), std::memory_order_release);

    reset();
}

void CorrectionEngine::reset() noexcept
{
    history.reset();
    detector.reset();
    glide.reset();
    liveShifter.reset();
    studioShifter.reset();
    formantShifter.reset();
}

double CorrectionEngine::throatScaleFor (double throat) noexcept
{
    return 1.0 / std::clamp (throat, minThroat, maxThroat);
}

double CorrectionEngine::warpRatioFor (const CorrectionSettings& settings) noexcept
{
    constexpr double maxShift = CorrectionGlide::maxShiftSemitones;
    const double transpose = std::clamp (settings.transpose, -maxShift, maxShift);
    return std::clamp (throatScaleFor (settings.throat) / std::exp2 (transpose / semitonesPerOctave), minWarpRatio, maxWarpRatio);
}

void CorrectionEngine::applyControls (const EngineControls& controls) noexcept
{
    glide.setControls (controls.settings, controls.heldPitchClassMask, controls.lastHeldNote);
    detector.setTracking (controls.settings.tracking);
    studioShifter.setThroatScale (throatScaleFor (controls.settings.throat));
    if (studioMode.load (std::memory_order_relaxed) == 0)
        formantShifter.warpRatio = warpRatioFor (controls.settings);
}

// In Live mode the formant stage runs over a stretch of the block ahead of the
// detector and the shifter: it depends on nothing they do, and over a stretch
// its two lattices overlap (see FormantShifter::process).
void CorrectionEngine::process (const EngineControls& controls, const float* input, float* output, int numSamples) noexcept
{
    applyControls (controls);

    if (studioMode.load (std::memory_order_relaxed) != 0)
    {
        for (int j = 0; j < numSamples; ++j)
            output[j] = processSample (input[j]);
        return;
    }

    float* const clean = stretchInput.data();
    float* const shaped = stretchShaped.data();
    for (int start = 0; start < numSamples; start += stretchLength)
    {
        const int n = std::min (stretchLength, numSamples - start);
        for (int j = 0; j < n; ++j)
            clean[j] = std::isfinite (input[start + j]) ? input[start + j] : 0.0f;
        formantShifter.process (clean, shaped, n);
        for (int j = 0; j < n; ++j)
            output[start + j] = runStages (clean[j], shaped[j], true);
    }
}

// The stages of one sample: the formant stage (Live only), the rings and the
// detector with any hop that falls due, the glide of an analysed hop, then the
// shifter of the mode, which sees this sample's ring write and this hop's ratio.
float CorrectionEngine::processSample (float x) noexcept
{
    if (! std::isfinite (x))
        x = 0.0f;

    const bool live = studioMode.load (std::memory_order_relaxed) == 0;
    return runStages (x, live ? formantShifter.process (x) : x, live);
}

float CorrectionEngine::runStages (float x, float shifterSource, bool live) noexcept
{
    const auto hop = detector.process (x, shifterSource, history);
    if (hop == PitchDetector::Hop::analysed)
    {
        const bool voiced = detector.isVoiced();
        publishRow (glide.update (voiced, detector.getPeriod(), voiced && detector.takeFirstVoicedFrame()));
    }
    if (hop != PitchDetector::Hop::none)
    {
        detector.closeHop();
        glide.closeHop();
    }

    const double ratio = glide.getPitchRatio();
    return live ? liveShifter.process (history, ratio, detector.isVoiced(), detector.getPeriod())
                : studioShifter.process (history, detector.isVoiced(), detector.getPeriod(), ratio);
}

void CorrectionEngine::publishRow (const PitchFrame& row) noexcept
{
    // The count wraps after 2^31 rows (62 days at 400 rows a second); the ring
    // index stays right because the ring length divides 2^32.
    const auto count = static_cast<uint32_t> (historyWriteCount.load (std::memory_order_relaxed));
    storePitchRow (pitchHistory[count & historyMask], row);
    historyWriteCount.store (static_cast<int32_t> (count + 1u), std::memory_order_release);
}

} // namespace zelfin
