#include "LiveShifter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zelfin
{

namespace
{
    constexpr double pi = 3.141592653589793;

    constexpr double minSpliceSeconds = 0.0012;
    constexpr int32_t minSpliceSamples = 8;
    // The Live delay keeps half of a period of the range's geometric-mean pitch,
    // with 10 % headroom, behind the splice guard.
    constexpr double liveCentreHeadroom = 0.9;
    constexpr double ratioSmoothingSeconds = 0.002;

    int32_t lroundToInt32 (double x) noexcept { return static_cast<int32_t> (std::lround (x)); }

    // Read speeds the shifter accepts: a bit more than an octave down, a major
    // tenth up. Speeds this close to 1 drift too slowly to ever need a splice.
    constexpr double minSpeed = 0.4, maxSpeed = 2.5;
    constexpr double spliceDeadBand = 0.0002;

    // The pointer starts once its first read and the read's left neighbour
    // lie at or after the first sample written.
    constexpr int64_t startMarginSamples = 4;
    // Cubic reads use two samples after the pointer; one more is spare.
    constexpr double minReadDistance = 3.0;
    // Beyond this share of the ring the pointer is lost: start again.
    constexpr double maxReadDistanceShare = 0.4;

    // Without a pitch, splices assume an 8 ms period. Crossfades last about a
    // period, between 4 and 12 ms, and never fewer than 16 samples.
    constexpr double unvoicedSpliceSeconds = 0.008;
    constexpr double minFadeSeconds = 0.004, maxFadeSeconds = 0.012;
    constexpr int minFadeSamples = 16;

    // Safety margins of the splice triggers, in samples.
    constexpr double backwardMargin = 4.0, forwardMargin = 6.0;
    // A forward splice waits until a whole jump (up to 1.22 periods) still
    // leaves the pointer behind the writer.
    constexpr double forwardReachPeriods = 1.25;

    // Jump lengths searched, as shares of the expected period: tight around
    // a detected pitch, wide without one.
    constexpr double voicedSearchLow = 0.8, voicedSearchHigh = 1.22;
    constexpr double unvoicedSearchLow = 0.6, unvoicedSearchHigh = 1.4;
    // A forward candidate's window ends this many samples behind the newest sample.
    constexpr double forwardClearance = 6.0;
    // Windows longer than this compare every second sample.
    constexpr int strideThreshold = 400;
    // Among equally good matches, prefer the jump nearest the expected period.
    constexpr double lagPenalty = 0.02;
    constexpr double energyFloor = 1e-12;

    // Four doubles side by side: split into pairs on the baseline x86-64, one
    // register on machines with AVX2 (chosen when the program starts). Both
    // give the same results: no fused multiply-add.
    using Double4 = double __attribute__ ((vector_size (32)));
    using Float4 = float __attribute__ ((vector_size (16)));

    // For the eight lags whose candidate windows start at b, b + d, .. b + 7d
    // (d = direction): the correlation with a and the energy of each window,
    // over k = 0, stride, .. < window, each summed in the order of k as the
    // one-lag loop sums it.
    __attribute__ ((target_clones ("avx2", "default")))
    void spliceSums8 (const float* a, const float* b, int direction, int window, int stride,
                      double* correlation, double* energy) noexcept
    {
        Double4 correlationLow {}, correlationHigh {}, energyLow {}, energyHigh {};
        for (int k = 0; k < window; k += stride)
        {
            Float4 low, high;
            if (direction > 0)
            {
                std::memcpy (&low, b + k, sizeof low);
                std::memcpy (&high, b + k + 4, sizeof high);
            }
            else
            {
                std::memcpy (&low, b + k - 3, sizeof low);
                std::memcpy (&high, b + k - 7, sizeof high);
                low = __builtin_shufflevector (low, low, 3, 2, 1, 0);
                high = __builtin_shufflevector (high, high, 3, 2, 1, 0);
            }
            const auto x = static_cast<double> (a[k]);
            const Double4 reference = { x, x, x, x };
            const Double4 c0 = __builtin_convertvector (low, Double4), c1 = __builtin_convertvector (high, Double4);
            correlationLow += reference * c0;
            correlationHigh += reference * c1;
            energyLow += c0 * c0;
            energyHigh += c1 * c1;
        }
        for (int q = 0; q < 4; ++q)
        {
            correlation[q] = correlationLow[q];
            correlation[q + 4] = correlationHigh[q];
            energy[q] = energyLow[q];
            energy[q + 4] = energyHigh[q];
        }
    }
}

void LiveShifter::prepare (double sampleRateHz, VoiceRange range) noexcept
{
    sampleRate = sampleRateHz;
    minSpliceDistance = std::max (lroundToInt32 (minSpliceSeconds * sampleRate), minSpliceSamples);
    liveLatency = minSpliceDistance
                + lroundToInt32 (0.5 * sampleRate / (liveCentreHeadroom * std::sqrt (range.minHz * range.maxHz)));
    ratioSmoothing = 1.0 - std::exp (-1.0 / (ratioSmoothingSeconds * sampleRate));
    reset();
}

void LiveShifter::reset() noexcept
{
    readStarted = crossfading = false;
    crossfadeIndex = crossfadeLength = 0;
    smoothedRatio = 1.0;
    crossfadeReadPosition = readPosition = 0.0;
}

// One output sample of Live mode. The read pointer runs `smoothedRatio` samples
// per sample behind the writer; before it would come within minSpliceDistance
// (speeding up) or drift too far behind (slowing down) it jumps about a period,
// to where the waveform best matches, under a raised-cosine crossfade.
float LiveShifter::process (const InputHistory& history, double pitchRatio, bool voiced, double period) noexcept
{
    if (history.getWritePosition() <= liveLatency + startMarginSamples)
        return 0.0f;

    const int64_t now = history.getWritePosition() - 1;
    const auto startPosition = static_cast<double> (now - liveLatency);
    if (! readStarted)
    {
        readPosition = startPosition;
        readStarted = true;
        crossfading = false;
    }

    const double targetSpeed = std::isfinite (pitchRatio) ? std::clamp (pitchRatio, minSpeed, maxSpeed) : 1.0;
    smoothedRatio += (targetSpeed - smoothedRatio) * ratioSmoothing;

    if (! (std::isfinite (smoothedRatio) && std::isfinite (readPosition) && std::isfinite (crossfadeReadPosition)))
    {
        smoothedRatio = 1.0;
        readPosition = crossfadeReadPosition = startPosition;
        crossfading = false;
    }

    const double speed = smoothedRatio;
    float y;
    if (crossfading)
    {
        const auto g = static_cast<float> (0.5 - 0.5 * fadeCos);
        const double nextCos = fadeCos * fadeStepCos - fadeSin * fadeStepSin;
        fadeSin = fadeSin * fadeStepCos + fadeCos * fadeStepSin;
        fadeCos = nextCos;
        y = (1.0f - g) * history.readInterpolated (crossfadeReadPosition) + g * history.readInterpolated (readPosition);
        crossfadeReadPosition += speed;
        if (++crossfadeIndex >= crossfadeLength)
            crossfading = false;
        // The speed may rise during a fade (a new note, a transposition): the
        // fading pointer must never read samples that are not written yet.
        else if (! (static_cast<double> (now) - crossfadeReadPosition >= minReadDistance))
            crossfading = false;
    }
    else
    {
        y = history.readInterpolated (readPosition);
    }

    readPosition += speed;
    const double distance = static_cast<double> (now) - readPosition;
    if (! std::isfinite (y))
        y = 0.0f;

    if (! (distance >= minReadDistance && distance <= maxReadDistanceShare * history.getRingSize()))
    {
        readPosition = startPosition;
        crossfading = false;
        return y;
    }

    if (! crossfading)
        trySplice (history, speed, targetSpeed, distance, voiced, period);

    return y;
}

// A splice must win back at least the distance the pointers drift during its
// own crossfade; otherwise, at large shifts, the fading pointer overtakes the
// writer or the delay creeps up splice after splice. So the fade is shortened
// to what the shortest possible jump covers, and where even the shortest fade
// would drift further than one period, the jump spans several periods.
void LiveShifter::trySplice (const InputHistory& history, double speed, double targetSpeed, double distance,
                             bool voiced, double period) noexcept
{
    const bool backward = speed > 1.0 + spliceDeadBand;
    const bool forward = speed < 1.0 - spliceDeadBand;
    if (! backward && ! forward)
        return;

    const double expectedPeriod = voiced ? period : unvoicedSpliceSeconds * sampleRate;
    const auto window = static_cast<int> (std::clamp (expectedPeriod, minFadeSeconds * sampleRate, maxFadeSeconds * sampleRate));

    // Planned with the speed the pointer is heading for as well, so a fade that
    // starts while the speed settles stays safe.
    const double drift = backward ? std::max (speed, targetSpeed) - 1.0 : 1.0 - std::min (speed, targetSpeed);
    const double shortestJumpShare = voiced ? voicedSearchLow : unvoicedSearchLow;
    const double periods = std::max (1.0, std::ceil (drift * minFadeSamples / (shortestJumpShare * expectedPeriod)));
    const double jumpPeriod = periods * expectedPeriod;
    int fade = static_cast<int> (std::min (static_cast<double> (window), shortestJumpShare * jumpPeriod / drift));

    double jump = 0.0;
    if (backward)
    {
        if (distance - drift * fade - backwardMargin >= minSpliceDistance)
            return;

        // Late splices (a pointer that starts close to the writer, a speed that
        // jumped) get a fade short enough to keep the fading pointer behind it.
        const double fadeLimit = std::floor ((distance - minReadDistance - backwardMargin) / drift);
        fade = static_cast<int> (std::min (static_cast<double> (fade), fadeLimit));

        jump = -findSpliceJump (history, -1, jumpPeriod, window, distance, voiced);
    }
    else
    {
        if (distance <= minSpliceDistance + forwardReachPeriods * jumpPeriod + window + forwardMargin)
            return;

        jump = findSpliceJump (history, 1, jumpPeriod, window, distance, voiced);
        if (jump <= 0.0)
            return;
    }

    crossfadeReadPosition = readPosition;
    readPosition += jump;
    crossfadeLength = std::max (fade, minFadeSamples);
    crossfadeIndex = 0;

    // The raised cosine cos (pi (n + 0.5) / length) by rotation, one cos and
    // sin per splice: over a fade's few hundred steps the rotation drifts by a
    // few parts in 1e14, far below the float the weight is rounded to.
    const double angleStep = pi / crossfadeLength;
    fadeStepCos = std::cos (angleStep);
    fadeStepSin = std::sin (angleStep);
    fadeCos = std::cos (0.5 * angleStep);
    fadeSin = std::sin (0.5 * angleStep);
    crossfading = true;
}

double LiveShifter::findSpliceJump (const InputHistory& history, int direction, double expectedPeriod, int maxWindow,
                                    double readDistance, bool voiced) const noexcept
{
    const double p = expectedPeriod;
    const double lo = (voiced ? voicedSearchLow : unvoicedSearchLow) * p;
    double hi = (voiced ? voicedSearchHigh : unvoicedSearchHigh) * p;
    const auto window = static_cast<int> (std::min (std::max (p, minFadeSeconds * sampleRate), static_cast<double> (maxWindow)));
    if (direction > 0)
        hi = std::min (hi, readDistance - window - forwardClearance);
    if (! (lo < hi))
        return direction > 0 ? 0.0 : p;

    const int64_t reference = static_cast<int64_t> (std::floor (readPosition)) - (direction > 0 ? 0 : window);
    const int stride = window > strideThreshold ? 2 : 1;
    const auto first = static_cast<int> (std::ceil (lo)), last = static_cast<int> (std::floor (hi));

    // Everything compared lies in one stretch of the ring; unless that stretch
    // wraps round the end, read it through a plain pointer.
    const int64_t lowest = direction > 0 ? reference : reference - last;
    const int64_t highest = (direction > 0 ? reference + last : reference) + window;
    const auto lowestSlot = static_cast<size_t> (lowest & history.getRingMask());
    const bool contiguous = lowestSlot + static_cast<size_t> (highest - lowest) <= history.getInputRing().size();
    const float* stretch = history.getInputRing().data() + lowestSlot;
    const auto at = [&] (int64_t position)
    {
        return static_cast<double> (contiguous ? stretch[position - lowest] : history.inputAt (position));
    };

    double referenceEnergy = 0.0;
    for (int k = 0; k < window; k += stride)
        referenceEnergy += at (reference + k) * at (reference + k);

    const auto score = [&] (int lag)
    {
        const int64_t candidate = reference + static_cast<int64_t> (direction) * lag;
        double correlation = 0.0, candidateEnergy = 0.0;
        if (contiguous)
        {
            const float* a = stretch + (reference - lowest);
            const float* b = stretch + (candidate - lowest);
            for (int k = 0; k < window; k += stride)
            {
                const auto c = static_cast<double> (b[k]);
                correlation += static_cast<double> (a[k]) * c;
                candidateEnergy += c * c;
            }
        }
        else
        {
            for (int k = 0; k < window; k += stride)
            {
                const double c = at (candidate + k);
                correlation += at (reference + k) * c;
                candidateEnergy += c * c;
            }
        }
        return correlation / std::sqrt (candidateEnergy * referenceEnergy + energyFloor) - lagPenalty * std::abs (lag - p) / p;
    };

    int best = -1;
    double bestScore = -2.0;
    const auto consider = [&] (int lag, double s)
    {
        if (s > bestScore)
        {
            bestScore = s;
            best = lag;
        }
    };

    int i = first;
    if (contiguous)
    {
        // Eight lags at a time, side by side; the scores are those of score ().
        const float* a = stretch + (reference - lowest);
        for (; i + 8 <= last + 1; i += 8)
        {
            double correlation[8], candidateEnergy[8];
            spliceSums8 (a, stretch + (reference + static_cast<int64_t> (direction) * i - lowest), direction, window, stride,
                         correlation, candidateEnergy);
            for (int q = 0; q < 8; ++q)
                consider (i + q, correlation[q] / std::sqrt (candidateEnergy[q] * referenceEnergy + energyFloor)
                                     - lagPenalty * std::abs (i + q - p) / p);
        }
    }
    for (; i <= last; ++i)
        consider (i, score (i));

    if (best < 0)
        return static_cast<double> (std::lround (p));

    // Whole-sample jumps would put every splice up to half a sample off the
    // period: at an octave's shift, hundreds of splices a second, that is a
    // pitch error of several cents. The vertex of the scores between the
    // neighbouring lags places the jump between samples.
    if (best > first && best < last)
    {
        const double before = score (best - 1), after = score (best + 1);
        const double den = before - 2.0 * bestScore + after;
        if (den < 0.0)
            return best + std::clamp (0.5 * (before - after) / den, -0.5, 0.5);
    }
    return best;
}

} // namespace zelfin
