#include "PitchDetector.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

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

    constexpr double yinHopSeconds = 0.0025;
    // Spare samples after the longest YIN frame.
    constexpr int32_t yinFrameSpare = 4;

    // YIN thresholds rise with "tracking": a looser tracker accepts breathier frames.
    constexpr double absoluteThresholdBase = 0.05, absoluteThresholdPerTracking = 0.2;
    constexpr double lockThresholdBase = 0.3, lockThresholdPerTracking = 0.2;

    // While voiced, lags within -20 % .. +25 % of the held period count as the same note.
    constexpr double lockWindowLow = 0.8, lockWindowHigh = 1.25;

    // Octave guards: a candidate near 2x, 3x or 0.5x the held lag is an octave
    // (or twelfth) error unless it is clearly the better dip.
    constexpr double octaveDown = 2.0, octaveDownTolerance = 0.12;
    constexpr double twelfthDown = 3.0, twelfthDownTolerance = 0.18;
    constexpr double octaveUp = 0.5, octaveUpTolerance = 0.04;
    constexpr double lockPreferenceScale = 1.6, lockPreferenceOffset = 0.05;

    // RMS of a frame at about -55 dBFS; quieter frames are unvoiced.
    constexpr double voicingRms = 0.0018;
    constexpr double parabolaMinDenominator = 1e-12;

    // The full-rate refinement searches one decimation step (plus two lags) either
    // side of the YIN period, never beyond 5 % past the longest period.
    constexpr int refinementMargin = 2;
    constexpr double refinementReach = 1.05;
    constexpr int maxRefinementLags = 64;

    constexpr double acceptMinShare = 0.9, acceptMaxShare = 1.02;

    // ln-period distances: about one semitone confirms an onset, about half a
    // semitone is close enough to skip the median.
    constexpr double onsetAgreement = 0.06;
    constexpr double medianBypass = 0.03;

    constexpr int maxHeldHops = 4;

    // Sum over j < n of (a[j] - b[j])^2, the difference formed in the input
    // type and accumulated in double. Four running sums break the chain of
    // dependent additions (the detector's main cost) without changing the result
    // beyond rounding.
    template <typename Sample>
    double sumOfSquaredDifferences (const Sample* a, const Sample* b, int n) noexcept
    {
        double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
        int j = 0;
        for (; j + 4 <= n; j += 4)
        {
            const auto d0 = static_cast<double> (a[j] - b[j]), d1 = static_cast<double> (a[j + 1] - b[j + 1]);
            const auto d2 = static_cast<double> (a[j + 2] - b[j + 2]), d3 = static_cast<double> (a[j + 3] - b[j + 3]);
            s0 += d0 * d0;
            s1 += d1 * d1;
            s2 += d2 * d2;
            s3 += d3 * d3;
        }
        for (; j < n; ++j)
        {
            const auto d = static_cast<double> (a[j] - b[j]);
            s0 += d * d;
        }
        return (s0 + s1) + (s2 + s3);
    }

    // Four doubles side by side. On the baseline x86-64 the compiler splits them
    // into pairs; on machines with AVX2 (chosen when the program starts) they
    // fill one register. Both give the same results: no fused multiply-add.
    using Double4 = double __attribute__ ((vector_size (32)));
    using Float4 = float __attribute__ ((vector_size (16)));

    // The differences a[j] - b[j + lag] of four neighbouring lags, in the input
    // type, widened to double: the same value sumOfSquaredDifferences forms.
    inline __attribute__ ((always_inline)) void differences4 (const double* a, const double* b, int j, Double4& d) noexcept
    {
        Double4 y;
        std::memcpy (&y, b + j, sizeof y);
        d = Double4 { a[j], a[j], a[j], a[j] } - y;
    }

    inline __attribute__ ((always_inline)) void differences4 (const float* a, const float* b, int j, Double4& d) noexcept
    {
        Float4 y;
        std::memcpy (&y, b + j, sizeof y);
        d = __builtin_convertvector (Float4 { a[j], a[j], a[j], a[j] } - y, Double4);
    }

    // sumOfSquaredDifferences of a against b, b + 1, .. b + 7 at once, lags
    // side by side in vector registers. Every lag keeps its own four running
    // sums in the same order, so each result is bit for bit the one that a lag
    // alone gives.
    template <typename Sample>
    __attribute__ ((target_clones ("avx2", "default")))
    void sumsOfSquaredDifferences8 (const Sample* a, const Sample* b, int n, double* sums) noexcept
    {
        // Running sums by j mod 4, as the one-lag loop keeps them.
        Double4 low[4] {}, high[4] {};
        Double4 l, h;
        int j = 0;
        for (; j + 4 <= n; j += 4)
        {
#pragma GCC unroll 4
            for (int q = 0; q < 4; ++q)
            {
                differences4 (a, b, j + q, l);
                differences4 (a, b + 4, j + q, h);
                low[q] += l * l;
                high[q] += h * h;
            }
        }
        for (; j < n; ++j)
        {
            differences4 (a, b, j, l);
            differences4 (a, b + 4, j, h);
            low[0] += l * l;
            high[0] += h * h;
        }
        const Double4 lowSum = (low[0] + low[1]) + (low[2] + low[3]), highSum = (high[0] + high[1]) + (high[2] + high[3]);
        for (int k = 0; k < 4; ++k)
        {
            sums[k] = lowSum[k];
            sums[k + 4] = highSum[k];
        }
    }

    double median3 (double a, double b, double c) noexcept
    {
        return std::max (std::min (a, b), std::min (std::max (a, b), c));
    }

    // Offset of a parabola's vertex through three equally spaced values.
    double parabolicOffset (double a, double b, double c) noexcept
    {
        const double den = a - 2.0 * b + c;
        if (! (std::abs (den) > parabolaMinDenominator))
            return 0.0;
        return std::clamp (0.5 * (a - c) / den, -1.0, 1.0);
    }
}

