/*
 * Tabulates the factors SplitStep::advance multiplies into the wave, one potential and one kinetic
 * per step. build takes each angle from the static helpers, turns it into a unit phase and stores
 * it in two orders, so either space finds its table without reordering.
 */
#include "physics/StepPhases.h"

#include "physics/GridTransform.h"

#include <cmath>

void StepPhases::build (const Potential& potentialValues, float stepLength) noexcept
{
    const auto n = potentialValues.size();

    for (size_t j = 0; j < n; ++j)
    {
        const auto phase = potentialPhase (potentialValues[j], stepLength);
        const auto slot = (size_t) GridTransform::slotOf ((int) j);
        potentialReal[j] = slottedPotentialReal[slot] = phase.real();
        potentialImag[j] = slottedPotentialImag[slot] = phase.imag();
    }

    for (size_t q = 0; q < n; ++q)
    {
        // Only the kinetic factor carries 1/n, as each step applies it once; scaling the potential
        // too would shrink the wave.
        const auto phase = kineticPhase (n, q, stepLength) * (1.0f / (float) n);
        const auto slot = (size_t) GridTransform::slotOf ((int) q);
        // Unprefixed kinetic tables are in slot order, unlike the unprefixed potential ones.
        kineticReal[slot] = naturalKineticReal[q] = phase.real();
        kineticImag[slot] = naturalKineticImag[q] = phase.imag();
    }

    valid = true;
}

float StepPhases::kineticAngle (size_t n, size_t index, float stepLength) noexcept
{
    // Index q holds wavenumber q below n / 2 and q - n from there on; the angle needs only |m|.
    const auto m = (float) (index < n / 2 ? index : n - index);
    const auto unit = 6.2831855f / (float) n;
    const auto k0 = unit * unit * stepLength;
    // Largest at index n / 2: for n = 128, unit * 64 is pi, giving about 9.87 * stepLength; index
    // 127 matches index 1.
    return (k0 * m) * m;
}

std::complex<float> StepPhases::potentialPhase (float potentialValue, float stepLength)
{
    const auto theta = potentialAngle (potentialValue, stepLength);
    return { std::cos (theta), std::sin (theta) };
}

std::complex<float> StepPhases::kineticPhase (size_t n, size_t index, float stepLength)
{
    const auto theta = kineticAngle (n, index, stepLength);
    return { std::cos (theta), std::sin (theta) };
}

