#pragma once

/** The simulation's space: a periodic grid of 128 points with unit spacing. Every wave function,
    potential, transform and wave table in the engine has this length.
*/
namespace Grid
{
constexpr int size = 128;

/** Bits of an index into the grid: size is 2 to this power. */
constexpr int indexBits = 7;
static_assert (1 << indexBits == size, "the grid's transform needs a power of two");
}