void PitchDetector::prepare (double sampleRateHz, VoiceRange range)
{
    const double sr = sampleRateHz;
    maxPeriod = sr / range.minHz;
    minPeriod = sr / range.maxHz;

    highPass1.setHighPass (sr, highPassShare * range.minHz, butterworthQ1);
    highPass2.setHighPass (sr, highPassShare * range.minHz, butterworthQ2);

    decimation = std::max (static_cast<int32_t> (std::lround (sr / detectorRateHz)), 1);
    decimatedRate = sr / decimation;
    const double lowPassHz = std::min (nyquistShare * sr, decimatedCutoffShare * decimatedRate);
    lowPass1.setLowPass (sr, lowPassHz, butterworthQ1);
    lowPass2.setLowPass (sr, lowPassHz, butterworthQ2);

    decimatedRingSize = decimatedHistory;
    decimatedRingMask = decimatedRingSize - 1;
    decimatedRing.assign (static_cast<size_t> (decimatedRingSize), 0.0f);

    minLag = std::max (static_cast<int32_t> (std::floor (decimatedRate / range.maxHz)), 2);
    maxLag = static_cast<int32_t> (std::ceil (decimatedRate / range.minHz)) + 2;
    yinWindow = maxLag;
    yinHop = std::max (static_cast<int32_t> (std::lround (yinHopSeconds * decimatedRate)), 1);

    yinFrame.assign (static_cast<size_t> (yinWindow + maxLag + yinFrameSpare), 0.0);
    yinDifference.assign (static_cast<size_t> (maxLag + 2), 0.0);
    yinCmnd.assign (static_cast<size_t> (maxLag + 2), 0.0);

    reset();
}

// The tracker's onset memory (pendingOnsetLogPeriod) and firstVoicedFrame
// survive a reset.
void PitchDetector::reset() noexcept
{
    std::fill (decimatedRing.begin(), decimatedRing.end(), 0.0f);
    for (auto* filter : { &highPass1, &highPass2, &lowPass1, &lowPass2 })
        filter->clearState();

    decimatedWritePosition = 0;
    decimationPhase = 0;
    hopPhase = 0;
    voiced = false;
    period = 0.5 * maxPeriod;
    unvoicedRun = 0;
    logPeriodHistory1 = logPeriodHistory2 = 0.0;
}

// Per input sample: the rings the shifters read, the analysis filters, and the
// decimated copy the detector works on. Every yinHop decimated samples a hop is
// due; it is analysed once the decimated history holds a whole YIN frame.
PitchDetector::Hop PitchDetector::process (float input, float shifterSource, InputHistory& history) noexcept
{
    const double highPassed = highPass2.process (highPass1.process (input));
    history.write (std::isfinite (shifterSource) ? shifterSource : input, static_cast<float> (highPassed));

    const double lowPassed = lowPass2.process (lowPass1.process (highPassed));

    if (++decimationPhase < decimation)
        return Hop::none;

    decimationPhase = 0;
    decimatedRing[static_cast<size_t> (decimatedWritePosition & decimatedRingMask)] = static_cast<float> (lowPassed);
    ++decimatedWritePosition;

    if (++hopPhase < yinHop)
        return Hop::none;

    hopPhase = 0;
    if (decimatedWritePosition < yinWindow + maxLag)
        return Hop::due;

    detectPitch (history);
    return Hop::analysed;
}

