#pragma once

#include "physics/Grid.h"

#include <complex>

/** The discrete Fourier transform of the 128-point simulation grid on split real and imaginary
    arrays, without allocation or locks: the audio thread's own transform.

    Radix 2, in place: decimation in frequency forward, in time backward. The stages down to
    blocks of 8 run two at a time on contiguous elements; the last three run on the blocks of 8
    turned into the lanes of a register, so that no stage shuffles within one. The spectrum is in
    bit-reversed order, which the split-step solver never needs to undo: forward takes natural
    order and leaves index k at bitReversed (k); backward takes that order and returns natural
    order. Neither scales: forward computes sum_j x_j exp (-2 pi i jk / 128), backward the same
    with +, so the pair multiplies by 128. Each reads `in`, leaves its result in `out` and uses
    `in` as scratch.
*/
class GridTransform
{
public:

    static void forward (float* inReal, float* inImag, float* outReal, float* outImag) noexcept;
    static void backward (float* inReal, float* inImag, float* outReal, float* outImag) noexcept;

    /** The same two transforms with the orders swapped: backward from natural order to
        bit-reversed, forward from bit-reversed to natural. A wave held in momentum space steps
        with these and is never reordered.
    */
    static void backwardToBitReversed (float* inReal, float* inImag, float* outReal, float* outImag) noexcept;
    static void forwardFromBitReversed (float* inReal, float* inImag, float* outReal, float* outImag) noexcept;

    /** The unitary transform (scaled by 1 / sqrt (128)) of 128 interleaved values, natural order
        in and out; forward uses exp (-2 pi i jk / 128).
    */
    static void unitary (std::complex<float>* data, bool forward) noexcept;

    /** Index `index` (taken modulo Grid::size) with its Grid::indexBits bits reversed. Worked
        out, not looked up, so that tables built before main may use it.
    */
    static constexpr int bitReversed (int index) noexcept
    {
        auto reversed = 0;
        for (int bit = 0; bit < Grid::indexBits; ++bit)
            reversed |= ((index >> bit) & 1) << (Grid::indexBits - 1 - bit);
        return reversed;
    }
};
