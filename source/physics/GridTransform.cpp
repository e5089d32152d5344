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
    std::array<int, N> reversed {};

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
            reversed[(size_t) i] = GridTransform::bitReversed (i);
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
    const auto wr5a = tables.real[5][0], wr5b = tables.real[5][1], wr6 = tables.real[6][0];
    const auto wi5a = twiddleImag<negate> (5)[0], wi5b = twiddleImag<negate> (5)[1], wi6 = twiddleImag<negate> (6)[0];
    const auto wr40 = wr4[0], wr41 = wr4[1], wr42 = wr4[2], wr43 = wr4[3];
    const auto wi40 = wi4[0], wi41 = wi4[1], wi42 = wi4[2], wi43 = wi4[3];

    for (int b = 0; b < 16; ++b)
    {
        auto r0 = xr[b], r1 = xr[16 + b], r2 = xr[32 + b], r3 = xr[48 + b];
        auto r4 = xr[64 + b], r5 = xr[80 + b], r6 = xr[96 + b], r7 = xr[112 + b];
        auto i0 = xi[b], i1 = xi[16 + b], i2 = xi[32 + b], i3 = xi[48 + b];
        auto i4 = xi[64 + b], i5 = xi[80 + b], i6 = xi[96 + b], i7 = xi[112 + b];

        splitPair (r0, i0, r4, i4, wr40, wi40);
        splitPair (r1, i1, r5, i5, wr41, wi41);
        splitPair (r2, i2, r6, i6, wr42, wi42);
        splitPair (r3, i3, r7, i7, wr43, wi43);
        splitPair (r0, i0, r2, i2, wr5a, wi5a);
        splitPair (r1, i1, r3, i3, wr5b, wi5b);
        splitPair (r4, i4, r6, i6, wr5a, wi5a);
        splitPair (r5, i5, r7, i7, wr5b, wi5b);
        splitPair (r0, i0, r1, i1, wr6, wi6);
        splitPair (r2, i2, r3, i3, wr6, wi6);
        splitPair (r4, i4, r5, i5, wr6, wi6);
        splitPair (r6, i6, r7, i7, wr6, wi6);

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
    const auto wr5a = tables.real[5][0], wr5b = tables.real[5][1], wr6 = tables.real[6][0];
    const auto wi5a = twiddleImag<negate> (5)[0], wi5b = twiddleImag<negate> (5)[1], wi6 = twiddleImag<negate> (6)[0];
    const auto wr40 = wr4[0], wr41 = wr4[1], wr42 = wr4[2], wr43 = wr4[3];
    const auto wi40 = wi4[0], wi41 = wi4[1], wi42 = wi4[2], wi43 = wi4[3];

    for (int b = 0; b < 16; ++b)
    {
        auto r0 = xr[b], r1 = xr[16 + b], r2 = xr[32 + b], r3 = xr[48 + b];
        auto r4 = xr[64 + b], r5 = xr[80 + b], r6 = xr[96 + b], r7 = xr[112 + b];
        auto i0 = xi[b], i1 = xi[16 + b], i2 = xi[32 + b], i3 = xi[48 + b];
        auto i4 = xi[64 + b], i5 = xi[80 + b], i6 = xi[96 + b], i7 = xi[112 + b];

        joinPair (r0, i0, r1, i1, wr6, wi6);
        joinPair (r2, i2, r3, i3, wr6, wi6);
        joinPair (r4, i4, r5, i5, wr6, wi6);
        joinPair (r6, i6, r7, i7, wr6, wi6);
        joinPair (r0, i0, r2, i2, wr5a, wi5a);
        joinPair (r1, i1, r3, i3, wr5b, wi5b);
        joinPair (r4, i4, r6, i6, wr5a, wi5a);
        joinPair (r5, i5, r7, i7, wr5b, wi5b);
        joinPair (r0, i0, r4, i4, wr40, wi40);
        joinPair (r1, i1, r5, i5, wr41, wi41);
        joinPair (r2, i2, r6, i6, wr42, wi42);
        joinPair (r3, i3, r7, i7, wr43, wi43);

        yr[b] = r0; yr[16 + b] = r1; yr[32 + b] = r2; yr[48 + b] = r3;
        yr[64 + b] = r4; yr[80 + b] = r5; yr[96 + b] = r6; yr[112 + b] = r7;
        yi[b] = i0; yi[16 + b] = i1; yi[32 + b] = i2; yi[48 + b] = i3;
        yi[64 + b] = i4; yi[80 + b] = i5; yi[96 + b] = i6; yi[112 + b] = i7;
    }
}

