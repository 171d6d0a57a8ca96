/*
 * Designs the low-pass and high-pass coefficient sets. Both share w0, alpha and the a0-normalised
 * feedback terms, and differ only in their feedforward terms.
 */
#include "Biquad.h"

#include <cmath>

namespace zelfin
{

namespace
{
    constexpr double twoPi = 6.283185307179586;

    struct Shape { double c, alpha, a0; };

    Shape designShape (double sampleRate, double frequency, double q) noexcept
    {
        // Normalised angular frequency. For example, 1 kHz at 48 kHz gives about 0.131 radians.
        const double w0 = twoPi * frequency / sampleRate;
        const double alpha = std::sin (w0) / (2.0 * q);
        return { std::cos (w0), alpha, 1.0 + alpha };
    }

    void setFeedback (Biquad& f, const Shape& s) noexcept
    {
        // The feedback terms are the same for both shapes, so each setter calls this after its own
        // feedforward terms.
        f.a1 = -2.0 * s.c / s.a0;
        f.a2 = (1.0 - s.alpha) / s.a0;
    }
}

void Biquad::setLowPass (double sampleRate, double frequency, double q) noexcept
{
    const auto s = designShape (sampleRate, frequency, q);
    b0 = (1.0 - s.c) / 2.0 / s.a0;
    b1 = (1.0 - s.c) / s.a0;
    // Both responses are symmetric, so b2 always equals b0.
    b2 = b0;
    setFeedback (*this, s);
}

void Biquad::setHighPass (double sampleRate, double frequency, double q) noexcept
{
    const auto s = designShape (sampleRate, frequency, q);
    b0 = (1.0 + s.c) / 2.0 / s.a0;
    b1 = -(1.0 + s.c) / s.a0;
    b2 = b0;
    setFeedback (*this, s);
}

} // namespace zelfin
