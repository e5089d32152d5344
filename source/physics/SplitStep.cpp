#include "physics/SplitStep.h"

#include "physics/GridTransform.h"
#include "common/Vectorised.h"

#include <cmath>

namespace
{
VORNELO_VECTORISED
void multiplyPhases (float* __restrict re, float* __restrict im, const float* __restrict pr, const float* __restrict pi) noexcept
{
    for (int j = 0; j < Grid::size; ++j)
    {
        const auto r = re[j] * pr[j] - im[j] * pi[j];
        const auto i = re[j] * pi[j] + im[j] * pr[j];
        re[j] = r;
        im[j] = i;
    }
}

/** Sums in eight interleaved lanes, then the lanes in a fixed order: a form every instruction
    set vectorises the same way, so the result does not depend on the processor.
*/
constexpr int lanes = 8;

inline float sumLanes (const float* lane) noexcept
{
    return ((lane[0] + lane[4]) + (lane[2] + lane[6])) + ((lane[1] + lane[5]) + (lane[3] + lane[7]));
}

VORNELO_VECTORISED
float sumOfSquares (const float* __restrict re, const float* __restrict im) noexcept
{
    float lane[lanes] {};
    for (int j = 0; j < Grid::size; j += lanes)
        for (int l = 0; l < lanes; ++l)
            lane[l] += re[j + l] * re[j + l] + im[j + l] * im[j + l];
    return sumLanes (lane);
}

float sumOfSquaresOfWave (const std::complex<float>* wave) noexcept
{
    alignas (64) float re[Grid::size], im[Grid::size];
    for (int j = 0; j < Grid::size; ++j)
    {
        re[j] = wave[j].real();
        im[j] = wave[j].imag();
    }
    return sumOfSquares (re, im);
}

VORNELO_VECTORISED
void scaleWave (float* __restrict re, float* __restrict im, float scale) noexcept
{
    for (int j = 0; j < Grid::size; ++j)
    {
        re[j] *= scale;
        im[j] *= scale;
    }
}

/** Scales the wave back to the norm it must keep: the phases and transforms are unitary, and
    only their rounding (some 1e-7 a step) would change it.
*/
void keepNorm (float* re, float* im, float normToKeep) noexcept
{
    const auto sum = sumOfSquares (re, im);

    if (! (sum > 0.0f && normToKeep > 0.0f))
        return;

    const auto scale = std::sqrt (normToKeep / sum);

    if (std::isfinite (scale))
        scaleWave (re, im, scale);
}

} // namespace

/** One split step of the wave (interleaved, 128 values) in place; see doTimestep. */
void SplitStep::advance (std::complex<float>* wave, const StepPhases& phases, bool inMomentumSpace, float& normToKeep, bool rescale) noexcept
{
    alignas (64) float ar[Grid::size], ai[Grid::size], br[Grid::size], bi[Grid::size];

    if (normToKeep < 0.0f)
        normToKeep = sumOfSquaresOfWave (wave);

    // The transforms meet in their own order, with phase tables in that order; the wave in
    // either space stays in natural order. The unscaled pair and the kinetic phases' 1/128 give
    // the unitary scale in either space.
    for (int j = 0; j < Grid::size; ++j)
    {
        ar[j] = wave[j].real();
        ai[j] = wave[j].imag();
    }

    if (inMomentumSpace)
    {
        GridTransform::backwardToTransformOrder (ar, ai, br, bi);
        multiplyPhases (ar, ai, phases.slottedPotentialReal.data(), phases.slottedPotentialImag.data());
        GridTransform::forwardFromTransformOrder (ar, ai, br, bi);
        multiplyPhases (ar, ai, phases.naturalKineticReal.data(), phases.naturalKineticImag.data());
    }
    else
    {
        multiplyPhases (ar, ai, phases.potentialReal.data(), phases.potentialImag.data());
        GridTransform::forward (ar, ai, br, bi);
        multiplyPhases (ar, ai, phases.kineticReal.data(), phases.kineticImag.data());
        GridTransform::backward (ar, ai, br, bi);
    }

    if (rescale)
        keepNorm (ar, ai, normToKeep);

    for (int j = 0; j < Grid::size; ++j)
        wave[j] = { ar[j], ai[j] };
}

float SplitStep::sumOfSquares (const std::complex<float>* wave) noexcept
{
    return sumOfSquaresOfWave (wave);
}
