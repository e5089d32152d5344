#pragma once

#include "physics/StepPhases.h"

#include <complex>

/** The split-step Fourier method on the 128-point periodic grid: one step exp (+i dt K) exp (+i dt V)
    of a wave held in position or momentum space, with the unitary transform's scale, and the
    norm it keeps. No allocation, no locks: the audio thread's solver.
*/
struct SplitStep
{
    /** Advances `wave` (128 interleaved values) by one step with `phases`. The wave stays in the
        space it is in. With `rescale`, it is scaled back to `normToKeep` (the sum of |psi|^2);
        a negative normToKeep is first set from the wave.
    */
    static void advance (std::complex<float>* wave, const StepPhases& phases, bool inMomentumSpace, float& normToKeep, bool rescale) noexcept;

    /** The sum of |psi|^2 over the 128 values, summed the same way on every processor. */
    static float sumOfSquares (const std::complex<float>* wave) noexcept;
};
