#include "FormantShifter.h"

#include "Fft.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

namespace zelfin
{

namespace
{
    constexpr double twoPi = 6.28318530717958;
    // A frame slot that holds no frame.
    constexpr int64_t noFrame = std::numeric_limits<int64_t>::min();

    // Order tracks the number of formants below Nyquist: one pole pair per ~1.1 kHz
    // (1.5 kHz for the sparser soprano spectrum). The cap is the order at which
    // 96 kHz still keeps the peaks of an envelope compressed by 0.5 (56 does not).
    constexpr double hzPerOrderSoprano = 1500.0, hzPerOrderOther = 1100.0;
    constexpr int32_t minOrder = 12, maxOrder = 72;
    constexpr double hopSeconds = 0.005, windowSeconds = 0.032;
    constexpr int32_t minHop = 32, minWindow = 256;
    // Power response of the 0.97 pre-emphasis: |1 - 0.97 e^-jw|^2 = 1 - 1.94 cos w + 0.9409.
    constexpr double preEmphasis = 0.97;

    // stageMix approaches its goal by this share per sample: a 500-sample fade.
    constexpr double mixRate = 0.002;
    constexpr double mixFloor = 0.0001;
    // A synthesis sample this large means the lattice ran away.
    constexpr double runawayMagnitude = 1000.0;
    constexpr double energyFloor = 1.0e-10;
    constexpr double minEnergyMatch = 0.5, maxEnergyMatch = 2.0;
    // The shifted part may peak at most this far above the input's own peak.
    constexpr double limiterHeadroom = 2.2, limiterFloor = 1.0e-5;
    constexpr double limiterEpsilon = 1.0e-12;

    // A frame quieter than this has no envelope worth fitting.
    constexpr double silentFrameEnergy = 1.0e-9;
    // Adds a -80 dB noise floor to the spectrum, keeping the fit well conditioned.
    // A higher floor fills the steep fall of a voice's upper spectrum, so the
    // whitened residual is no longer flat there and an envelope stretched
    // upwards comes out without its upper formants.
    constexpr double whiteNoiseCorrection = 1.00000001;
    // Keeps both lattices strictly stable whatever the analysis finds. A
    // compressed envelope crowds its energy low, where the first reflection
    // comes close to -1: a limit of 0.995 flattened its formants into one hump.
    constexpr double reflectionLimit = 0.9999;
    constexpr double minPower = 1.0e-12;
    constexpr double minPredictionError = 1.0e-9;
    constexpr double minGainTarget = 0.2, maxGainTarget = 5.0;
    // A prediction error this small means the model is already exact.
    constexpr double exhaustedPredictionError = 1.0e-12;

    // One stage of the whitening lattice, its coefficient advanced by its glide
    // step: returns the forward value; b comes in as this stage's old backward
    // state and leaves as the next stage's, and state takes the new one.
    inline double analysisStage (double& coefficient, double step, double f, double& b, double& state) noexcept
    {
        coefficient += step;
        const double k = coefficient;
        const double forward = f + k * b;
        const double backward = b + k * f;
        b = state;
        state = backward;
        return forward;
    }

    // One stage of the re-colouring lattice, its coefficient advanced by its
    // glide step: state[0] is this stage's state, state[1] the one it writes.
    inline double synthesisStage (double& coefficient, double step, double u, double* state) noexcept
    {
        coefficient += step;
        const double k = coefficient;
        u -= k * state[0];
        state[1] = state[0] + k * u;
        return u;
    }

    int32_t roundToInt32 (double x) noexcept { return static_cast<int32_t> (std::lround (x)); }

    bool allFinite (const std::vector<double>& v) noexcept
    {
        return std::all_of (v.begin(), v.end(), [] (double x) { return std::isfinite (x); });
    }