double PitchDetector::refinePeriod (double yinPeriod, const InputHistory& history) const noexcept
{
    const int lo = std::max (static_cast<int> (std::floor (yinPeriod)) - decimation - refinementMargin, 2);
    const int hi = std::min (static_cast<int> (std::ceil (yinPeriod)) + decimation + refinementMargin,
                             static_cast<int> (std::ceil (refinementReach * maxPeriod)));
    if (hi <= lo + 2)
        return yinPeriod;

    const auto window = static_cast<int> (std::min (static_cast<double> (yinWindow) * decimation, maxPeriod));
    const int64_t start = history.getWritePosition() - window - hi - 1;
    if (start < 0)
        return yinPeriod;

    const int lags = std::min (hi - lo + 1, maxRefinementLags);
    std::array<double, maxRefinementLags> sums {};

    // The stretch compared is contiguous in the ring but for the few hops where
    // it wraps round the end; those take the slower masked reads.
    const auto first = static_cast<size_t> (start & history.getRingMask());
    if (first + static_cast<size_t> (window + lo + lags) <= history.getAnalysisRing().size())
    {
        const float* segment = history.getAnalysisRing().data() + first;
        int l = 0;
        for (; l + 8 <= lags; l += 8)
            sumsOfSquaredDifferences8 (segment, segment + lo + l, window, sums.data() + l);
        for (; l < lags; ++l)
            sums[static_cast<size_t> (l)] = sumOfSquaredDifferences (segment, segment + lo + l, window);
    }
    else
    {
        const auto at = [&history] (int64_t position) { return history.analysisAt (position); };
        for (int l = 0; l < lags; ++l)
        {
            double sum = 0.0;
            for (int j = 0; j < window; ++j)
            {
                const float d = at (start + j) - at (start + j + lo + l);
                sum += static_cast<double> (d) * d;
            }
            sums[static_cast<size_t> (l)] = sum;
        }
    }

    int best = 0;
    double bestSum = 1e300;
    for (int l = 0; l < lags; ++l)
        if (sums[static_cast<size_t> (l)] < bestSum)
        {
            bestSum = sums[static_cast<size_t> (l)];
            best = l;
        }

    if (best < 1 || best > lags - 2)
        return yinPeriod;

    const auto b = static_cast<size_t> (best);
    return lo + best + parabolicOffset (sums[b - 1], sums[b], sums[b + 1]);
}

