#pragma once

#include "CorrectionGlide.h"
#include "CorrectionSettings.h"
#include "FormantShifter.h"
#include "InputHistory.h"
#include "LiveShifter.h"
#include "PitchDetector.h"
#include "PitchFrame.h"
#include "StudioShifter.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace zelfin
{

// What the processor hands the active engine with every block.
struct EngineControls
{
    CorrectionSettings settings;
    uint16_t heldPitchClassMask = 0;   // pitch classes of the held MIDI notes
    int32_t lastHeldNote = -1;         // the most recently pressed held note, -1 for none
};

// The correction of one voice range, composed of its stages: the formant stage
// (Live only), the detector, the target-and-glide stage and the shifter of the
// mode. The processor owns three, prepares all of them and runs only the
// active one, a block at a time.
//
// prepare() allocates and ends with reset(); reset() and process() never do.
class CorrectionEngine
{
public:
    CorrectionEngine() = default;
    CorrectionEngine (const CorrectionEngine&) = delete;
    CorrectionEngine& operator= (const CorrectionEngine&) = delete;

    void prepare (double sampleRateHz, int voiceRangeIndex);
    void reset() noexcept;

    int getLatencySamples() const noexcept
    {
        return studioMode.load() != 0 ? studioShifter.getLatencySamples() : liveShifter.getLatencySamples();
    }

    // One block: the block's controls act from its first sample on; any n >= 0.
    void process (const EngineControls& controls, const float* input, float* output, int numSamples) noexcept;

    // Takes the block's controls: the settings, the held notes, the Studio
    // grains' read rate and, in Live mode, the formant stage's warp.
    void applyControls (const EngineControls& controls) noexcept;

    // One input sample through every stage, with the controls last applied.
    float processSample (float x) noexcept;

    // 1 / clamp (throat, 0.5, 2): the Studio grains' read rate.
    static double throatScaleFor (double throat) noexcept;
    // The formant stage's warp: the throat scale, with the transposition taken
    // back out so that transposed formants stay where they were.
    static double warpRatioFor (const CorrectionSettings& settings) noexcept;

    static constexpr int historySize = 2048;
    static constexpr int historyMask = historySize - 1;

    // The editor reads the history on its own thread: a row is complete before
    // the count that covers it is published (release), and readers load the
    // count with acquire. Rows move through storePitchRow and loadPitchRow, so
    // a slot reused while the editor still reads it is no data race.
    std::array<PitchFrame, historySize> pitchHistory {};
    std::atomic<int32_t> historyWriteCount { 0 };

    // The history's row rate, decimatedRate / yinHop rows a second, for the
    // editor. prepare() may run on another thread than the editor's reader,
    // so both are published (release) and read with acquire.
    std::atomic<double> decimatedRate { 12000.0 };
    std::atomic<int32_t> yinHop { 30 };

    // Written on a mode switch, read by the latency report on the message thread.
    std::atomic<int32_t> studioMode { 0 };

    double sampleRate = 48000.0;
    int32_t voiceRange = 1;

    // Everything after the formant stage for one sample: x the (finite) input,
    // shifterSource what the shifters read.
    float runStages (float x, float shifterSource, bool live) noexcept;

    // Stores a hop's row and publishes it (release) for the editor.
    void publishRow (const PitchFrame& row) noexcept;

    InputHistory history;
    FormantShifter formantShifter;
    // The Live formant stage runs this many samples ahead at most: its input
    // made finite, and its output.
    static constexpr int stretchLength = 256;
    std::vector<float> stretchInput, stretchShaped;
    PitchDetector detector;
    CorrectionGlide glide;
    LiveShifter liveShifter;
    StudioShifter studioShifter;
};

} // namespace zelfin
