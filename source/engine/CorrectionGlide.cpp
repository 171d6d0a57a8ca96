#include "CorrectionGlide.h"

#include <algorithm>
#include <cmath>

namespace zelfin
{

namespace
{
    constexpr double referenceNote = 69.0;
    constexpr int semitonesPerOctave = 12;
    constexpr uint16_t pitchClassBits = 0x0FFF;

    // Candidates reach an octave either side of the sung note (the upper end one
    // further, so a note just below the next C still sees it).
    constexpr int searchBelow = 12, searchAbove = 13;

    // A new note must be this much nearer than the held one before the target
    // moves, so a voice hovering between two notes does not flip between them.
    constexpr double hysteresisSemitones = 0.12;

    // Humanize lets a held note drift: after 120 ms on the target the retune time
    // lengthens over a further 350 ms, by up to twice itself plus 300 ms.
    constexpr double humanizeDelaySeconds = 0.12, humanizeRampSeconds = 0.35;
    constexpr double humanizeExtraSeconds = 0.3;

    // Time constants this short apply the correction at once.
    constexpr double instantGlideSeconds = 0.0001;

    constexpr double secondsPerMs = 0.001;

    int pitchClass (int note) noexcept { return ((note % semitonesPerOctave) + semitonesPerOctave) % semitonesPerOctave; }

    bool allows (uint16_t mask, int note) noexcept { return ((mask >> pitchClass (note)) & 1) != 0; }

    float rowValue (double v) noexcept { return std::isfinite (v) ? static_cast<float> (v) : -1.0f; }
}

int CorrectionGlide::chooseTargetNote (double detectedNote) const noexcept
{
    if (settings.midiMode == 2 && lastHeldNote >= 0)
        return lastHeldNote;

    uint16_t mask = settings.noteMask;
    if (settings.midiMode == 1 && (heldPitchClassMask & pitchClassBits) != 0)
        mask = heldPitchClassMask;

    if ((mask & pitchClassBits) == 0 || ! std::isfinite (detectedNote))
        return -1;

    const int base = static_cast<int> (std::floor (detectedNote));
    int target = -1;
    double bestDistance = 0.0;
    for (int n = base - searchBelow; n <= base + searchAbove; ++n)
    {
        const double distance = std::abs (detectedNote - n);
        if (allows (mask, n) && (target < 0 || distance < bestDistance))
        {
            target = n;
            bestDistance = distance;
        }
    }

    if (target >= 0 && currentTarget >= 0 && target != currentTarget && allows (mask, currentTarget)
        && bestDistance + hysteresisSemitones > std::abs (detectedNote - currentTarget))
        return currentTarget;

    return target;
}

void CorrectionGlide::prepare (double sampleRateHz, double hopSecondsToUse) noexcept
{
    sampleRate = sampleRateHz;
    hopSeconds = hopSecondsToUse;
    reset();
}

void CorrectionGlide::reset() noexcept
{
    smoothedCorrection = 0.0;
    pitchRatio = 1.0;
    currentTarget = -1;
    timeOnTarget = 0.0;
}

// The second half of a hop: the note to aim for, the retune glide towards it,
// the playback ratio the shifters apply until the next hop, and the history row.
PitchFrame CorrectionGlide::update (bool voiced, double period, bool firstVoicedFrame) noexcept
{
    const double transpose = settings.transpose;
    PitchFrame row { -1.0f, -1.0f, -1.0f };

    if (voiced)
    {
        const double detectedNote = referenceNote + semitonesPerOctave * std::log2 (sampleRate / period / settings.referenceHz);
        const int target = chooseTargetNote (detectedNote);

        if (target == currentTarget)
        {
            timeOnTarget += hopSeconds;
        }
        else
        {
            currentTarget = target;
            timeOnTarget = 0.0;
        }

        const double goal = target >= 0 ? target - detectedNote : 0.0;

        double tau = settings.retuneMs * secondsPerMs;
        if (settings.humanize > 0.0)
        {
            const double ramp = std::clamp ((timeOnTarget - humanizeDelaySeconds) / humanizeRampSeconds, 0.0, 1.0);
            tau += settings.humanize * ramp * (2.0 * tau + humanizeExtraSeconds);
        }

        if (! firstVoicedFrame && tau > instantGlideSeconds)
            smoothedCorrection += (1.0 - std::exp (-hopSeconds / tau)) * (goal - smoothedCorrection);
        else
            smoothedCorrection = goal;

        const double shift = std::clamp (smoothedCorrection + transpose, -maxShiftSemitones, maxShiftSemitones);
        pitchRatio = std::exp2 (shift / semitonesPerOctave);

        row = { rowValue (detectedNote), rowValue (detectedNote + shift),
                target >= 0 ? rowValue (target + transpose) : -1.0f };
    }
    else
    {
        // Unvoiced sound is still transposed, never corrected.
        pitchRatio = std::exp2 (std::clamp (transpose, -maxShiftSemitones, maxShiftSemitones) / semitonesPerOctave);
        timeOnTarget = 0.0;
    }

    return row;
}

void CorrectionGlide::closeHop() noexcept
{
    if (! std::isfinite (pitchRatio))
        pitchRatio = 1.0;
    if (! std::isfinite (smoothedCorrection))
        smoothedCorrection = 0.0;
}

} // namespace zelfin
