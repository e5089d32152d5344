/*
 * Turns runs of read positions and envelope levels into filter input and channel gains, four
 * samples at a time with a scalar loop for the remainder. Both kernels work in place: gainLeft
 * arrives holding positions, and in the fade gainRight holds weights, so each step copies these
 * out before the gains overwrite them. The scalar loops use the same spline and the same order of
 * operations as the vector ones, so a sample's result doesn't hinge on which loop handles it.
 */
#include "voice/BandLimitedRuns.h"

#include "voice/BandLimitedTable.h"
#include "voice/ReadHead.h"
#include "common/Vectorised.h"

#include <cstring>

namespace
{
using Four = Quad;
using FourIndices = int __attribute__ ((vector_size (16)));

/** BandLimitedTable::read for four positions at once, lane by lane the same operations. A
    read's four taps lie side by side, so each is one load; the four loads are then turned so
    that each tap of the four reads fills one register.
*/
VORNELO_ALWAYS_INLINE Four readFour (const float* __restrict entries, Four position) noexcept
{
    // Positions are never negative, so truncation rounds down: position 10.3 scales to 41.2,
    // giving index 41 and t = 0.2.
    const Four scaled = position * (float) BandLimitedTable::oversampling;
    const auto index = __builtin_convertvector (scaled, FourIndices);
    const Four t = scaled - __builtin_convertvector (index, Four);

    Four x0, x1, x2, x3;
    // The entries begin with one of wrap, so loading from index itself gives the taps index - 1 to
    // index + 2 of the table. At the top, position 127.9 gives index 511 and the load ends at
    // entry 514, the last of the padding.
    std::memcpy (&x0, entries + index[0], sizeof (Four));
    std::memcpy (&x1, entries + index[1], sizeof (Four));
    std::memcpy (&x2, entries + index[2], sizeof (Four));
    std::memcpy (&x3, entries + index[3], sizeof (Four));
    transposeQuads (x0, x1, x2, x3);

    return BandLimitedTable::spline (x0, x1, x2, x3, t);
}

/** The channel gains of four samples, from their positions. */
VORNELO_ALWAYS_INLINE void placeFour (const float* __restrict gains, Four at, float* __restrict gainLeft, float* __restrict gainRight) noexcept
{
    // `at` is a copy, so gainLeft may be the very buffer the positions came from.
    for (int k = 0; k < 4; ++k)
    {
        gainLeft[k] = gains[(int) at[k]];
        gainRight[k] = gains[ReadHead::mirrored (at[k])];
    }
}

VORNELO_ALWAYS_INLINE Four loadFour (const float* from) noexcept
{
    Four v;
    std::memcpy (&v, from, sizeof (Four));
    return v;
}

VORNELO_ALWAYS_INLINE void storeFour (float* to, Four v) noexcept
{
    std::memcpy (to, &v, sizeof (Four));
}

VORNELO_VECTORISED
void readKernel (const float* __restrict table, const float* __restrict gains, float gain,
                 float* __restrict input, float* __restrict gainLeft, float* __restrict gainRight, int count) noexcept
{
    auto n = 0;

    // A count of 10 takes samples 0 to 7 here and leaves 8 and 9 to the loop below.
    for (; n + 4 <= count; n += 4)
    {
        const auto at = loadFour (gainLeft + n);
        const auto sample = readFour (table, at);
        placeFour (gains, at, gainLeft + n, gainRight + n);
        storeFour (input + n, loadFour (input + n) * gain * sample);
    }

    for (; n < count; ++n)
    {
        const auto at = gainLeft[n];
        const auto sample = BandLimitedTable::read (table, at);
        gainLeft[n] = gains[(int) at];
        gainRight[n] = gains[ReadHead::mirrored (at)];
        input[n] = input[n] * gain * sample;
    }
}

VORNELO_VECTORISED
void fadeKernel (const float* __restrict older, const float* __restrict newer, const float* __restrict gains, float gain,
                 float* __restrict input, float* __restrict gainLeft, float* __restrict gainRight, int count) noexcept
{
    auto n = 0;

    for (; n + 4 <= count; n += 4)
    {
        const auto at = loadFour (gainLeft + n);
        // Must be loaded before placeFour, which writes the right gains over the weights.
        const auto weight = loadFour (gainRight + n);
        const auto from = readFour (older, at);
        const auto to = readFour (newer, at);
        placeFour (gains, at, gainLeft + n, gainRight + n);
        // Weight 0 gives the older table's value; with from 0.2, to 0.6 and weight 0.25 the value
        // is 0.3.
        storeFour (input + n, loadFour (input + n) * gain * (from + weight * (to - from)));
    }

    for (; n < count; ++n)
    {
        const auto at = gainLeft[n];
        const auto weight = gainRight[n];
        const auto from = BandLimitedTable::read (older, at);
        const auto to = BandLimitedTable::read (newer, at);
        gainLeft[n] = gains[(int) at];
        gainRight[n] = gains[ReadHead::mirrored (at)];
        input[n] = input[n] * gain * (from + weight * (to - from));
    }
}
} // namespace

// `table` is what BandLimitedTable::entries() returns, wrap entry included. The three buffers must
// not overlap, as the kernel takes them as __restrict.
void BandLimitedRuns::read (const float* table, const float* gains, float gain, float* input, float* gainLeft, float* gainRight, int count) noexcept
{
    readKernel (table, gains, gain, input, gainLeft, gainRight, count);
}

void BandLimitedRuns::fade (const float* older, const float* newer, const float* gains, float gain, float* input, float* gainLeft, float* gainRight, int count) noexcept
{
    fadeKernel (older, newer, gains, gain, input, gainLeft, gainRight, count);
}
