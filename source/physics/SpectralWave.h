#pragma once

#include "physics/SpectralOperator.h"

#include <array>
#include <complex>
#include <cstdint>
#include <vector>

/** A voice's wave in spectral form: its coefficients in the eigenbasis of a SpectralOperator.

    A coefficient only ever turns (k steps multiply c_j by exp (i k theta_j)), so one that is
    negligible when the wave enters this form stays negligible: only the coefficients that carry
    weight are kept, packed at the front, with the operator's rows packed to match as they are
    first read. A smooth wave needs a fraction of the 128, which makes a sample that much cheaper.

    The coefficients are kept twice: exactly (double precision, as of the last refresh) and in
    single precision as of now, turned sample by sample. Every refreshInterval samples the single
    ones start again from the exact ones, so rounding never accumulates. Audio thread only;
    nothing here allocates after construction.
*/
class SpectralWave
{
public:
    /** Samples between two refreshes of the single-precision coefficients from the exact ones. */
    static constexpr int refreshInterval = 64;

    /** A coefficient is kept when its share of the norm is above this: what is dropped stays
        below 1e-6 of the wave (relative RMS).
    */
    static constexpr double negligibleShare = 1.0e-14;

    SpectralWave();

    /** Takes `wave` (position space) into the eigenbasis of `op`, turned on by `steps` steps; the
        rows are read in momentum space if `momentumSpace`.
    */
    void enter (const SpectralOperator& op, const std::complex<float>* wave, uint64_t steps, bool momentumSpace) noexcept;

    /** Moves the wave into the eigenbasis of `newOperator`: the coefficients now (every step taken
        so far applied exactly) become c' = Q'^H Q c, the same wave to rounding, read through the
        new operator's rows in the same space from now on. One product with the operator's
        precomputed transfer where it has one from the current operator, else two through the wave.
    */
    void carryInto (const SpectralOperator& newOperator) noexcept;

    const SpectralOperator* getOperator() const noexcept { return op; }

    /** The wave now, in position or momentum space as entered (or as set by setMomentumSpace),
        or as it will be `laterSteps` steps on.
    */
    void toWave (std::complex<float>* wave, uint64_t laterSteps = 0) const noexcept;

    /** The wave now in position space, formed in double precision from the exact coefficients
        (every step taken so far applied exactly): the reference the single-precision readout
        approximates. Not for the audio thread's every sample: two full row products.
    */
    void toExactWave (std::complex<double>* wave) const noexcept;

    /** Reads the coefficients through the rows of the other space from now on. */
    void setMomentumSpace (bool momentumSpace) noexcept;

    /** Lets go of the operator (and the rows it shares): the wave is no longer in spectral form. */
    void leave() noexcept;

    /** For each of `samples` samples: advances by steps[i] steps (0 for none), then reads the
        wave at grid points points[i] and points[i] + 1 (wrapping) into out[4i ... 4i + 3] as
        real, imaginary, real, imaginary.
    */
    void advanceAndRead (const int* steps, const int* points, int samples, float* out) noexcept;

    /** Advances by `steps` steps at once, exactly (the way a refresh does). */
    void advance (uint64_t steps) noexcept;

    /** The whole wave at 128 grid points, as 256 interleaved real and imaginary parts: the
        operator's columns for the kept coefficients, weighted by the single-precision
        coefficients and summed.
    */
    void readWave (float* out) noexcept;

    int coefficientCount() const noexcept { return count; }
    bool sharesRows() const noexcept { return sharedRows != nullptr; }

private:
    const float* packedRow (int point) noexcept;
    void shareRows() noexcept;
    const float* packedRotation (uint64_t steps) noexcept;
    void refresh() noexcept;
    void keep (const double* re, const double* im, uint64_t steps) noexcept;

    const SpectralOperator* op = nullptr;
    bool momentum = false;

    std::array<uint8_t, Grid::size> index {};       // which eigenvector each packed coefficient belongs to
    int count = 0;                             // packed coefficients, a multiple of 8; zeros pad the end

    alignas (64) std::array<double, Grid::size> exactReal {};
    alignas (64) std::array<double, Grid::size> exactImag {};
    alignas (64) std::array<float, Grid::size> real {};
    alignas (64) std::array<float, Grid::size> imag {};
    uint64_t stepsSinceRefresh = 0;
    int samplesSinceRefresh = 0;

    // Row p of the operator, packed: real parts at p * 2 * Grid::size, then the imaginary parts; the
    // operator's shared copy where it had room, else this voice's own, packed as rows are met.
    const SpectralOperator::PackedRows* sharedRows = nullptr;
    const float* rowData = nullptr;
    std::vector<float> rows;
    std::array<uint64_t, 2> packed {};         // bit p: row p is in `rows`
    bool allRowsPacked = false;

    // exp (i steps theta) for the packed coefficients, for the two step counts met last: the
    // real parts, then the imaginary parts.
    struct PackedRotation
    {
        uint64_t steps = 0;
        bool valid = false;
        alignas (64) std::array<float, 2 * Grid::size> values {};
    };

    std::array<PackedRotation, 2> rotations;
    int newerRotation = 0;
};
