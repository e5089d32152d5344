#include "physics/SpectralOperator.h"

#include "common/Vectorised.h"
#include "physics/StepPhases.h"

#include <Eigen/Eigenvalues>
#include <pocketfft_hdronly.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr int N = Grid::size;
constexpr double twoPi = 6.283185307179586476925;

using ComplexMatrix = Eigen::Matrix<std::complex<double>, Eigen::Dynamic, Eigen::Dynamic>;
using RealMatrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic>;

std::complex<double> unitPhase (float angle)
{
    return { std::cos ((double) angle), std::sin ((double) angle) };
}

/** Eigenvalues of the symmetric step's real part closer than this are treated as one cluster,
    and separated by its imaginary part.
*/
constexpr double clusterTolerance = 1.0e-8;

VORNELO_VECTORISED
void accumulateConjugateRow (double* __restrict cr, double* __restrict ci, const double* __restrict qr, const double* __restrict qi, double pr, double pi) noexcept
{
    for (int j = 0; j < N; ++j)
    {
        cr[j] += qr[j] * pr + qi[j] * pi;
        ci[j] += qr[j] * pi - qi[j] * pr;
    }
}

/** c += column * (cr + i ci): one coefficient's share of a product with the transfer matrix. */
VORNELO_VECTORISED
void accumulateColumn (double* __restrict cr, double* __restrict ci, const double* __restrict tr, const double* __restrict ti, double re, double im) noexcept
{
    for (int i = 0; i < N; ++i)
    {
        cr[i] += tr[i] * re - ti[i] * im;
        ci[i] += tr[i] * im + ti[i] * re;
    }
}

constexpr int lanes = 8;

template <typename T>
T sumLanes (const T* lane) noexcept
{
    return ((lane[0] + lane[4]) + (lane[2] + lane[6])) + ((lane[1] + lane[5]) + (lane[3] + lane[7]));
}

/** Row times coefficients, summed in eight lanes and then in a fixed order. */
template <typename T>
std::complex<T> dotRowLanes (const T* __restrict qr, const T* __restrict qi, const T* __restrict cr, const T* __restrict ci) noexcept
{
    T sr[lanes] {}, si[lanes] {};

    for (int j = 0; j < N; j += lanes)
    {
        for (int l = 0; l < lanes; ++l)
        {
            const auto k = j + l;
            sr[l] += qr[k] * cr[k] - qi[k] * ci[k];
            si[l] += qr[k] * ci[k] + qi[k] * cr[k];
        }
    }

    return { sumLanes (sr), sumLanes (si) };
}

VORNELO_VECTORISED
std::complex<double> dotRow (const double* qr, const double* qi, const double* cr, const double* ci) noexcept
{
    return dotRowLanes (qr, qi, cr, ci);
}

VORNELO_VECTORISED
std::complex<float> dotRow (const float* qr, const float* qi, const float* cr, const float* ci) noexcept
{
    return dotRowLanes (qr, qi, cr, ci);
}
} // namespace

bool SpectralOperator::Key::operator== (const Key& other) const noexcept
{
    // Bitwise: a NaN potential must match itself, or an operator would be rebuilt forever.
    return std::memcmp (&timestep, &other.timestep, sizeof (float)) == 0
        && std::memcmp (potential.data(), other.potential.data(), sizeof (potential)) == 0;
}