    size_t nextPowerOfTwo (size_t n) noexcept
    {
        size_t p = 1;
        while (p < n)
            p <<= 1;
        return p;
    }
}

void FormantShifter::prepare (double sampleRateHz, bool soprano)
{
    sampleRate = sampleRateHz;
    energySmoothing = 1.0 - std::exp (-1.0 / (0.08 * sampleRate));
    peakDecay = std::exp (-1.0 / (0.03 * sampleRate));
    limiterRelease = 1.0 - std::exp (-1.0 / (0.04 * sampleRate));
    gainSmoothing = 1.0 - std::exp (-1.0 / (0.004 * sampleRate));
    order = std::clamp (roundToInt32 (sampleRate / (soprano ? hzPerOrderSoprano : hzPerOrderOther)), minOrder, maxOrder);
    hop = std::max (roundToInt32 (hopSeconds * sampleRate), minHop);
    window = std::max (roundToInt32 (windowSeconds * sampleRate), minWindow);

    // Above 256 kHz a 32 ms window no longer fits 8192 samples: grow the ring with it.
    ring.assign (nextPowerOfTwo (std::max<size_t> (minRingSize, static_cast<size_t> (window))), 0.0f);

    hann.resize (static_cast<size_t> (window));
    for (int32_t i = 0; i < window; ++i)
        hann[static_cast<size_t> (i)] = 0.5 - 0.5 * std::cos (twoPi * (i + 0.5) / window);

    const auto lags = static_cast<size_t> (order) + 1;
    lagWindow.resize (lags);
    for (size_t i = 0; i < lags; ++i)
    {
        const double g = twoPi * lagWindowHz * static_cast<double> (i) / sampleRate;
        lagWindow[i] = std::exp (-0.5 * g * g);
    }

    frame.assign (static_cast<size_t> (window), 0.0);
    autocorrelation.assign (lags, 0.0);
    lpcCoefficients.assign (lags, 0.0);
    lpcScratch.assign (lags, 0.0);
    envelope.assign (envelopeBins, 0.0);

    preEmphasisResponse.resize (envelopeBins);
    for (int k = 0; k < envelopeBins; ++k)
        preEmphasisResponse[static_cast<size_t> (k)] = 1.0 - 2.0 * preEmphasis * std::cos (twoPi * k / fftSize)
                                                       + preEmphasis * preEmphasis;

    for (auto* v : { &currentA, &currentB, &targetA, &targetB, &stepA, &stepB })
        v->assign (static_cast<size_t> (order), 0.0);
    analysisState.assign (lags, 0.0);
    synthesisState.assign (lags, 0.0);

    // A frame starts every hop and lasts a window: this many overlap at most.
    frameSlots = (window + hop - 1) / hop + 1;
    paddedLags = static_cast<int32_t> ((lags + 15) / 16 * 16);
    slotSamples.assign (static_cast<size_t> (frameSlots) * static_cast<size_t> (paddedLags - 1 + window), 0.0);
    slotLagSums.assign (static_cast<size_t> (frameSlots) * static_cast<size_t> (paddedLags), 0.0);
    slotStart.assign (static_cast<size_t> (frameSlots), -1);
    slotFilled.assign (static_cast<size_t> (frameSlots), 0);
    slotSummed.assign (static_cast<size_t> (frameSlots), 0);
    fftBuffer.assign (fftSize, {});
    forwardTwiddles = makeFftTwiddles (fftSize, false);
    inverseTwiddles = makeFftTwiddles (fftSize, true);

    reset();
}

void FormantShifter::softReset() noexcept
{
    inEnergy = outEnergy = 0.0;
    energyMatch = 1.0;
    limiterGain = 1.0;
    gainTarget = gain = 1.0;
    preEmphasisMemory = deEmphasisMemory = 0.0;
    for (auto* v : { &currentA, &currentB, &targetA, &targetB, &stepA, &stepB, &analysisState, &synthesisState })
        std::fill (v->begin(), v->end(), 0.0);
}

void FormantShifter::reset() noexcept
{
    softReset();
    latticesResting = false;
    stageMix = 0.0;
    peak = 0.0;
    hopPhase = 0;
    samplesIn = 0;
    std::fill (ring.begin(), ring.end(), 0.0f);

    // Analyses fall when samplesIn reaches a multiple of hop. The frames that
    // start before the first sample begin with the history's zeros, which add
    // nothing to their sums.
    lastRingSample = 0.0f;
    std::fill (slotStart.begin(), slotStart.end(), noFrame);
    std::fill (slotLagSums.begin(), slotLagSums.end(), 0.0);
    const size_t slotLength = static_cast<size_t> (paddedLags - 1 + window);
    int64_t end = hop;
    for (; end < window; end += hop)
    {
        const auto slot = static_cast<size_t> ((end / hop) % frameSlots);
        slotStart[slot] = end - window;
        slotFilled[slot] = slotSummed[slot] = static_cast<int32_t> (window - end);
        // The zeros within reach of the longest lag from the first real sample.
        std::fill_n (slotSamples.begin() + static_cast<std::ptrdiff_t> (slot * slotLength + static_cast<size_t> (window - end)),
                     paddedLags - 1, 0.0);
    }
    nextFrameStart = end - window;
}

/*  Per sample: whiten the input with the analysis lattice (the input's own
    envelope removed), re-colour it with the synthesis lattice (the warped
    envelope imposed), match its energy to the input's, limit it and crossfade
    it with the untouched input by stageMix. Both lattices' coefficients glide
    linearly to the targets of the last analysis, reaching them on the sample
    before the next one. Analyses run on hop boundaries of this stage's own
    sample count, independent of block alignment.

    Each lattice is one long chain of dependent additions. Over a block, the
    analysis lattice of the next sample runs in the same loop as the synthesis
    lattice of this one, so the two chains overlap; every value is computed as
    one sample at a time computes it. Hop boundaries, an idle stage and a
    soft reset take the one-sample path.
*/
float FormantShifter::process (float x) noexcept
{
    double residual = 0.0;
    if (! analysisStep (x, residual))
        return x;
    bool wasReset = false;
    return synthesisStep (x, residual, wasReset);
}

void FormantShifter::process (const float* input, float* output, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    double residual = 0.0;
    bool pending = analysisStep (input[0], residual);
    for (int j = 0; j < numSamples; ++j)
    {
        const float x = input[j];
        if (! pending)
        {
            output[j] = x;
            if (j + 1 < numSamples)
                pending = analysisStep (input[j + 1], residual);
            continue;
        }

        const bool overlap = j + 1 < numSamples && isActive() && hopPhase + 1 < hop && ! latticesResting;
        if (! overlap)
        {
            bool wasReset = false;
            output[j] = synthesisStep (x, residual, wasReset);
            if (j + 1 < numSamples)
                pending = analysisStep (input[j + 1], residual);
            continue;
        }

        const float next = input[j + 1];
        double nextResidual = 0.0;
        writeRing (next, true);
        ++hopPhase;
        const double e = preEmphasise (next);

        // Analysis stage i of the next sample beside synthesis stage
        // (stages - 1 - i) of this one.
        const size_t stages = currentA.size();
        double* const a = currentA.data();
        double* const bc = currentB.data();
        const double* const stepsA = stepA.data();
        const double* const stepsB = stepB.data();
        double* const analysis = analysisState.data();
        double* const synthesis = synthesisState.data();
        double b = analysis[0];
        analysis[0] = e;
        double f = e;
        double u = residual;
        for (size_t i = 0; i < stages; ++i)
        {
            f = analysisStage (a[i], stepsA[i], f, b, analysis[i + 1]);
            const size_t s = stages - 1 - i;
            u = synthesisStage (bc[s], stepsB[s], u, synthesis + s);
        }
        synthesis[0] = u;
        nextResidual = f;

        bool wasReset = false;
        output[j] = finishSynthesis (x, u, wasReset);
        if (wasReset)
        {
            // The reset cleared the state the next sample's analysis had used:
            // run it again from the cleared state.
            const double again = preEmphasise (next);
            nextResidual = runAnalysisLattice (again);
        }
        residual = nextResidual;
        pending = true;
    }
    sumFrameSlots();
}

namespace
{
    // Four doubles side by side: split into pairs on the baseline x86-64, one
    // register on machines with AVX2 (chosen when the program starts). Both
    // give the same results: no fused multiply-add.
    using Double4 = double __attribute__ ((vector_size (32)));

