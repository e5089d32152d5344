#pragma once

#include "physics/Grid.h"

#include <array>
#include <atomic>
#include <complex>
#include <cstdint>
#include <memory>
#include <vector>

/** One simulation step, decomposed: U = Q diag (exp (i theta)) Q^H.

    For a fixed potential and step length the split step (see SimulatedWave::doTimestep)
    is one fixed unitary 128 x 128 matrix U. A voice that holds its wave as coefficients
    c = Q^H psi advances k steps by multiplying each c_j by exp (i k theta_j), whatever k is, and
    reads grid point i as row i of Q times c (row i of F Q in momentum space, F the unitary
    transform). That makes the cost of a sample independent of the simulation speed.

    Built off the audio thread (it allocates and takes some milliseconds); immutable after that,
    apart from the cache of rotation tables, which only the audio thread that owns the operator
    touches.
*/
class SpectralOperator
{
public:
    /** What an operator is built from: the snapshot's potential and step length. */
    struct Key
    {
        std::array<float, Grid::size> potential {};
        float timestep = 0.0f;             // simulated seconds per step

        bool operator== (const Key& other) const noexcept;
        bool operator!= (const Key& other) const noexcept { return ! operator== (other); }
    };

    /** Decomposes the step for `key`. The phase angles are exactly the single-precision angles
        of the stepping solver; everything after them is computed in double precision.
    */
    explicit SpectralOperator (const Key& key);

    /** Q itself, in double precision, with the serial of the operator it belongs to: what the
        builder keeps of the operator it handed over last, to compute the next one's transfer from.
    */
    struct Basis
    {
        uint64_t serial = 0;
        std::vector<double> real, imag;           // row-major, Q[i][j] at i * 128 + j
    };

    /** Copies Q into `basis` (allocates the first time; not for the audio thread). */
    void copyBasis (Basis& basis) const;

    /** Computes the matrix that carries coefficients from `older`'s eigenbasis into this one's,
        T = Q^H Q_older, so that a voice moves to this operator with one matrix-vector product.
        Only before the operator is shared with the audio thread.
    */
    void takeTransferFrom (const Basis& older);

    /** True when carryFrom (older) takes one product with the precomputed transfer; otherwise it
        goes through the wave (two products).
    */
    bool hasTransferFrom (const SpectralOperator& older) const noexcept { return transferFrom != 0 && transferFrom == older.serial; }

    /** The serial of the operator the transfer carries from; 0 for none. */
    uint64_t transferSource() const noexcept { return transferFrom; }

    /** The coefficients in this operator's eigenbasis of the wave whose coefficients under `older`
        are (real[k], imag[k]) for eigenvectors index[k], k < count: c' = Q^H Q_older c, in double
        precision. Audio thread; no allocation.
    */
    void carryFrom (const SpectralOperator& older, const uint8_t* index, const double* real, const double* imag, int count,
                    double* newReal, double* newImag) const noexcept;

    /** The step matrix in position space, U[i][j] at i * 128 + j, in double precision: the
        reference the decomposition is checked against.
    */
    static std::vector<std::complex<double>> stepMatrix (const Key& key);

    /** Coefficients of a position-space wave: c = Q^H psi. */
    void toCoefficients (const std::complex<float>* wave, double* real, double* imag) const noexcept;

    /** The position-space wave of coefficients: psi = Q c. */
    void toWave (const double* real, const double* imag, std::complex<float>* wave) const noexcept;
    void toWave (const double* real, const double* imag, std::complex<double>* wave) const noexcept;

    /** The wave of single-precision coefficients, read through the float rows of position or
        momentum space.
    */
    void toWave (const float* real, const float* imag, bool momentumSpace, std::complex<float>* wave) const noexcept;

    /** exp (i steps theta_j) for every j, in single and double precision, the angle steps * theta_j
        reduced in double. Cached for the few step counts a voice meets; audio thread only.
    */
    struct Rotation
    {
        uint64_t steps = 0;
        alignas (64) std::array<float, Grid::size> real {};
        alignas (64) std::array<float, Grid::size> imag {};
        std::array<double, Grid::size> exactReal {};
        std::array<double, Grid::size> exactImag {};
        uint64_t lastUse = 0;
    };

    const Rotation& rotation (uint64_t steps) const noexcept;

    /** Row `point` of Q (position space) or of F Q (momentum space), real and imaginary parts. */
    const float* rowReal (bool momentumSpace, int point) const noexcept { return (momentumSpace ? momentumRowsReal : positionRowsReal).data() + point * Grid::size; }
    const float* rowImag (bool momentumSpace, int point) const noexcept { return (momentumSpace ? momentumRowsImag : positionRowsImag).data() + point * Grid::size; }

    /** Column `k` of F Q: eigenvector k in momentum space, real and imaginary parts. */
    const float* momentumColumnReal (int k) const noexcept { return momentumColumnsReal.data() + k * Grid::size; }
    const float* momentumColumnImag (int k) const noexcept { return momentumColumnsImag.data() + k * Grid::size; }

    /** Q = D R, with R real and D = diag (pointTurn) of unit phases, one a grid point: column `k`
        of R, and D's diagonal, real and imaginary parts. Eigenvector k at point p is
        pointTurn[p] * realColumn (k)[p].
    */
    const float* realColumn (int k) const noexcept { return realColumns.data() + k * Grid::size; }
    const float* pointTurnsReal() const noexcept { return pointTurnReal.data(); }
    const float* pointTurnsImag() const noexcept { return pointTurnImag.data(); }

    /** The rows of Q (or F Q) restricted to a set of eigenvectors, packed: row p holds the set's
        real parts from p * 2 * Grid::size on, then its imaginary parts. Voices whose waves have the same
        set (those that play the same sound) share one: it is packed once and stays in cache.
    */
    struct PackedRows
    {
        std::array<uint8_t, Grid::size> index {};
        int count = 0;
        bool momentumSpace = false;
        std::vector<float> rows;
        int users = 0;
        uint64_t lastUse = 0;
    };

    /** Audio thread: the packed rows for the first `count` entries of `index`, shared with every
        other voice that asks for the same, or nullptr when every slot is held by other sets.
        Give it back with releaseRows.
    */
    const PackedRows* acquireRows (const uint8_t* index, int count, bool momentumSpace) const noexcept;
    void releaseRows (const PackedRows* rows) const noexcept;

    const Key key;
    std::array<double, Grid::size> theta {};          // eigenphases, radians in (-pi, pi]

    /** Tells operators apart for their whole life, unlike their addresses: never 0. */
    const uint64_t serial;

private:
    static std::atomic<uint64_t> serials;

    std::vector<double> basisReal, basisImag;    // Q, row-major
    std::vector<double> transferReal, transferImag; // T = Q^H Q_older by column, T[i][j] at j * 128 + i, when taken
    uint64_t transferFrom = 0;                   // the serial of that older operator; 0: none
    std::vector<float> positionRowsReal, positionRowsImag, momentumRowsReal, momentumRowsImag;
    std::vector<float> realColumns, momentumColumnsReal, momentumColumnsImag;
    std::array<float, Grid::size> pointTurnReal {}, pointTurnImag {};

    mutable std::array<Rotation, 8> rotations;
    mutable uint64_t rotationUses = 0;

    mutable std::array<PackedRows, 4> packedRows;
    mutable uint64_t packedRowUses = 0;
};
