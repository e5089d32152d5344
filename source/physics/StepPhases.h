#pragma once

#include "physics/Grid.h"

#include <array>
#include <complex>
#include <cstddef>

/** The phase factors of one simulation step of a given length under a given potential, split
    into real and imaginary parts for the solver, each in natural order and in the transform
    order of GridTransform; the kinetic ones are scaled by 1/128, which makes the unscaled
    transform pair unitary.
*/
struct StepPhases
{
    using Potential = std::array<float, (size_t) Grid::size>;

    alignas (64) Potential potentialReal {};
    alignas (64) Potential potentialImag {};
    alignas (64) Potential kineticReal {};          // in the transform order
    alignas (64) Potential kineticImag {};
    alignas (64) Potential slottedPotentialReal {};
    alignas (64) Potential slottedPotentialImag {};
    alignas (64) Potential naturalKineticReal {};
    alignas (64) Potential naturalKineticImag {};

    bool valid = false;                 // built at least once

    void build (const Potential& potentialValues, float stepLength) noexcept;

    /** V dt, in radians, for a potential value V and a step of dt simulated seconds. */
    static float potentialAngle (float potentialValue, float stepLength) noexcept { return potentialValue * stepLength; }

    /** dt (2 pi m / n)^2, in radians, for index `index` of an n-point transform (wavenumber m)
        and a step of dt simulated seconds. Worked out in single precision: the decomposed step
        takes the same angles as the solver, whatever precision it goes on in.
    */
    static float kineticAngle (size_t n, size_t index, float stepLength) noexcept;

    /** exp (i V dt): potentialAngle's phase. */
    static std::complex<float> potentialPhase (float potentialValue, float stepLength);

    /** exp (i dt (2 pi m / n)^2): kineticAngle's phase. */
    static std::complex<float> kineticPhase (size_t n, size_t index, float stepLength);
};