// Natural order in a, bit-reversed order out in b; a is left as scratch.
template <bool negate>
VORNELO_ALWAYS_INLINE void naturalToBitReversed (float* ar, float* ai, float* br, float* bi) noexcept
{
    splitTwoStages<negate> (0, ar, ai, br, bi);
    splitTwoStages<negate> (2, br, bi, ar, ai);
    blocksToLanes (ar, br);
    blocksToLanes (ai, bi);
    splitLastStages<negate> (br, bi, ar, ai);
    lanesToBlocks (ar, br);
    lanesToBlocks (ai, bi);
}

template <bool negate>
VORNELO_ALWAYS_INLINE void bitReversedToNatural (float* ar, float* ai, float* br, float* bi) noexcept
{
    blocksToLanes (ar, br);
    blocksToLanes (ai, bi);
    joinFirstStages<negate> (br, bi, ar, ai);
    lanesToBlocks (ar, br);
    lanesToBlocks (ai, bi);
    joinTwoStages<negate> (2, br, bi, ar, ai);
    joinTwoStages<negate> (0, ar, ai, br, bi);
}

VORNELO_VECTORISED
void forwardKernel (float* ar, float* ai, float* br, float* bi) noexcept
{
    naturalToBitReversed<false> (ar, ai, br, bi);
}

VORNELO_VECTORISED
void backwardKernel (float* ar, float* ai, float* br, float* bi) noexcept
{
    bitReversedToNatural<false> (ar, ai, br, bi);
}

VORNELO_VECTORISED
void backwardToBitReversedKernel (float* ar, float* ai, float* br, float* bi) noexcept
{
    naturalToBitReversed<true> (ar, ai, br, bi);
}

VORNELO_VECTORISED
void forwardFromBitReversedKernel (float* ar, float* ai, float* br, float* bi) noexcept
{
    bitReversedToNatural<true> (ar, ai, br, bi);
}
} // namespace

void GridTransform::forward (float* inReal, float* inImag, float* outReal, float* outImag) noexcept
{
    forwardKernel (inReal, inImag, outReal, outImag);
}

void GridTransform::backward (float* inReal, float* inImag, float* outReal, float* outImag) noexcept
{
    backwardKernel (inReal, inImag, outReal, outImag);
}

void GridTransform::backwardToBitReversed (float* inReal, float* inImag, float* outReal, float* outImag) noexcept
{
    backwardToBitReversedKernel (inReal, inImag, outReal, outImag);
}

void GridTransform::forwardFromBitReversed (float* inReal, float* inImag, float* outReal, float* outImag) noexcept
{
    forwardFromBitReversedKernel (inReal, inImag, outReal, outImag);
}

void GridTransform::unitary (std::complex<float>* data, bool isForward) noexcept
{
    alignas (64) float ar[N], ai[N], br[N], bi[N];
    const auto scale = (float) (1.0 / std::sqrt ((double) N));
    const auto* reversed = tables.reversed.data();

    if (isForward)
    {
        for (int i = 0; i < N; ++i)
        {
            ar[i] = data[i].real();
            ai[i] = data[i].imag();
        }

        forward (ar, ai, br, bi);

        for (int k = 0; k < N; ++k)
            data[k] = { br[reversed[k]] * scale, bi[reversed[k]] * scale };
    }
    else
    {
        for (int k = 0; k < N; ++k)
        {
            ar[reversed[k]] = data[k].real();
            ai[reversed[k]] = data[k].imag();
        }

        backward (ar, ai, br, bi);

        for (int i = 0; i < N; ++i)
            data[i] = { br[i] * scale, bi[i] * scale };
    }
}
