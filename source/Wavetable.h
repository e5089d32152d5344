#pragma once

#include "Lists.h"

#include <complex>

/** The seven initial-wave and potential shapes on the simulation grid. */
class Wavetable
{
public:
    /** Grid length of every wave function, potential and stereo-gain table. */
    static constexpr size_t SIZE = 128;

    /** The 128 samples of shape `type` (an index of Parameter::WAVE_TYPES) with the given shift
        and scale, both in -1 ... 1. Every sample is real (imaginary part 0). A type outside
        0 ... 6 gives an empty list.
    */
    static list<std::complex<float>> generate (unsigned long type, float shift, float scale);

    /** The same samples written to destination[0 ... 127], without allocating; returns false and
        writes nothing for a type outside 0 ... 6.
    */
    static bool fill (unsigned long type, float shift, float scale, float* destination) noexcept;
};
