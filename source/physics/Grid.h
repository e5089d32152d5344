#pragma once

/** The simulation's space: a periodic grid of 128 points with unit spacing. Every wave function,
    potential, transform and wave table in the engine has this length.
*/
namespace Grid
{
constexpr int size = 128;
}
