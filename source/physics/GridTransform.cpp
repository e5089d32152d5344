#include "physics/GridTransform.h"

#include "common/Vectorised.h"

#include <array>
#include <cmath>

namespace
{
constexpr int N = Grid::size;
constexpr int half = N / 2;
constexpr int stages = Grid::indexBits;

/** The transform runs in place as radix-2 decimation in frequency (forward) or in time
    (backward): stage k pairs elements L and L + h, h = 64 >> k, in blocks of 2h, and element j
    of a block meets exp (-2 pi i (j << k) / 128). Row k holds those twiddles for j = 0 .. h - 1
    in a row, so that every stage reads them contiguously; `imag` has the sine, `negated` the
    sine times -1, for the transforms that take the conjugates.
*/
struct Tables
{
    alignas (64) std::array<std::array<float, half>, stages> real {};
    alignas (64) std::array<std::array<float, half>, stages> imag {};
    alignas (64) std::array<std::array<float, half>, stages> negated {};
    std::array<int, N> slot {};

    Tables()
    {
        for (int k = 0; k < stages; ++k)
        {
            for (int j = 0; j < (half >> k); ++j)
            {
                const auto angle = -6.283185307179586476925 * (double) (j << k) / (double) N;
                real[(size_t) k][(size_t) j] = (float) std::cos (angle);
                imag[(size_t) k][(size_t) j] = (float) std::sin (angle);
                negated[(size_t) k][(size_t) j] = -1.0f * imag[(size_t) k][(size_t) j];
            }
        }

        for (int i = 0; i < N; ++i)
            slot[(size_t) i] = GridTransform::slotOf (i);
    }
};

const Tables tables;

// The helpers below are always inlined (VORNELO_ALWAYS_INLINE), into each version of the kernels.

template <bool negate>
VORNELO_ALWAYS_INLINE const float* twiddleImag (int k) noexcept
{
    return negate ? tables.negated[(size_t) k].data() : tables.imag[(size_t) k].data();
}

// a, b <- a + b, (a - b) w.
VORNELO_ALWAYS_INLINE void splitPair (float& ar, float& ai, float& br, float& bi, float wr, float wi) noexcept
{
    const auto dr = ar - br, di = ai - bi;
    ar = ar + br;
    ai = ai + bi;
    br = dr * wr - di * wi;
    bi = dr * wi + di * wr;
}

// a, c <- a + c w, a - c w.
VORNELO_ALWAYS_INLINE void joinPair (float& ar, float& ai, float& cr, float& ci, float wr, float wi) noexcept
{
    const auto br = cr * wr + ci * wi;
    const auto bi = ci * wr - cr * wi;
    cr = ar - br;
    ci = ai - bi;
    ar = ar + br;
    ai = ai + bi;
}

// splitPair with w = 1.
VORNELO_ALWAYS_INLINE void splitPairByOne (float& ar, float& ai, float& br, float& bi) noexcept
{
    const auto dr = ar - br, di = ai - bi;
    ar = ar + br;
    ai = ai + bi;
    br = dr;
    bi = di;
}

// splitPair with w = -i, or with `negate` w = i.
template <bool negate>
VORNELO_ALWAYS_INLINE void splitPairByQuarter (float& ar, float& ai, float& br, float& bi) noexcept
{
    const auto dr = ar - br, di = ai - bi;
    ar = ar + br;
    ai = ai + bi;
    br = negate ? -di : di;
    bi = negate ? dr : -dr;
}

// joinPair with w = 1.
VORNELO_ALWAYS_INLINE void joinPairByOne (float& ar, float& ai, float& cr, float& ci) noexcept
{
    const auto br = cr, bi = ci;
    cr = ar - br;
    ci = ai - bi;
    ar = ar + br;
    ai = ai + bi;
}

// joinPair with w = -i, or with `negate` w = i.
template <bool negate>
VORNELO_ALWAYS_INLINE void joinPairByQuarter (float& ar, float& ai, float& cr, float& ci) noexcept
{
    const auto br = negate ? ci : -ci;
    const auto bi = negate ? -cr : cr;
    cr = ar - br;
    ci = ai - bi;
    ar = ar + br;
    ai = ai + bi;
}

/** Stages k and k + 1 of the decimation in frequency, read from x and written to y: blocks of
    4q with q = 32 >> k, each four quarters of q elements.
*/
template <bool negate>
VORNELO_ALWAYS_INLINE void splitTwoStages (int k, const float* __restrict xr, const float* __restrict xi, float* __restrict yr, float* __restrict yi) noexcept
{
    const int q = (half / 2) >> k;
    const auto* wr0 = tables.real[(size_t) k].data();
    const auto* wi0 = twiddleImag<negate> (k);
    const auto* wr1 = tables.real[(size_t) k + 1].data();
    const auto* wi1 = twiddleImag<negate> (k + 1);

    for (int base = 0; base < N; base += 4 * q)
    {
        for (int j = 0; j < q; ++j)
        {
            auto r0 = xr[base + j], i0 = xi[base + j];
            auto r1 = xr[base + j + q], i1 = xi[base + j + q];
            auto r2 = xr[base + j + 2 * q], i2 = xi[base + j + 2 * q];
            auto r3 = xr[base + j + 3 * q], i3 = xi[base + j + 3 * q];
            splitPair (r0, i0, r2, i2, wr0[j], wi0[j]);
            splitPair (r1, i1, r3, i3, wr0[j + q], wi0[j + q]);
            splitPair (r0, i0, r1, i1, wr1[j], wi1[j]);
            splitPair (r2, i2, r3, i3, wr1[j], wi1[j]);
            yr[base + j] = r0;
            yi[base + j] = i0;
            yr[base + j + q] = r1;
            yi[base + j + q] = i1;
            yr[base + j + 2 * q] = r2;
            yi[base + j + 2 * q] = i2;
            yr[base + j + 3 * q] = r3;
            yi[base + j + 3 * q] = i3;
        }
    }
}

// The same two stages undone, k + 1 first.
template <bool negate>
VORNELO_ALWAYS_INLINE void joinTwoStages (int k, const float* __restrict xr, const float* __restrict xi, float* __restrict yr, float* __restrict yi) noexcept
{
    const int q = (half / 2) >> k;
    const auto* wr0 = tables.real[(size_t) k].data();
    const auto* wi0 = twiddleImag<negate> (k);
    const auto* wr1 = tables.real[(size_t) k + 1].data();
    const auto* wi1 = twiddleImag<negate> (k + 1);

    for (int base = 0; base < N; base += 4 * q)
    {
        for (int j = 0; j < q; ++j)
        {
            auto r0 = xr[base + j], i0 = xi[base + j];
            auto r1 = xr[base + j + q], i1 = xi[base + j + q];
            auto r2 = xr[base + j + 2 * q], i2 = xi[base + j + 2 * q];
            auto r3 = xr[base + j + 3 * q], i3 = xi[base + j + 3 * q];
            joinPair (r0, i0, r1, i1, wr1[j], wi1[j]);
            joinPair (r2, i2, r3, i3, wr1[j], wi1[j]);
            joinPair (r0, i0, r2, i2, wr0[j], wi0[j]);
            joinPair (r1, i1, r3, i3, wr0[j + q], wi0[j + q]);
            yr[base + j] = r0;
            yi[base + j] = i0;
            yr[base + j + q] = r1;
            yi[base + j + q] = i1;
            yr[base + j + 2 * q] = r2;
            yi[base + j + 2 * q] = i2;
            yr[base + j + 3 * q] = r3;
            yi[base + j + 3 * q] = i3;
        }
    }
}

/** The last three stages work on blocks of eight elements; to give every lane the same work,
    the 16 x 8 array of blocks is transposed to 8 x 16 (element e of block b at e * 16 + b)
    and back. transpose<rows, columns> takes x as `rows` rows of `columns` and leaves y as
    `columns` rows of `rows`, four by four tiles at a time (transposeQuads).
*/
template <int rows, int columns>
VORNELO_ALWAYS_INLINE void transpose (const float* __restrict x, float* __restrict y) noexcept
{
    for (int r = 0; r < rows; r += 4)
    {
        for (int c = 0; c < columns; c += 4)
        {
            Quad a, b, d0, d1;
            __builtin_memcpy (&a, x + (r + 0) * columns + c, sizeof (Quad));
            __builtin_memcpy (&b, x + (r + 1) * columns + c, sizeof (Quad));
            __builtin_memcpy (&d0, x + (r + 2) * columns + c, sizeof (Quad));
            __builtin_memcpy (&d1, x + (r + 3) * columns + c, sizeof (Quad));
            transposeQuads (a, b, d0, d1);
            __builtin_memcpy (y + (c + 0) * rows + r, &a, sizeof (Quad));
            __builtin_memcpy (y + (c + 1) * rows + r, &b, sizeof (Quad));
            __builtin_memcpy (y + (c + 2) * rows + r, &d0, sizeof (Quad));
            __builtin_memcpy (y + (c + 3) * rows + r, &d1, sizeof (Quad));
        }
    }
}

VORNELO_ALWAYS_INLINE void blocksToLanes (const float* __restrict x, float* __restrict y) noexcept
{
    transpose<16, 8> (x, y);
}

VORNELO_ALWAYS_INLINE void lanesToBlocks (const float* __restrict x, float* __restrict y) noexcept
{
    transpose<8, 16> (x, y);
}

/** The last three stages of the decimation in frequency (h = 4, 2, 1) on transposed blocks:
    element e of every block is the row at e * 16.
*/
template <bool negate>
VORNELO_ALWAYS_INLINE void splitLastStages (const float* __restrict xr, const float* __restrict xi, float* __restrict yr, float* __restrict yi) noexcept
{
    const auto* wr4 = tables.real[4].data();
    const auto* wi4 = twiddleImag<negate> (4);
    const auto wr41 = wr4[1], wr43 = wr4[3];
    const auto wi41 = wi4[1], wi43 = wi4[3];

    for (int b = 0; b < 16; ++b)
    {
        auto r0 = xr[b], r1 = xr[16 + b], r2 = xr[32 + b], r3 = xr[48 + b];
        auto r4 = xr[64 + b], r5 = xr[80 + b], r6 = xr[96 + b], r7 = xr[112 + b];
        auto i0 = xi[b], i1 = xi[16 + b], i2 = xi[32 + b], i3 = xi[48 + b];
        auto i4 = xi[64 + b], i5 = xi[80 + b], i6 = xi[96 + b], i7 = xi[112 + b];

        splitPairByOne (r0, i0, r4, i4);
        splitPair (r1, i1, r5, i5, wr41, wi41);
        splitPairByQuarter<negate> (r2, i2, r6, i6);
        splitPair (r3, i3, r7, i7, wr43, wi43);
        splitPairByOne (r0, i0, r2, i2);
        splitPairByQuarter<negate> (r1, i1, r3, i3);
        splitPairByOne (r4, i4, r6, i6);
        splitPairByQuarter<negate> (r5, i5, r7, i7);
        splitPairByOne (r0, i0, r1, i1);
        splitPairByOne (r2, i2, r3, i3);
        splitPairByOne (r4, i4, r5, i5);
        splitPairByOne (r6, i6, r7, i7);

        yr[b] = r0; yr[16 + b] = r1; yr[32 + b] = r2; yr[48 + b] = r3;
        yr[64 + b] = r4; yr[80 + b] = r5; yr[96 + b] = r6; yr[112 + b] = r7;
        yi[b] = i0; yi[16 + b] = i1; yi[32 + b] = i2; yi[48 + b] = i3;
        yi[64 + b] = i4; yi[80 + b] = i5; yi[96 + b] = i6; yi[112 + b] = i7;
    }
}

// The same three stages undone, h = 1 first.
template <bool negate>
VORNELO_ALWAYS_INLINE void joinFirstStages (const float* __restrict xr, const float* __restrict xi, float* __restrict yr, float* __restrict yi) noexcept
{
    const auto* wr4 = tables.real[4].data();
    const auto* wi4 = twiddleImag<negate> (4);
    const auto wr41 = wr4[1], wr43 = wr4[3];
    const auto wi41 = wi4[1], wi43 = wi4[3];

    for (int b = 0; b < 16; ++b)
    {
        auto r0 = xr[b], r1 = xr[16 + b], r2 = xr[32 + b], r3 = xr[48 + b];
        auto r4 = xr[64 + b], r5 = xr[80 + b], r6 = xr[96 + b], r7 = xr[112 + b];
        auto i0 = xi[b], i1 = xi[16 + b], i2 = xi[32 + b], i3 = xi[48 + b];
        auto i4 = xi[64 + b], i5 = xi[80 + b], i6 = xi[96 + b], i7 = xi[112 + b];

        joinPairByOne (r0, i0, r1, i1);
        joinPairByOne (r2, i2, r3, i3);
        joinPairByOne (r4, i4, r5, i5);
        joinPairByOne (r6, i6, r7, i7);
        joinPairByOne (r0, i0, r2, i2);
        joinPairByQuarter<negate> (r1, i1, r3, i3);
        joinPairByOne (r4, i4, r6, i6);
        joinPairByQuarter<negate> (r5, i5, r7, i7);
        joinPairByOne (r0, i0, r4, i4);
        joinPair (r1, i1, r5, i5, wr41, wi41);
        joinPairByQuarter<negate> (r2, i2, r6, i6);
        joinPair (r3, i3, r7, i7, wr43, wi43);

        yr[b] = r0; yr[16 + b] = r1; yr[32 + b] = r2; yr[48 + b] = r3;
        yr[64 + b] = r4; yr[80 + b] = r5; yr[96 + b] = r6; yr[112 + b] = r7;
        yi[b] = i0; yi[16 + b] = i1; yi[32 + b] = i2; yi[48 + b] = i3;
        yi[64 + b] = i4; yi[80 + b] = i5; yi[96 + b] = i6; yi[112 + b] = i7;
    }
}

// Natural order in, transform order out, both in a; b is scratch.
template <bool negate>
VORNELO_ALWAYS_INLINE void naturalToTransformOrder (float* ar, float* ai, float* br, float* bi) noexcept
{
    splitTwoStages<negate> (0, ar, ai, br, bi);
    splitTwoStages<negate> (2, br, bi, ar, ai);
    blocksToLanes (ar, br);
    blocksToLanes (ai, bi);
    splitLastStages<negate> (br, bi, ar, ai);
}

// Transform order in, natural order out, both in a; b is scratch.
template <bool negate>
VORNELO_ALWAYS_INLINE void transformOrderToNatural (float* ar, float* ai, float* br, float* bi) noexcept
{
    joinFirstStages<negate> (ar, ai, br, bi);
    lanesToBlocks (br, ar);
    lanesToBlocks (bi, ai);
    joinTwoStages<negate> (2, ar, ai, br, bi);
    joinTwoStages<negate> (0, br, bi, ar, ai);
}

VORNELO_VECTORISED
void forwardKernel (float* ar, float* ai, float* br, float* bi) noexcept
{
    naturalToTransformOrder<false> (ar, ai, br, bi);
}

VORNELO_VECTORISED
void backwardKernel (float* ar, float* ai, float* br, float* bi) noexcept
{
    transformOrderToNatural<false> (ar, ai, br, bi);
}

VORNELO_VECTORISED
void backwardToTransformOrderKernel (float* ar, float* ai, float* br, float* bi) noexcept
{
    naturalToTransformOrder<true> (ar, ai, br, bi);
}

VORNELO_VECTORISED
void forwardFromTransformOrderKernel (float* ar, float* ai, float* br, float* bi) noexcept
{
    transformOrderToNatural<true> (ar, ai, br, bi);
}
} // namespace

