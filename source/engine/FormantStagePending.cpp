// PLACEHOLDER, delete this file when the formant stage and the Studio shifter land:
// until then the formant stage passes its input through and Studio mode plays
// the input delayed by its latency, so the build links and both modes sound.
#include "CorrectionEngine.h"

namespace zelfin
{

float FormantShifter::process (float x) noexcept
{
    return x;
}

float CorrectionEngine::renderStudio() noexcept
{
    const int64_t outputPosition = writePosition - 1 - studioLatency;
    return outputPosition >= 0 ? readInterpolated (static_cast<double> (outputPosition)) : 0.0f;
}

} // namespace zelfin
