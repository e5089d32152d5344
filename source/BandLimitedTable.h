#pragma once

#include <array>

/** A voice's converted wave band-limited for playback at one pitch: harmonics 1 ... H of the
    128 samples, where H is the highest harmonic below Nyquist at the note's pitch (at most 63,
    the highest a 128-point grid holds on both sides of its Nyquist). The DC and everything
    above H are dropped.

    The table holds the band-limited wave four times oversampled (512 points a cycle) and is read
    with six-point Lagrange interpolation: for any H the interpolation's images stay some 100 dB
    below the wave. Building costs one forward and two inverse 128-point transforms. Audio thread;
    nothing here allocates.
*/
class BandLimitedTable
{
public:
    static constexpr int gridSize = 128;
    static constexpr int oversampling = 4;
    static constexpr int length = gridSize * oversampling;
    static constexpr int highestHarmonic = gridSize / 2 - 1;

    /** The largest H (0 ... 63) with H * frequency < sampleRate / 2; 0 where the frequency is
        not a positive number.
    */
    static int harmonicsBelowNyquist (double frequency, double sampleRate) noexcept;

    /** Takes the spectrum of 128 converted samples, from which the next builds start. */
    void analyse (const float* samples) noexcept;

    /** Builds the table from the last analysed spectrum with harmonics 1 ... harmonics. */
    void build (int harmonics) noexcept;

    /** The harmonics of the last build. */
    int harmonics() const noexcept { return builtHarmonics; }

    /** The band-limited wave at `position` grid points (0 <= position < 128). */
    float read (float position) const noexcept
    {
        const auto scaled = position * (float) oversampling;
        const auto index = (int) scaled;
        const auto f = scaled - (float) index;
        const auto* x = padded.data() + index;    // x[2] is table entry `index`

        const auto a = (f + 2.0f) * (f + 1.0f);
        const auto b = f * (f - 1.0f);
        const auto c = (f - 2.0f) * (f - 3.0f);

        return (x[0] * (-(f + 1.0f) * b * c) + x[5] * (a * b * (f - 2.0f))) * (1.0f / 120.0f)
             + (x[1] * ((f + 2.0f) * b * c) + x[4] * (-a * b * (f - 3.0f))) * (1.0f / 24.0f)
             + (x[2] * (-a * (f - 1.0f) * c) + x[3] * (a * f * c)) * (1.0f / 12.0f);
    }

private:
    // The spectrum as GridTransform leaves it: bit-reversed order, unscaled.
    alignas (64) std::array<float, gridSize> spectrumReal {};
    alignas (64) std::array<float, gridSize> spectrumImag {};

    // The table with two entries of wrap before it and three after: padded[i + 2] is entry i.
    std::array<float, length + 5> padded {};
    int builtHarmonics = -1;
};
