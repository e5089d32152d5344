/*
 * Checks the grid transform on one wave against a reference, in both directions and both element
 * orders. The same pair of arrays is transformed in place by successive calls, so each inverse
 * starts from the spectrum the call before it left there. The complex-valued unitary form comes
 * last, on a fresh copy for each direction.
 */
#include "physics/GridTransform.h"

#include "voice/Voice.h"

#include "support/ReferenceTransform.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using Wave = std::vector<std::complex<float>>;
constexpr int N = Grid::size;
} // namespace

TEST (GridTransform, MatchesTheReferenceTransform)
{
    Wave wave ((size_t) N);
    for (int i = 0; i < N; ++i)
        wave[(size_t) i] = { std::sin (0.37f * (float) i) + 0.1f, std::cos (1.3f * (float) (i * i % 17)) };

    const auto expected = referenceTransform (wave, true);
    float re[N], im[N];
    for (int i = 0; i < N; ++i)
    {
        re[i] = wave[(size_t) i].real();
        im[i] = wave[(size_t) i].imag();
    }

    // The spectrum comes in place, in the transform's own order.
    float scratchRe[N], scratchIm[N];
    GridTransform::forward (re, im, scratchRe, scratchIm);
    // The split-array calls leave their sums unscaled while the reference is unitary, hence this
    // factor on a single transform. A transform and its inverse together grow the wave by N, which
    // the round-trip checks divide out.
    const auto scale = 1.0f / std::sqrt ((float) N);
    for (int k = 0; k < N; ++k)
    {
        // The reference is indexed by frequency k, the arrays by slot; comparing re[k] directly
        // would pair different frequencies.
        const auto slot = GridTransform::slotOf (k);
        EXPECT_NEAR (re[slot] * scale, expected[(size_t) k].real(), 2.0e-6f) << k;
        EXPECT_NEAR (im[slot] * scale, expected[(size_t) k].imag(), 2.0e-6f) << k;
    }

    GridTransform::backward (re, im, scratchRe, scratchIm);
    for (int i = 0; i < N; ++i)
    {
        EXPECT_NEAR (re[i] / (float) N, wave[(size_t) i].real(), 1.0e-6f) << i;
        EXPECT_NEAR (im[i] / (float) N, wave[(size_t) i].imag(), 1.0e-6f) << i;
    }

    // The orders swapped: natural to the transform order backward, and back forward.
    for (int i = 0; i < N; ++i)
    {
        // The round trip left N times the wave in the arrays, so the input is loaded afresh.
        re[i] = wave[(size_t) i].real();
        im[i] = wave[(size_t) i].imag();
    }

    const auto backwardReference = referenceTransform (wave, false);
    GridTransform::backwardToTransformOrder (re, im, scratchRe, scratchIm);
    for (int k = 0; k < N; ++k)
    {
        const auto slot = GridTransform::slotOf (k);
        EXPECT_NEAR (re[slot] * scale, backwardReference[(size_t) k].real(), 2.0e-6f) << k;
        EXPECT_NEAR (im[slot] * scale, backwardReference[(size_t) k].imag(), 2.0e-6f) << k;
    }

    GridTransform::forwardFromTransformOrder (re, im, scratchRe, scratchIm);
    for (int i = 0; i < N; ++i)
    {
        EXPECT_NEAR (re[i] / (float) N, wave[(size_t) i].real(), 1.0e-6f) << i;
        EXPECT_NEAR (im[i] / (float) N, wave[(size_t) i].imag(), 1.0e-6f) << i;
    }

    for (const auto forward : { true, false })
    {
        // The transform overwrites its argument, and wave must stay intact as the reference's
        // input.
        auto unitary = wave;
        GridTransform::unitary (unitary.data(), forward);
        const auto reference = referenceTransform (wave, forward);
        for (int k = 0; k < N; ++k)
            EXPECT_LT (std::abs (unitary[(size_t) k] - reference[(size_t) k]), 2.0e-6f) << k;
    }
}
