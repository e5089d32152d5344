#pragma once

#include "common/Vectorised.h"

#include <array>
#include <cmath>

/** A voice's resonant low-pass: a state-variable filter in the trapezoidal (topology-preserving)
    form, in double precision. Its response is the bilinear, prewarped two-pole low-pass of
    juce::IIRCoefficients::makeLowPass, so it sounds as that biquad does; unlike a biquad in
    single precision it stays stable near DC at any rate, and while its cutoff moves.
*/
struct LowPassFilter
{
    double rate = 0.0, cutoff = 0.0, q = 0.0;     // Hz, Hz, resonance
    double a1 = 0.0, a2 = 0.0, a3 = 0.0;
    double s1 = 0.0, s2 = 0.0;                    // the two integrators' states

    void tune (double sampleRate, double cutoffFrequency, double resonance) noexcept
    {
        rate = sampleRate;
        cutoff = cutoffFrequency;
        q = resonance;
        const auto g = std::tan (3.141592653589793 * cutoff / rate);
        a1 = 1.0 / (1.0 + g * (g + 1.0 / q));
        a2 = g * a1;
        a3 = g * a2;
    }

    double process (double x) noexcept { return step (a1, a2, a3, s1, s2, x); }

    /** One sample of the filter with coefficients a1 ... a3 and states s1, s2, returning its
        output: for a double, or for a vector of doubles lane by lane (several filters side by
        side), with the same operations either way.
    */
    template <typename Value>
    VORNELO_ALWAYS_INLINE static Value step (Value a1, Value a2, Value a3, Value& s1, Value& s2, Value x) noexcept
    {
        const Value v3 = x - s2;
        const Value v1 = a1 * s1 + a2 * v3;
        const Value v2 = s2 + a2 * s1 + a3 * v3;
        s1 = 2.0 * v1 - s1;
        s2 = 2.0 * v2 - s2;
        return v2;
    }

    /** The same response as biquad coefficients (b0, b1, b2, a1, a2 for a0 = 1), in double. */
    std::array<double, 5> biquad() const noexcept
    {
        const auto n = 1.0 / std::tan (3.141592653589793 * cutoff / rate);
        const auto nSquared = n * n;
        const auto c1 = 1.0 / (1.0 + 1.0 / q * n + nSquared);
        return { c1, c1 * 2.0, c1, c1 * 2.0 * (1.0 - nSquared), c1 * (1.0 - 1.0 / q * n + nSquared) };
    }
};