void GridTransform::forward (float* real, float* imag, float* scratchReal, float* scratchImag) noexcept
{
    forwardKernel (real, imag, scratchReal, scratchImag);
}

void GridTransform::backward (float* real, float* imag, float* scratchReal, float* scratchImag) noexcept
{
    backwardKernel (real, imag, scratchReal, scratchImag);
}

void GridTransform::backwardToTransformOrder (float* real, float* imag, float* scratchReal, float* scratchImag) noexcept
{
    backwardToTransformOrderKernel (real, imag, scratchReal, scratchImag);
}

void GridTransform::forwardFromTransformOrder (float* real, float* imag, float* scratchReal, float* scratchImag) noexcept
{
    forwardFromTransformOrderKernel (real, imag, scratchReal, scratchImag);
}

void GridTransform::unitary (std::complex<float>* data, bool isForward) noexcept
{
    alignas (64) float re[N], im[N], scratchRe[N], scratchIm[N];
    const auto scale = (float) (1.0 / std::sqrt ((double) N));
    const auto* slot = tables.slot.data();

    if (isForward)
    {
        for (int i = 0; i < N; ++i)
        {
            re[i] = data[i].real();
            im[i] = data[i].imag();
        }

        forward (re, im, scratchRe, scratchIm);

        for (int k = 0; k < N; ++k)
            data[k] = { re[slot[k]] * scale, im[slot[k]] * scale };
    }
    else
    {
        for (int k = 0; k < N; ++k)
        {
            re[slot[k]] = data[k].real();
            im[slot[k]] = data[k].imag();
        }

        backward (re, im, scratchRe, scratchIm);

        for (int i = 0; i < N; ++i)
            data[i] = { re[i] * scale, im[i] * scale };
    }
}