std::vector<std::complex<double>> SpectralOperator::stepMatrix (const Key& key)
{
    // U = F^-1 diag (K) F diag (P) is a circulant times the diagonal P: U[i][j] = g (i - j) P_j,
    // g (d) = (1/N) sum_q K_q exp (2 pi i q d / N).
    std::array<std::complex<double>, N> kinetic {}, potential {}, circulant {};

    // The solver's own single-precision angles, turned into unit-modulus phases in double.
    for (size_t q = 0; q < (size_t) N; ++q)
        kinetic[q] = unitPhase (StepPhases::kineticAngle ((size_t) N, q, key.timestep));

    for (size_t j = 0; j < (size_t) N; ++j)
        potential[j] = unitPhase (StepPhases::potentialAngle (key.potential[j], key.timestep));

    // exp (2 pi i n / N) for the N angles the sums meet.
    std::array<std::complex<double>, N> turns {};

    for (int n = 0; n < N; ++n)
    {
        const auto angle = twoPi * (double) n / (double) N;
        turns[(size_t) n] = { std::cos (angle), std::sin (angle) };
    }

    for (int d = 0; d < N; ++d)
    {
        std::complex<double> sum = 0.0;

        for (int q = 0; q < N; ++q)
            sum += kinetic[(size_t) q] * turns[(size_t) ((q * d) % N)];

        circulant[(size_t) d] = sum / (double) N;
    }

    std::vector<std::complex<double>> u ((size_t) (N * N));

    for (int i = 0; i < N; ++i)
        for (int j = 0; j < N; ++j)
            u[(size_t) (i * N + j)] = circulant[(size_t) ((i - j + N) % N)] * potential[(size_t) j];

    return u;
}

std::atomic<uint64_t> SpectralOperator::serials { 0 };

SpectralOperator::SpectralOperator (const Key& k)
    : key (k),
      serial (++serials)
{
    const auto entries = stepMatrix (key);
    ComplexMatrix u (N, N);

    for (int i = 0; i < N; ++i)
        for (int j = 0; j < N; ++j)
            u (i, j) = entries[(size_t) (i * N + j)];

    // U = C P: the potential's phases P = diag (e^{i a_j}), then the kinetic circulant C, which
    // is symmetric, the kinetic phase depending on |k| alone. So S = P^(1/2) C P^(1/2) =
    // P^(1/2) U P^(-1/2) is symmetric and unitary, and its real and imaginary parts are real
    // symmetric matrices that commute (eigenvalues cos theta and sin theta): S has a real
    // orthonormal eigenbasis R, and Q = P^(-1/2) R is U's. Diagonalise the real part; where its
    // eigenvalues coincide (theta and -theta), the imaginary part tells the vectors apart.
    std::array<std::complex<double>, N> halfTurn {};

    for (int j = 0; j < N; ++j)
        halfTurn[(size_t) j] = unitPhase (0.5f * StepPhases::potentialAngle (key.potential[(size_t) j], key.timestep));

    RealMatrix cosine (N, N), sine (N, N);

    for (int i = 0; i < N; ++i)
    {
        for (int j = 0; j < N; ++j)
        {
            // Symmetrised, so that rounding leaves the solvers exactly symmetric matrices.
            const auto sij = halfTurn[(size_t) i] * u (i, j) * std::conj (halfTurn[(size_t) j]);
            const auto sji = halfTurn[(size_t) j] * u (j, i) * std::conj (halfTurn[(size_t) i]);
            cosine (i, j) = 0.5 * (sij.real() + sji.real());
            sine (i, j) = 0.5 * (sij.imag() + sji.imag());
        }
    }

    Eigen::SelfAdjointEigenSolver<RealMatrix> first (cosine);
    RealMatrix r = first.eigenvectors();
    const auto& values = first.eigenvalues();

    for (int start = 0; start < N;)
    {
        auto end = start + 1;
        while (end < N && values (end) - values (end - 1) < clusterTolerance)
            ++end;

        if (end - start > 1)
        {
            const RealMatrix block = r.middleCols (start, end - start);
            const RealMatrix projected = block.transpose() * sine * block;
            Eigen::SelfAdjointEigenSolver<RealMatrix> second (projected);
            r.middleCols (start, end - start) = block * second.eigenvectors();
        }

        start = end;
    }

    ComplexMatrix q (N, N);

    for (int i = 0; i < N; ++i)
        for (int j = 0; j < N; ++j)
            q (i, j) = std::conj (halfTurn[(size_t) i]) * r (i, j);

    // theta from the eigenvalue's argument, so that |lambda| = 1 exactly.
    const ComplexMatrix uq = u * q;

    for (int j = 0; j < N; ++j)
        theta[(size_t) j] = std::arg (q.col (j).dot (uq.col (j)));

    // F Q, for the momentum-space rows: F is the unitary transform, so each column of F Q is the
    // transform of a column of Q, taken in double precision.
    ComplexMatrix fq (N, N);
    pocketfft::c2c<double> ({ (size_t) N, (size_t) N }, { sizeof (std::complex<double>), sizeof (std::complex<double>) * N },
                            { sizeof (std::complex<double>), sizeof (std::complex<double>) * N }, { 0 }, pocketfft::FORWARD,
                            q.data(), fq.data(), 1.0 / std::sqrt ((double) N));

    for (auto& packed : packedRows)
        packed.rows.resize ((size_t) (2 * N * N));

    basisReal.resize ((size_t) (N * N));
    basisImag.resize ((size_t) (N * N));
    positionRowsReal.resize ((size_t) (N * N));
    positionRowsImag.resize ((size_t) (N * N));
    momentumRowsReal.resize ((size_t) (N * N));
    momentumRowsImag.resize ((size_t) (N * N));

    for (auto* columns : { &realColumns, &momentumColumnsReal, &momentumColumnsImag })
        columns->resize ((size_t) (N * N));

    for (int i = 0; i < N; ++i)
    {
        pointTurnReal[(size_t) i] = (float) std::conj (halfTurn[(size_t) i]).real();
        pointTurnImag[(size_t) i] = (float) std::conj (halfTurn[(size_t) i]).imag();
    }

    for (int i = 0; i < N; ++i)
    {
        for (int j = 0; j < N; ++j)
        {
            const auto index = (size_t) (i * N + j);
            const auto transposed = (size_t) (j * N + i);
            realColumns[transposed] = (float) r (i, j);
            momentumColumnsReal[transposed] = (float) fq (i, j).real();
            momentumColumnsImag[transposed] = (float) fq (i, j).imag();
            basisReal[index] = q (i, j).real();
            basisImag[index] = q (i, j).imag();
            positionRowsReal[index] = (float) q (i, j).real();
            positionRowsImag[index] = (float) q (i, j).imag();
            momentumRowsReal[index] = (float) fq (i, j).real();
            momentumRowsImag[index] = (float) fq (i, j).imag();
        }
    }
}

