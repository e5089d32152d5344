#pragma once

#include "physics/Grid.h"

#include <complex>

/** The discrete Fourier transform of the 128-point simulation grid on split real and imaginary
    arrays, without allocation or locks: the audio thread's own transform.

    Radix 2, in place: decimation in frequency forward, in time backward. The stages down to
    blocks of 8 run two at a time on contiguous elements; the last three run on the blocks of 8
    turned into the lanes of a register, so that no stage shuffles within one. The spectrum is
    left in the order those lanes leave it, the transform order: index k at slotOf (k). Nothing
    on the audio thread needs the spectrum in natural order (phases and gains are kept in the
    transform order), so it is never turned back. Forward takes natural order and leaves the
    transform order; backward takes that order and returns natural order. Neither scales: forward
    computes sum_j x_j exp (-2 pi i jk / 128), backward the same with +, so the pair multiplies
    by 128. Each works in place on (real, imag), using the scratch arrays, whose contents are lost.
*/
class GridTransform
{
public:

    static void forward (float* real, float* imag, float* scratchReal, float* scratchImag) noexcept;
    static void backward (float* real, float* imag, float* scratchReal, float* scratchImag) noexcept;

    /** The same two transforms with the orders swapped: backward from natural order to the
        transform order, forward from the transform order to natural. A wave held in momentum
        space steps with these and is never reordered.
    */
    static void backwardToTransformOrder (float* real, float* imag, float* scratchReal, float* scratchImag) noexcept;
    static void forwardFromTransformOrder (float* real, float* imag, float* scratchReal, float* scratchImag) noexcept;

    /** The unitary transform (scaled by 1 / sqrt (128)) of 128 interleaved values, natural order
        in and out; forward uses exp (-2 pi i jk / 128).
    */
    static void unitary (std::complex<float>* data, bool forward) noexcept;

    /** Where index `index` (taken modulo Grid::size) of natural order sits in the transform
        order: its bits reversed give its place p among the blocks of 8 (block p / 8, element
        p % 8), and the blocks lie turned, element e of block b at e * 16 + b. Worked out, not
        looked up, so that tables built before main may use it.
    */
    static constexpr int slotOf (int index) noexcept
    {
        auto reversed = 0;
        for (int bit = 0; bit < Grid::indexBits; ++bit)
            reversed |= ((index >> bit) & 1) << (Grid::indexBits - 1 - bit);
        return (reversed % 8) * (Grid::size / 8) + reversed / 8;
    }
};
