#pragma once

#include "common/Lists.h"
#include "physics/Grid.h"

#include <complex>

/** Indices of the shapes of InitialShapes::generate (the host's wave and potential type choices). */
enum WaveType
{
    Gaussian = 0,
    Sine = 1,
    Cosine = 2,
    Parabola = 3,
    Barrier = 4,
    Sawtooth = 5,
    Square = 6
};

/** The seven initial-wave and potential shapes on the simulation grid. */
class InitialShapes
{
public:
    /** The 128 samples of shape `type` (an index of the wave types the parameters offer) with the given shift
        and scale, both in -1 ... 1. Every sample is real (imaginary part 0). A type outside
        0 ... 6 gives an empty list.
    */
    static list<std::complex<float>> generate (unsigned long type, float shift, float scale);

    /** The same samples written to destination[0 ... 127], without allocating; returns false and
        writes nothing for a type outside 0 ... 6.
    */
    static bool fill (unsigned long type, float shift, float scale, float* destination) noexcept;
};