// A YIN analysis of the decimated frame, steered
// by the held period, refined at the full rate, then the tracker that confirms
// onsets, smooths with a three-point median and holds over short dropouts.
void PitchDetector::detectPitch (const InputHistory& history) noexcept
{
    const int frameLength = yinWindow + maxLag;
    double energy = 0.0;
    for (int i = 0; i < frameLength; ++i)
    {
        const auto v = static_cast<double> (decimatedRing[static_cast<size_t> ((decimatedWritePosition - frameLength + i)
                                                                               & decimatedRingMask)]);
        yinFrame[static_cast<size_t> (i)] = v;
        energy += v * v;
    }
    const double rms = std::sqrt (energy / frameLength);

    const double* frame = yinFrame.data();
    int differenceLag = 1;
    for (; differenceLag + 7 <= maxLag; differenceLag += 8)
        sumsOfSquaredDifferences8 (frame, frame + differenceLag, yinWindow, yinDifference.data() + differenceLag);
    for (; differenceLag <= maxLag; ++differenceLag)
        yinDifference[static_cast<size_t> (differenceLag)] = sumOfSquaredDifferences (frame, frame + differenceLag, yinWindow);

    yinCmnd[0] = 1.0;
    double runningSum = 0.0;
    for (int tau = 1; tau <= maxLag; ++tau)
    {
        const auto t = static_cast<size_t> (tau);
        runningSum += yinDifference[t];
        yinCmnd[t] = runningSum > 0.0 ? tau * yinDifference[t] / runningSum : 1.0;
    }

    const double t = std::clamp (tracking, 0.0, 1.0);
    const double absoluteThreshold = absoluteThresholdBase + absoluteThresholdPerTracking * t;
    const double lockThreshold = lockThresholdBase + lockThresholdPerTracking * t;
    const auto cmnd = [this] (int lag) { return yinCmnd[static_cast<size_t> (lag)]; };

    int candidateLag = -1;
    for (int tau = minLag; tau < maxLag; ++tau)
    {
        if (cmnd (tau) < absoluteThreshold)
        {
            while (tau + 1 < maxLag && cmnd (tau + 1) < cmnd (tau))
                ++tau;
            candidateLag = tau;
            break;
        }
    }

    if (voiced)
    {
        const double heldLag = period / decimation;
        const int lo = std::max (minLag, static_cast<int> (std::floor (lockWindowLow * heldLag)));
        const int hi = std::min (static_cast<int> (std::ceil (lockWindowHigh * heldLag)), maxLag - 2);
        int lockedLag = -1;
        for (int tau = lo; tau <= hi; ++tau)
            if (lockedLag < 0 || cmnd (tau) < cmnd (lockedLag))
                lockedLag = tau;

        if (lockedLag >= 1 && cmnd (lockedLag) < lockThreshold)
        {
            if (candidateLag < 0)
            {
                candidateLag = lockedLag;
            }
            else if (candidateLag < lo - 1 || candidateLag > hi + 1)
            {
                const double r = candidateLag / heldLag;
                const bool octaveError = std::abs (r - octaveDown) < octaveDownTolerance
                                      || std::abs (r - twelfthDown) < twelfthDownTolerance
                                      || std::abs (r - octaveUp) < octaveUpTolerance;
                if (octaveError && lockPreferenceScale * cmnd (candidateLag) + lockPreferenceOffset > cmnd (lockedLag))
                    candidateLag = lockedLag;
            }
        }
    }

    bool accepted = false;
    double candidatePeriod = 0.0;
    if (candidateLag >= 1 && rms > voicingRms)
    {
        const double lag = candidateLag + parabolicOffset (cmnd (candidateLag - 1), cmnd (candidateLag), cmnd (candidateLag + 1));
        candidatePeriod = refinePeriod (decimation * lag, history);

        // Written so that a period that is not a number fails too.
        const bool inLimits = candidatePeriod >= acceptMinShare * minPeriod && candidatePeriod <= acceptMaxShare * maxPeriod;
        if (inLimits)
        {
            if (voiced)
            {
                accepted = true;
            }
            else
            {
                const double logPeriod = std::log (candidatePeriod);
                accepted = pendingOnsetLogPeriod != 0.0 && std::abs (logPeriod - pendingOnsetLogPeriod) <= onsetAgreement;
                if (! accepted)
                {
                    pendingOnsetLogPeriod = logPeriod;
                    logPeriodHistory1 = logPeriodHistory2 = 0.0;
                    return;
                }
            }
        }
    }

    if (! accepted)
    {
        if (voiced)
        {
            pendingOnsetLogPeriod = 0.0;
            if (++unvoicedRun > maxHeldHops)
            {
                voiced = false;
                logPeriodHistory1 = logPeriodHistory2 = 0.0;
            }
        }
        else
        {
            logPeriodHistory1 = logPeriodHistory2 = 0.0;
        }
        return;
    }

    const double logPeriod = std::log (candidatePeriod);
    double smoothedLogPeriod = logPeriod;
    if (voiced && logPeriodHistory1 != 0.0 && logPeriodHistory2 != 0.0
        && std::abs (logPeriod - logPeriodHistory1) >= medianBypass)
        smoothedLogPeriod = median3 (logPeriod, logPeriodHistory1, logPeriodHistory2);

    logPeriodHistory2 = logPeriodHistory1;
    logPeriodHistory1 = logPeriod;
    pendingOnsetLogPeriod = 0.0;
    period = std::exp (smoothedLogPeriod);
    if (! voiced)
        firstVoicedFrame = true;
    voiced = true;
    unvoicedRun = 0;
}

void PitchDetector::writeDecimatedFrame (const float* frame, int length) noexcept
{
    for (int i = 0; i < length; ++i)
        decimatedRing[static_cast<size_t> (decimatedWritePosition++ & decimatedRingMask)] = frame[i];
}

// Runs on every due hop, analysed or not: no non-finite period survives a hop.
void PitchDetector::closeHop() noexcept
{
    if (! (std::isfinite (period) && period > 0.0))
    {
        period = 0.5 * maxPeriod;
        voiced = false;
        logPeriodHistory1 = logPeriodHistory2 = 0.0;
    }
}

} // namespace zelfin
