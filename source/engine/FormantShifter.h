#pragma once

#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

namespace zelfin
{

// The Live formant stage: an LPC analysis/synthesis lattice pair that warps the
// spectral envelope by warpRatio. prepare() may allocate; reset() and
// softReset() never do.
struct FormantShifter
{
    void prepare (double sampleRateHz, bool soprano);
    void reset() noexcept;
    void softReset() noexcept;

    // One sample through the stage; a non-finite input must already be 0. While
    // the stage is idle (warpRatio within 0.4 % of 1, fade-out finished) the
    // output is the input, bit for bit, and the lattices do not run.
    float process (float x) noexcept;

    // A block through the stage, sample for sample the same as process (x) on
    // each; in and out may be the same array. Non-finite input must already be 0.
    void process (const float* input, float* output, int numSamples) noexcept;

    // Within 0.4 % of no warp the stage is not worth its colour: it fades out and
    // passes the input through. The slack keeps decimal 1 +- 0.004, which lands a
    // rounding step beyond 0.004 in binary, on the idle side.
    static constexpr double idleWarpDistance = 0.004 + 1.0e-12;
    bool isActive() const noexcept { return std::abs (warpRatio - 1.0) > idleWarpDistance; }

    bool analysisStep (float x, double& residual) noexcept;
    float synthesisStep (float x, double residual, bool& wasReset) noexcept;
    float finishSynthesis (float x, double u, bool& wasReset) noexcept;
    // Stores x in the input history; `accumulate` also adds it to the lag sums
    // of every analysis frame it falls in (false while the lattices rest).
    void writeRing (float x, bool accumulate) noexcept;
    double preEmphasise (float x) noexcept;
    double runAnalysisLattice (double e) noexcept;

    // Every hop: fits the input's all-pole envelope, warps it by warpRatio, fits
    // the warped envelope and sets both lattices gliding to the new models.
    void analyse() noexcept;

    // Levinson-Durbin on autocorrelation: writes lpcCoefficients, the first
    // `order` reflections (each limited to +-maxReflection) and predictionError.
    void levinsonDurbin (std::vector<double>& reflections, double maxReflection) noexcept;

    // The lag-windowed autocorrelation of frame, lags 0 .. order.
    void frameAutocorrelation() noexcept;

    // The lag sums of the frame ending now, gathered sample by sample as the
    // frame filled (see writeRing), when every one of its samples was; the
    // same sums frameAutocorrelation forms, each lag over m in increasing order.
    bool takeRunningAutocorrelation() noexcept;
    // Adds the products of the samples gathered since the last call to a
    // frame's running lag sums (to every frame's).
    void sumFrameSlot (size_t slot) noexcept;
    void sumFrameSlots() noexcept;

    // Both lattices glide to all-zero coefficients (a plain pass-through) over one hop.
    void glideToPassThrough() noexcept;

    double sampleRate = 48000.0;
    double warpRatio = 1.0;
    double stageMix = 0.0;
    double inEnergy = 0.0;
    double outEnergy = 0.0;
    double energyMatch = 1.0;
    double energySmoothing = 0.0003;
    double peak = 0.0;
    double peakDecay = 0.9993;
    double limiterGain = 1.0;
    double limiterRelease = 0.0005;
    // Narrow enough to keep the closer, sharper peaks of a compressed envelope.
    double lagWindowHz = 60.0;
    double predictionError = 1.0;
    double gainTarget = 1.0;
    double gain = 1.0;
    double gainSmoothing = 0.004;
    double preEmphasisMemory = 0.0;
    double deEmphasisMemory = 0.0;
    // Set while the stage is idle and faded out: the lattices do not run.
    bool latticesResting = false;
    int32_t order = 28;
    int32_t hop = 240;
    int32_t window = 1536;
    int32_t hopPhase = 0;
    int64_t samplesIn = 0;
    std::vector<float> ring;
    std::vector<double> hann;
    std::vector<double> lagWindow;
    std::vector<double> frame;
    std::vector<double> autocorrelation;
    std::vector<double> lpcCoefficients;
    std::vector<double> lpcScratch;
    std::vector<double> envelope;
    std::vector<double> preEmphasisResponse;
    std::vector<double> currentA;
    std::vector<double> currentB;
    std::vector<double> targetA;
    std::vector<double> targetB;
    std::vector<double> stepA;
    std::vector<double> stepB;
    std::vector<double> analysisState;
    std::vector<double> synthesisState;
    // The frames in flight, each in its own slot: the windowed, pre-emphasised
    // samples so far (after paddedLags - 1 zeros), how many of them the running
    // lag sums hold, and those sums in falling lag order (index paddedLags - 1 - lag).
    int32_t frameSlots = 1;
    int32_t paddedLags = 4;
    int64_t nextFrameStart = 0;
    float lastRingSample = 0.0f;
    std::vector<double> slotSamples;
    std::vector<double> slotLagSums;
    std::vector<int64_t> slotStart;
    std::vector<int32_t> slotFilled;
    std::vector<int32_t> slotSummed;
    std::vector<std::complex<double>> fftBuffer;
    std::vector<double> forwardTwiddles;
    std::vector<double> inverseTwiddles;

    // The envelope is computed on a 1024-point spectrum; bins 0..512 are kept.
    static constexpr int fftSize = 1024;
    static constexpr int envelopeBins = fftSize / 2 + 1;
    // The input history holds at least this many samples, and always a whole window.
    static constexpr int minRingSize = 8192;

    int64_t ringMask() const noexcept { return static_cast<int64_t> (ring.size()) - 1; }
};

} // namespace zelfin
