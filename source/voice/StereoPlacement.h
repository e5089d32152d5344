#pragma once

#include "voice/ReadHead.h"

#include <cstddef>

/** A voice's stereo placement by read position: the left channel's gain is the gain at the
    position, the right channel's the gain at the mirrored position. The gains come from the
    snapshot (Grid::size of them), or, while stereoize glides, from the shape they are built
    from, so that a glide lands on exactly the snapshot's gains.
*/
struct StereoPlacement
{
    const float* gains = nullptr;   // Grid::size channel gains by read position
    const float* shape = nullptr;   // gain n is 1 + (-stereoize / 2) * shape[n]

    /** A gain at stereoize `amount` (0 ... 1) where the shape is `shape`: the one formula the
        snapshot's gains, a voice's modulated gains and a glide's all use, so that they agree to
        the bit.
    */
    static float gainFor (float amount, float shape) noexcept { return 1.0f + (-0.5f * amount) * shape; }

    /** The left and right gains of a sample read at `at` grid points. */
    void fixed (float at, float& left, float& right) const noexcept
    {
        left = gains[(int) at];
        right = gains[(size_t) ReadHead::mirrored (at)];
    }

    /** The same for stereoize `amount` (0 ... 1) in place of the one the gains were built for. */
    void gliding (float at, float amount, float& left, float& right) const noexcept
    {
        left = gainFor (amount, shape[(int) at]);
        right = gainFor (amount, shape[(size_t) ReadHead::mirrored (at)]);
    }
};