    // Adds samples[k + i] * samples[lastLag + k] to sums[i] for i < count (a
    // multiple of 16) and k from `from` to `to` - 1, k in increasing order:
    // one frame's running lag sums (in falling lag order) taking its samples
    // `from` .. `to` - 1, which sit after lastLag zeros. Four registers of
    // sums wait each for its own last addition only; no fused multiply-add, on
    // either clone, so each sum is the one frameAutocorrelation forms.
    __attribute__ ((target_clones ("avx2", "default")))
    void addLagProducts (const double* samples, size_t lastLag, size_t from, size_t to, double* sums, size_t count) noexcept
    {
        for (size_t i = 0; i < count; i += 16)
        {
            Double4 acc[4];
            std::memcpy (acc, sums + i, sizeof acc);
            for (size_t k = from; k < to; ++k)
            {
                const double x = samples[lastLag + k];
                const Double4 broadcast = { x, x, x, x };
                for (size_t r = 0; r < 4; ++r)
                {
                    Double4 back;
                    std::memcpy (&back, samples + k + i + 4 * r, sizeof back);
                    acc[r] += back * broadcast;
                }
            }
            std::memcpy (sums + i, acc, sizeof acc);
        }
    }
}

/*  The analysis of a hop needs the autocorrelation of the window just ended:
    formed all at once, it is most of the hop's work and makes one block in
    every hop far slower than the rest. Instead every sample is windowed into
    each frame it belongs to as it arrives, and each block adds its samples'
    products to the frames' running lag sums, in the same order as the
    whole-frame sum, so the hop's block only finishes its own frame's sums.
    Samples that arrive while the lattices rest are not gathered: frames they
    belong to take the whole-frame path when their analysis falls due.
*/
void FormantShifter::writeRing (float x, bool accumulate) noexcept
{
    ring[static_cast<size_t> (samplesIn & ringMask())] = x;

    const int64_t n = samplesIn;
    if (n == nextFrameStart)
    {
        const auto slot = static_cast<size_t> (((n + window) / hop) % frameSlots);
        slotStart[slot] = n;
        slotFilled[slot] = slotSummed[slot] = 0;
        std::fill_n (slotLagSums.begin() + static_cast<std::ptrdiff_t> (slot * static_cast<size_t> (paddedLags)), paddedLags, 0.0);
        nextFrameStart += hop;
    }

    if (accumulate)
    {
        const size_t slotLength = static_cast<size_t> (paddedLags - 1 + window);
        const double in = x;
        const double emphasised = in - preEmphasis * static_cast<double> (lastRingSample);
        for (size_t slot = 0; slot < static_cast<size_t> (frameSlots); ++slot)
        {
            if (slotStart[slot] == noFrame)
                continue;
            const int64_t k = n - slotStart[slot];
            if (k >= window || slotFilled[slot] != k)
                continue;
            // The first sample of a frame has no predecessor within it.
            const double v = (k == 0 ? in - preEmphasis * 0.0 : emphasised) * hann[static_cast<size_t> (k)];
            slotSamples[slot * slotLength + static_cast<size_t> (paddedLags - 1 + k)] = v;
            ++slotFilled[slot];
        }
    }

    lastRingSample = x;
    ++samplesIn;
}

void FormantShifter::sumFrameSlot (size_t slot) noexcept
{
    const auto lagCount = static_cast<size_t> (paddedLags);
    const size_t slotLength = lagCount - 1 + static_cast<size_t> (window);
    if (slotSummed[slot] < slotFilled[slot])
        addLagProducts (slotSamples.data() + slot * slotLength, lagCount - 1, static_cast<size_t> (slotSummed[slot]),
                        static_cast<size_t> (slotFilled[slot]), slotLagSums.data() + slot * lagCount, lagCount);
    slotSummed[slot] = slotFilled[slot];
}

void FormantShifter::sumFrameSlots() noexcept
{
    for (size_t slot = 0; slot < static_cast<size_t> (frameSlots); ++slot)
        sumFrameSlot (slot);
}

bool FormantShifter::takeRunningAutocorrelation() noexcept
{
    const auto slot = static_cast<size_t> ((samplesIn / hop) % frameSlots);
    if (slotStart[slot] != samplesIn - window || slotFilled[slot] != window)
        return false;
    sumFrameSlot (slot);

    const double* const sums = slotLagSums.data() + slot * static_cast<size_t> (paddedLags);
    for (size_t lag = 0; lag < autocorrelation.size(); ++lag)
        autocorrelation[lag] = lagWindow[lag] * sums[static_cast<size_t> (paddedLags) - 1 - lag];
    return true;
}

double FormantShifter::preEmphasise (float x) noexcept
{
    const double in = x;
    const double e = in - preEmphasis * preEmphasisMemory;
    preEmphasisMemory = in;
    return e;
}

// Both lattices advance their coefficients' glide stage by stage as they run.
double FormantShifter::runAnalysisLattice (double e) noexcept
{
    const size_t stages = currentA.size();
    double* const a = currentA.data();
    double* const analysis = analysisState.data();
    double b = analysis[0];
    analysis[0] = e;
    double f = e;
    for (size_t i = 0; i < stages; ++i)
        f = analysisStage (a[i], stepA[i], f, b, analysis[i + 1]);
    return f;
}

// The first half of a sample: the ring, the idle test, an analysis when a hop
// falls due, the pre-emphasis, the coefficients' glide and the analysis
// lattice. False when the stage is idle and the sample passes untouched.
bool FormantShifter::analysisStep (float x, double& residual) noexcept
{
    // Idle and faded out, nothing below reaches the output: the lattices rest
    // (half of Live mode's work) and restart from a clean pass-through when
    // the stage wakes, as after a reset.
    const bool resting = ! isActive() && stageMix == 0.0;
    writeRing (x, ! resting);
    if (resting)
    {
        if (++hopPhase >= hop)
            hopPhase = 0;
        latticesResting = true;
        return false;
    }
    if (latticesResting)
    {
        softReset();
        latticesResting = false;
    }

    if (++hopPhase >= hop)
    {
        hopPhase = 0;
        analyse();
    }

    residual = runAnalysisLattice (preEmphasise (x));
    return true;
}

// The second half: the synthesis lattice on the residual, then finishSynthesis.
float FormantShifter::synthesisStep (float x, double residual, bool& wasReset) noexcept
{
    const size_t stages = currentB.size();
    double* const bc = currentB.data();
    double* const synthesis = synthesisState.data();
    double u = residual;
    for (size_t i = stages; i-- > 0;)
        u = synthesisStage (bc[i], stepB[i], u, synthesis + i);
    synthesis[0] = u;
    return finishSynthesis (x, u, wasReset);
}

// De-emphasis, the fade, the runaway guard, energy match, limiter and mix.
float FormantShifter::finishSynthesis (float x, double u, bool& wasReset) noexcept
{
    const double in = x;
    const bool active = isActive();

    double y = u + preEmphasis * deEmphasisMemory;
    deEmphasisMemory = y;

    stageMix += ((active ? 1.0 : 0.0) - stageMix) * mixRate;
    if (stageMix < mixFloor && ! active)
    {
        stageMix = 0.0;
        return x;
    }

    if (! (std::abs (y) < runawayMagnitude))
    {
        softReset();
        wasReset = true;
        y = in;
    }

    inEnergy += (in * in - inEnergy) * energySmoothing;
    outEnergy += (y * y - outEnergy) * energySmoothing;
    gain += (gainTarget - gain) * gainSmoothing;

    const double match = std::clamp (std::sqrt ((inEnergy + energyFloor) / (gain * outEnergy * gain + energyFloor)),
                                     minEnergyMatch, maxEnergyMatch);
    energyMatch += (match - energyMatch) * energySmoothing;

    const double z = gain * y * energyMatch;

    peak = std::abs (in) > peak ? std::abs (in) : peak * peakDecay;
    const double threshold = limiterHeadroom * peak + limiterFloor;
    if (std::abs (z) * limiterGain > threshold)
        limiterGain = threshold / (std::abs (z) + limiterEpsilon);
    else
        limiterGain += (1.0 - limiterGain) * limiterRelease;

    const double out = (1.0 - stageMix) * in + stageMix * z * limiterGain;

    if (! (std::isfinite (out) && std::isfinite (energyMatch) && std::isfinite (gain)
           && std::isfinite (limiterGain) && std::isfinite (outEnergy)))
    {
        softReset();
        wasReset = true;
        return x;
    }

    return static_cast<float> (out);
}

void FormantShifter::glideToPassThrough() noexcept
{
    for (size_t i = 0; i < currentA.size(); ++i)
    {
        stepA[i] = -currentA[i] / hop;
        stepB[i] = -currentB[i] / hop;
    }
}

void FormantShifter::analyse() noexcept
{
    if (! takeRunningAutocorrelation())
    {
        const auto mask = ringMask();
        const auto frameLength = static_cast<size_t> (window);
        double previous = 0.0;
        for (size_t k = 0; k < frameLength; ++k)
        {
            const double s = ring[static_cast<size_t> ((samplesIn - window + static_cast<int64_t> (k)) & mask)];
            frame[k] = (s - preEmphasis * previous) * hann[k];
            previous = s;
        }
        frameAutocorrelation();
    }

    if (autocorrelation[0] < silentFrameEnergy)
    {
        glideToPassThrough();
        return;
    }

    autocorrelation[0] *= whiteNoiseCorrection;
    levinsonDurbin (targetA, reflectionLimit);

    // The transform takes everything past the coefficients as zero.
    fftBuffer[0] = 1.0;
    for (size_t i = 1; i < lpcCoefficients.size(); ++i)
        fftBuffer[i] = lpcCoefficients[i];
    fftInPlace (fftBuffer, false, lpcCoefficients.size(), SIZE_MAX, forwardTwiddles.data());

    // The all-pole envelope 1 / |A|^2, with the pre-emphasis tilt taken out.
    for (size_t k = 0; k < envelopeBins; ++k)
    {
        const double power = std::norm (fftBuffer[k]);
        envelope[k] = 1.0 / (std::isnan (power) ? minPower : std::max (power, minPower)) / preEmphasisResponse[k];
    }

    // Output bin k takes the envelope at bin k / warpRatio, re-tilted, as the
    // real, even power spectrum whose inverse transform is its autocorrelation.
    constexpr int lastBin = envelopeBins - 1;
    for (int k = 0; k < envelopeBins; ++k)
    {
        double q = k / warpRatio;
        if (! (q < lastBin))
            q = lastBin;
        const auto i0 = static_cast<int> (q);
        const double frac = q - i0;
        const int i1 = std::min (i0 + 1, lastBin);
        const double v = ((1.0 - frac) * envelope[static_cast<size_t> (i0)] + frac * envelope[static_cast<size_t> (i1)])
                       * preEmphasisResponse[static_cast<size_t> (k)];
        fftBuffer[static_cast<size_t> (k)] = v;
        if (k >= 1 && k < lastBin)
            fftBuffer[static_cast<size_t> (fftSize - k)] = v;
    }
    fftInPlace (fftBuffer, true, fftSize, autocorrelation.size(), inverseTwiddles.data());

    for (size_t lag = 0; lag < autocorrelation.size(); ++lag)
        autocorrelation[lag] = lagWindow[lag] * fftBuffer[lag].real();
    autocorrelation[0] *= whiteNoiseCorrection;
    levinsonDurbin (targetB, reflectionLimit);

    gainTarget = std::clamp (std::sqrt (std::max (predictionError, minPredictionError)), minGainTarget, maxGainTarget);

    if (! (std::isfinite (gainTarget) && allFinite (targetA) && allFinite (targetB)))
    {
        gainTarget = 1.0;
        glideToPassThrough();
        return;
    }

    for (size_t i = 0; i < currentA.size(); ++i)
    {
        stepA[i] = (targetA[i] - currentA[i]) / hop;
        stepB[i] = (targetB[i] - currentB[i]) / hop;
    }
}

namespace
{
    // sum over m = lag .. n - 1 of f[m - lag] f[m] for `width` (4, 8 or 16)
    // neighbouring lags from `lag` on, each over m in increasing order. Each
    // register's running sum waits for its own last addition only, so four of
    // them (16 lags) keep the adder busy where one would leave it idle.
    template <size_t width>
    __attribute__ ((target_clones ("avx2", "default")))
    void autocorrelationLags (const double* f, size_t n, size_t lag, double* sums) noexcept
    {
        constexpr size_t registers = width / 4;

        // Lag lag + j starts at m = lag + j: the first terms, up to the point
        // where all of them run together, one lag at a time.
        double head[width] = {};
        for (size_t j = 0; j + 1 < width; ++j)
            for (size_t m = lag + j; m < lag + width - 1; ++m)
                head[j] += f[m - lag - j] * f[m];

        // Lanes in falling lag order, so that one load serves four lags.
        Double4 acc[registers];
        for (size_t r = 0; r < registers; ++r)
            acc[r] = Double4 { head[4 * r + 3], head[4 * r + 2], head[4 * r + 1], head[4 * r] };
        for (size_t m = lag + width - 1; m < n; ++m)
        {
            const Double4 x = { f[m], f[m], f[m], f[m] };
            for (size_t r = 0; r < registers; ++r)
            {
                Double4 back;
                std::memcpy (&back, f + (m - lag - 4 * r - 3), sizeof back);
                acc[r] += back * x;
            }
        }
        for (size_t r = 0; r < registers; ++r)
            for (size_t k = 0; k < 4; ++k)
                sums[4 * r + k] = acc[r][3 - k];
    }
}

// The sums of neighbouring lags run side by side in vector registers, each
// still over m in increasing order, so the result is exactly that of one lag
// at a time at a fraction of the time: the additions do not wait for each other.
void FormantShifter::frameAutocorrelation() noexcept
{
    const size_t frameLength = frame.size();
    const double* f = frame.data();
    const size_t lags = autocorrelation.size();

    size_t lag = 0;
    const auto runLags = [&] (auto widthConstant)
    {
        constexpr size_t width = decltype (widthConstant)::value;
        for (; lag + width <= lags && lag + width <= frameLength; lag += width)
        {
            double sums[width];
            autocorrelationLags<width> (f, frameLength, lag, sums);
            for (size_t j = 0; j < width; ++j)
                autocorrelation[lag + j] = lagWindow[lag + j] * sums[j];
        }
    };
    runLags (std::integral_constant<size_t, 16> {});
    runLags (std::integral_constant<size_t, 8> {});
    runLags (std::integral_constant<size_t, 4> {});

    // The last few lags as a group of four too, the sums beyond the order
    // dropped: one lag alone would be a single chain of dependent additions.
    if (lag < lags && lag + 4 <= frameLength)
    {
        double sums[4];
        autocorrelationLags<4> (f, frameLength, lag, sums);
        for (size_t j = 0; lag < lags; ++j, ++lag)
            autocorrelation[lag] = lagWindow[lag] * sums[j];
    }

    for (; lag < lags; ++lag)
    {
        double sum = 0.0;
        for (size_t m = lag; m < frameLength; ++m)
            sum += f[m - lag] * f[m];
        autocorrelation[lag] = lagWindow[lag] * sum;
    }
}

void FormantShifter::levinsonDurbin (std::vector<double>& reflections, double maxReflection) noexcept
{
    std::fill (lpcCoefficients.begin(), lpcCoefficients.end(), 0.0);
    lpcCoefficients[0] = 1.0;
    double error = autocorrelation[0];
    const auto stages = static_cast<size_t> (order);

    for (size_t i = 1; i <= stages; ++i)
    {
        double acc = autocorrelation[i];
        for (size_t j = 1; j < i; ++j)
            acc += autocorrelation[i - j] * lpcCoefficients[j];

        const double k = std::clamp (-acc / error, -maxReflection, maxReflection);
        reflections[i - 1] = k;

        std::copy (lpcCoefficients.begin(), lpcCoefficients.begin() + static_cast<std::ptrdiff_t> (i), lpcScratch.begin());
        for (size_t j = 1; j < i; ++j)
            lpcCoefficients[j] = lpcScratch[j] + k * lpcScratch[i - j];
        lpcCoefficients[i] = k;

        error *= 1.0 - k * k;
        predictionError = error;

        if (error <= exhaustedPredictionError)
        {
            std::fill (reflections.begin() + static_cast<std::ptrdiff_t> (i), reflections.begin() + static_cast<std::ptrdiff_t> (stages), 0.0);
            return;
        }
    }
}

} // namespace zelfin