void SpectralOperator::copyBasis (Basis& basis) const
{
    basis.serial = serial;
    basis.real = basisReal;
    basis.imag = basisImag;
}

void SpectralOperator::takeTransferFrom (const Basis& older)
{
    if (older.serial == 0 || older.real.size() != (size_t) (N * N) || older.imag.size() != (size_t) (N * N))
        return;

    // T[i][j] = sum over k of conj (Q[k][i]) Q_older[k][j], stored by column of the older basis
    // (a wave's few coefficients then read whole columns): column j is
    // sum over k of Q_older[k][j] times row k of Q, conjugated.
    transferReal.assign ((size_t) (N * N), 0.0);
    transferImag.assign ((size_t) (N * N), 0.0);

    for (int j = 0; j < N; ++j)
    {
        auto* cr = transferReal.data() + j * N;
        auto* ci = transferImag.data() + j * N;

        for (int k = 0; k < N; ++k)
        {
            const auto index = (size_t) (k * N + j);
            accumulateConjugateRow (cr, ci, basisReal.data() + k * N, basisImag.data() + k * N, older.real[index], older.imag[index]);
        }
    }

    transferFrom = older.serial;
}

void SpectralOperator::carryFrom (const SpectralOperator& older, const uint8_t* index, const double* real, const double* imag, int count,
                                  double* newReal, double* newImag) const noexcept
{
    std::fill (newReal, newReal + N, 0.0);
    std::fill (newImag, newImag + N, 0.0);

    if (hasTransferFrom (older))
    {
        // c' = sum over the wave's coefficients c_k of column index[k] of T times c_k.
        for (int k = 0; k < count; ++k)
        {
            const auto column = (size_t) index[k] * (size_t) N;
            accumulateColumn (newReal, newImag, transferReal.data() + column, transferImag.data() + column, real[k], imag[k]);
        }

        return;
    }

    // Through the wave, in double precision: psi = Q_older c, then c' = Q^H psi.
    double fullReal[N] {}, fullImag[N] {};

    for (int k = 0; k < count; ++k)
    {
        fullReal[index[k]] += real[k];
        fullImag[index[k]] += imag[k];
    }

    std::complex<double> wave[N];
    older.toWave (fullReal, fullImag, wave);

    for (int i = 0; i < N; ++i)
        accumulateConjugateRow (newReal, newImag, basisReal.data() + i * N, basisImag.data() + i * N, wave[i].real(), wave[i].imag());
}

