#pragma once

#include "CorrectionSettings.h"
#include "PitchFrame.h"

#include <cstdint>

namespace zelfin
{

// The target-and-glide stage: after every analysed detector hop it turns the
// period into a note, chooses the note to correct to (note toggles, held MIDI
// notes), glides the correction towards it with the retune time and humanize,
// adds the transposition and sets pitchRatio, the playback ratio both shifters
// apply until the next hop. Allocates nothing.
class CorrectionGlide
{
public:
    // Correction plus transposition never shifts further than two octaves.
    static constexpr double maxShiftSemitones = 24.0;

    // hopSeconds: the time between two detector hops.
    void prepare (double sampleRateHz, double hopSecondsToUse) noexcept;
    void reset() noexcept;

    // The block's controls, read at every hop of the block.
    void setControls (const CorrectionSettings& s, uint16_t heldPitchClasses, int32_t lastHeld) noexcept
    {
        settings = s;
        heldPitchClassMask = heldPitchClasses;
        lastHeldNote = lastHeld;
    }

    // One analysed hop with the detector's verdict; returns its history row.
    PitchFrame update (bool voiced, double period, bool firstVoicedFrame) noexcept;

    // Replaces a non-finite ratio or correction at the end of every due hop.
    void closeHop() noexcept;

    int chooseTargetNote (double detectedNote) const noexcept;

    double getPitchRatio() const noexcept { return pitchRatio; }

    // What the processor and the tests observe of the stage.
    const CorrectionSettings& getSettings() const noexcept { return settings; }
    uint16_t getHeldPitchClassMask() const noexcept { return heldPitchClassMask; }
    int32_t getLastHeldNote() const noexcept { return lastHeldNote; }
    double getSmoothedCorrection() const noexcept { return smoothedCorrection; }
    int32_t getCurrentTarget() const noexcept { return currentTarget; }
    double getTimeOnTarget() const noexcept { return timeOnTarget; }

private:
    CorrectionSettings settings;
    uint16_t heldPitchClassMask = 0;
    int32_t lastHeldNote = -1;
    double sampleRate = 48000.0;
    double hopSeconds = 0.0025;
    double smoothedCorrection = 0.0;
    double pitchRatio = 1.0;
    int32_t currentTarget = -1;
    double timeOnTarget = 0.0;
};

} // namespace zelfin
