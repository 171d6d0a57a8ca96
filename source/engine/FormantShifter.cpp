#include "FormantShifter.h"

#include <algorithm>
#include <cmath>

namespace zelfin
{

namespace
{
    constexpr double twoPi = 6.28318530717958;

    // Order tracks the number of formants below Nyquist: one pole pair per ~1.1 kHz
    // (1.5 kHz for the sparser soprano spectrum).
    constexpr double hzPerOrderSoprano = 1500.0, hzPerOrderOther = 1100.0;
    constexpr int32_t minOrder = 12, maxOrder = 56;
    constexpr double hopSeconds = 0.005, windowSeconds = 0.032;
    constexpr int32_t minHop = 32, minWindow = 256;
    // Power response of the 0.97 pre-emphasis: |1 - 0.97 e^-jw|^2 = 1 - 1.94 cos w + 0.9409.
    constexpr double preEmphasis = 0.97;

    int32_t roundToInt32 (double x) noexcept { return static_cast<int32_t> (std::lround (x)); }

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
    fftBuffer.assign (fftSize, {});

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
    stageMix = 0.0;
    peak = 0.0;
    hopPhase = 0;
    samplesIn = 0;
    std::fill (ring.begin(), ring.end(), 0.0f);
}

} // namespace zelfin
