#include "physics/WaveMeasures.h"

#include "physics/Grid.h"
#include "physics/GridTransform.h"
#include "common/Vectorised.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
constexpr int N = Grid::size;

/** Each grid value's coordinate, scaled to -1 ... 1: a position n as (n / 128 - 1/2) * 2, a
    wavenumber m (-64 ... 63) as m / 64; in natural order, and in the transform order that
    GridTransform leaves its output in, so that the transformed wave is measured where it lies.
*/
struct Coordinates
{
    alignas (64) std::array<double, N> position {}, slottedPosition {};
    alignas (64) std::array<double, N> momentum {}, slottedMomentum {};

    Coordinates()
    {
        for (int k = 0; k < N; ++k)
        {
            const auto slot = (size_t) GridTransform::slotOf (k);
            position[(size_t) k] = slottedPosition[slot] = ((double) k / (double) N - 0.5) * 2.0;
            momentum[(size_t) k] = slottedMomentum[slot] = (double) (k < N / 2 ? k : k - N) / (double) (N / 2);
        }
    }
};

const Coordinates coordinates;

/** The mean of `coordinate` over re^2 + im^2, 0 without norm: summed in eight interleaved lanes,
    then the lanes in a fixed order, so that every processor sums alike.
*/
VORNELO_VECTORISED
float meanOver (const float* __restrict re, const float* __restrict im, const double* __restrict coordinate) noexcept
{
    constexpr int lanes = 8;
    double weighted[lanes] {}, norm[lanes] {};

    for (int n = 0; n < N; n += lanes)
    {
        for (int l = 0; l < lanes; ++l)
        {
            const auto p = (double) (re[n + l] * re[n + l] + im[n + l] * im[n + l]);
            weighted[l] += p * coordinate[n + l];
            norm[l] += p;
        }
    }

    const auto sum = [] (const double* lane) { return ((lane[0] + lane[4]) + (lane[2] + lane[6])) + ((lane[1] + lane[5]) + (lane[3] + lane[7])); };
    const auto total = sum (norm);
    const auto mean = total > 0.0 && std::isfinite (total) ? sum (weighted) / total : 0.0;
    return (float) std::clamp (mean, -1.0, 1.0);
}
} // namespace

WaveMeasures::Measures WaveMeasures::of (const std::complex<float>* values, bool momentumSpace) noexcept
{
    alignas (64) float re[N], im[N], other[N], otherImag[N], scratchRe[N], scratchIm[N];

    for (int n = 0; n < N; ++n)
    {
        re[n] = other[n] = values[n].real();
        im[n] = otherImag[n] = values[n].imag();
    }

    // The other space, unscaled: a mean over |value|^2 does not depend on the scale.
    if (momentumSpace)
        GridTransform::backwardToTransformOrder (other, otherImag, scratchRe, scratchIm);
    else
        GridTransform::forward (other, otherImag, scratchRe, scratchIm);

    Measures measures;

    if (momentumSpace)
    {
        measures.position = meanOver (other, otherImag, coordinates.slottedPosition.data());
        measures.momentum = meanOver (re, im, coordinates.momentum.data());
    }
    else
    {
        measures.position = meanOver (re, im, coordinates.position.data());
        measures.momentum = meanOver (other, otherImag, coordinates.slottedMomentum.data());
    }

    return measures;
}
