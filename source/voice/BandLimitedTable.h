#pragma once

#include "physics/Grid.h"
#include "common/Vectorised.h"

#include <array>

/** A voice's converted wave band-limited for playback at one pitch: harmonics 1 ... H of the
    128 samples, where H is the highest harmonic below Nyquist at the note's pitch (at most 63,
    the highest a 128-point grid holds on both sides of its Nyquist). The DC and everything
    above H are dropped.

    The table holds the band-limited wave four times oversampled (512 points a cycle) as the
    coefficients of a cubic B-spline through it, and is read by evaluating that spline: four
    points a sample, and the interpolation's images stay some 95 dB below the wave for any H.
    The spline's prefilter is a gain per harmonic, applied with the spectrum. Building costs one
    forward and two inverse 128-point transforms. Audio thread; nothing here allocates.
*/
class BandLimitedTable
{
public:
    static constexpr int oversampling = 4;
    static constexpr int length = Grid::size * oversampling;
    static constexpr int highestHarmonic = Grid::size / 2 - 1;

    /** The largest H (0 ... 63) with H * frequency < sampleRate / 2; 0 where the frequency is
        not a positive number.
    */
    static int harmonicsBelowNyquist (double frequency, double sampleRate) noexcept;

    /** Whether harmonicsBelowNyquist (frequency, sampleRate) is `harmonics` (1 ... 63), from two
        products and no division: true only where it is.
    */
    static bool stillFits (int harmonics, double frequency, double sampleRate) noexcept
    {
        const auto nyquist = 0.5 * sampleRate;

        return harmonics >= 1 && harmonics <= highestHarmonic
            && frequency > 0.0 && nyquist > 0.0
            && (double) harmonics * frequency < nyquist
            && (harmonics == highestHarmonic || (double) (harmonics + 1) * frequency >= nyquist);
    }

    /** Takes the spectrum of 128 converted samples, from which the next builds start. */
    void analyse (const float* samples) noexcept;

    /** Builds the table from the last analysed spectrum with harmonics 1 ... harmonics. */
    void build (int harmonics) noexcept;

    /** The harmonics of the last build. */
    int harmonics() const noexcept { return builtHarmonics; }

    /** The band-limited wave at `position` grid points (0 <= position < 128). */
    float read (float position) const noexcept { return read (padded.data(), position); }

    /** The table as `read (const float*, float)` takes it; it moves with every build. */
    const float* entries() const noexcept { return padded.data(); }

    /** read() on the entries of a table, for a loop that keeps them in a local. */
    static float read (const float* __restrict entries, float position) noexcept
    {
        const auto scaled = position * (float) oversampling;
        const auto index = (int) scaled;
        const auto t = scaled - (float) index;

        // entries[index + 1] is the table's entry `index`. Indices rather than a pointer into
        // the table, so that a loop of reads vectorises.
        return spline (entries[index], entries[index + 1], entries[index + 2], entries[index + 3], t);
    }

    /** The cubic B-spline through entries x0 ... x3 at t (0 <= t < 1) between x1 and x2: for a
        float, or for a vector of floats lane by lane, with the same operations either way.
    */
    template <typename Value>
    VORNELO_ALWAYS_INLINE static Value spline (Value x0, Value x1, Value x2, Value x3, Value t) noexcept
    {
        const Value t2 = t * t;
        const Value t3 = t2 * t;
        const Value u = 1.0f - t;

        return (x0 * (u * u * u) + x3 * t3) * (1.0f / 6.0f)
             + x1 * ((2.0f / 3.0f) - t2 + 0.5f * t3)
             + x2 * ((1.0f / 6.0f) + 0.5f * (t + t2 - t3));
    }

private:
    // The spectrum as GridTransform leaves it: in its own order, unscaled.
    alignas (64) std::array<float, Grid::size> spectrumReal {};
    alignas (64) std::array<float, Grid::size> spectrumImag {};

    // The spline's coefficients with one entry of wrap before them and two after:
    // padded[i + 1] is entry i.
    std::array<float, length + 3> padded {};
    int builtHarmonics = -1;
};
