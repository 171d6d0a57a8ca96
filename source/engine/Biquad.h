#pragma once

namespace zelfin
{

// One second-order section, RBJ cookbook design, transposed direct form II.
// Coefficients are normalised by a0; a1 and a2 are subtracted.
struct Biquad
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double z1 = 0.0, z2 = 0.0;

    // Redesigning keeps z1 and z2, so a filter can be retuned without a click.
    void setLowPass (double sampleRate, double frequency, double q) noexcept;
    void setHighPass (double sampleRate, double frequency, double q) noexcept;

    double process (double x) noexcept
    {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }

    void clearState() noexcept { z1 = z2 = 0.0; }
};

} // namespace zelfin