void SpectralOperator::toCoefficients (const std::complex<float>* wave, double* real, double* imag) const noexcept
{
    std::fill (real, real + N, 0.0);
    std::fill (imag, imag + N, 0.0);

    for (int i = 0; i < N; ++i)
        accumulateConjugateRow (real, imag, basisReal.data() + i * N, basisImag.data() + i * N,
                                (double) wave[i].real(), (double) wave[i].imag());
}

void SpectralOperator::toWave (const double* real, const double* imag, std::complex<float>* wave) const noexcept
{
    for (int i = 0; i < N; ++i)
    {
        const auto value = dotRow (basisReal.data() + i * N, basisImag.data() + i * N, real, imag);
        wave[i] = { (float) value.real(), (float) value.imag() };
    }
}

void SpectralOperator::toWave (const double* real, const double* imag, std::complex<double>* wave) const noexcept
{
    for (int i = 0; i < N; ++i)
        wave[i] = dotRow (basisReal.data() + i * N, basisImag.data() + i * N, real, imag);
}

void SpectralOperator::toWave (const float* real, const float* imag, bool momentumSpace, std::complex<float>* wave) const noexcept
{
    for (int i = 0; i < N; ++i)
        wave[i] = dotRow (rowReal (momentumSpace, i), rowImag (momentumSpace, i), real, imag);
}

const SpectralOperator::PackedRows* SpectralOperator::acquireRows (const uint8_t* index, int count, bool momentumSpace) const noexcept
{
    ++packedRowUses;
    PackedRows* free = nullptr;

    for (auto& packed : packedRows)
    {
        if (packed.count == count && packed.momentumSpace == momentumSpace && packed.lastUse != 0
            && std::equal (index, index + count, packed.index.begin()))
        {
            ++packed.users;
            packed.lastUse = packedRowUses;
            return &packed;
        }

        if (packed.users == 0 && (free == nullptr || packed.lastUse < free->lastUse))
            free = &packed;
    }

    if (free == nullptr)
        return nullptr;

    std::copy (index, index + count, free->index.begin());
    free->count = count;
    free->momentumSpace = momentumSpace;

    for (int p = 0; p < N; ++p)
    {
        const auto* re = rowReal (momentumSpace, p);
        const auto* im = rowImag (momentumSpace, p);
        auto* row = free->rows.data() + 2 * N * p;

        for (int k = 0; k < count; ++k)
        {
            row[k] = re[index[k]];
            row[N + k] = im[index[k]];
        }
    }

    free->users = 1;
    free->lastUse = packedRowUses;
    return free;
}

void SpectralOperator::releaseRows (const PackedRows* rows) const noexcept
{
    for (auto& packed : packedRows)
        if (&packed == rows && packed.users > 0)
            --packed.users;
}

const SpectralOperator::Rotation& SpectralOperator::rotation (uint64_t steps) const noexcept
{
    ++rotationUses;
    auto* oldest = &rotations[0];

    for (auto& r : rotations)
    {
        if (r.lastUse != 0 && r.steps == steps)
        {
            r.lastUse = rotationUses;
            return r;
        }

        if (r.lastUse < oldest->lastUse)
            oldest = &r;
    }

    auto& r = *oldest;
    r.steps = steps;
    r.lastUse = rotationUses;

    for (size_t j = 0; j < (size_t) N; ++j)
    {
        // steps * theta reduced in double: exact enough for any count a session reaches.
        const auto angle = std::fmod ((double) steps * theta[j], twoPi);
        r.exactReal[j] = std::cos (angle);
        r.exactImag[j] = std::sin (angle);
        r.real[j] = (float) r.exactReal[j];
        r.imag[j] = (float) r.exactImag[j];
    }

    return r;
}
