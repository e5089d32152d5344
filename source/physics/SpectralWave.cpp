#include "physics/SpectralWave.h"

#include "common/Vectorised.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr int lanes = 8;
constexpr double twoPi = 6.283185307179586476925;

// Eight floats as one value: every instruction set the kernel is built for computes these
// lane by lane, in the same order, so the results are the same everywhere.
using Lanes = float __attribute__ ((vector_size (32)));

// Lanes go by reference: passing vectors by value between functions built for different
// instruction sets would change the calling convention.
inline void load (Lanes& v, const float* p) noexcept
{
    std::memcpy (&v, p, sizeof (v));
}

inline void store (float* p, const Lanes& v) noexcept
{
    std::memcpy (p, &v, sizeof (v));
}

/** Points at ... at + lanes - 1 of a wave kept as interleaved real and imaginary parts. */
VORNELO_ALWAYS_INLINE void storeInterleaved (float* out, int at, const Lanes& real, const Lanes& imag) noexcept
{
    for (int l = 0; l < lanes; ++l)
    {
        out[2 * (at + l)] = real[l];
        out[2 * (at + l) + 1] = imag[l];
    }
}

/** The sums of the lanes of a, b, c and d, each as ((0 + 4) + (2 + 6)) + ((1 + 5) + (3 + 7)). */
inline void sumLanes (const Lanes& a, const Lanes& b, const Lanes& c, const Lanes& d, float* out) noexcept
{
    const Lanes ab = __builtin_shufflevector (a, b, 0, 1, 2, 3, 8, 9, 10, 11) + __builtin_shufflevector (a, b, 4, 5, 6, 7, 12, 13, 14, 15);
    const Lanes cd = __builtin_shufflevector (c, d, 0, 1, 2, 3, 8, 9, 10, 11) + __builtin_shufflevector (c, d, 4, 5, 6, 7, 12, 13, 14, 15);
    const Lanes half = __builtin_shufflevector (ab, cd, 0, 1, 4, 5, 8, 9, 12, 13) + __builtin_shufflevector (ab, cd, 2, 3, 6, 7, 10, 11, 14, 15);
    const Lanes sums = __builtin_shufflevector (half, half, 0, 2, 4, 6, 0, 2, 4, 6) + __builtin_shufflevector (half, half, 1, 3, 5, 7, 1, 3, 5, 7);
    out[0] = sums[0];
    out[1] = sums[1];
    out[2] = sums[2];
    out[3] = sums[3];
}

/** Adds the products of coefficients (r, i) with rows a and b, at offset j, to the sums. */
struct RowSums
{
    Lanes s0 {}, s1 {}, s2 {}, s3 {};

    inline void add (const Lanes& r, const Lanes& i, const float* ar, const float* ai, const float* br, const float* bi, int j) noexcept
    {
        Lanes pr, pi, qr, qi;
        load (pr, ar + j);
        load (pi, ai + j);
        load (qr, br + j);
        load (qi, bi + j);
        s0 += pr * r - pi * i;
        s1 += pr * i + pi * r;
        s2 += qr * r - qi * i;
        s3 += qr * i + qi * r;
    }
};

/** For each sample n: c *= turns[n] (unless it is null), then the products of c with rows
    a[n] and b[n].
*/
VORNELO_VECTORISED
void turnAndReadRows (int count, float* __restrict cr, float* __restrict ci, int samples,
                      const float* const* turns, const float* const* rowsA, const float* const* rowsB,
                      float* __restrict out) noexcept
{

    for (int n = 0; n < samples; ++n)
    {
        const auto* ar = rowsA[n];
        const auto* ai = rowsA[n] + Grid::size;
        const auto* br = rowsB[n];
        const auto* bi = rowsB[n] + Grid::size;
        const auto* turn = turns[n];
        RowSums sums;

        for (int j = 0; j < count; j += lanes)
        {
            Lanes r, i;
            load (r, cr + j);
            load (i, ci + j);

            if (turn != nullptr)
            {
                Lanes rr, ri;
                load (rr, turn + j);
                load (ri, turn + Grid::size + j);
                const Lanes turnedReal = r * rr - i * ri;
                i = r * ri + i * rr;
                r = turnedReal;
                store (cr + j, r);
                store (ci + j, i);
            }

            sums.add (r, i, ar, ai, br, bi, j);
        }

        sumLanes (sums.s0, sums.s1, sums.s2, sums.s3, out + 4 * n);
    }
}

/** psi = sum over k of c_k times column k at every grid point, out[2p] and out[2p + 1] the real
    and imaginary parts at point p: 32 points at a time with the coefficient broadcast across the
    lanes, so that each point's sum runs in its own lane, k by k, and no sum crosses lanes.
*/
VORNELO_VECTORISED
void formWave (int count, const float* __restrict cr, const float* __restrict ci,
               const float* const* columnsReal, const float* const* columnsImag, float* __restrict out) noexcept
{
    constexpr int block = 4 * lanes;

    for (int first = 0; first < Grid::size; first += block)
    {
        // Named rather than an array, so that the sums stay in registers.
        Lanes real0 {}, real1 {}, real2 {}, real3 {}, imag0 {}, imag1 {}, imag2 {}, imag3 {};

        const auto add = [] (Lanes& sumReal, Lanes& sumImag, const float* qr, const float* qi, const Lanes& r, const Lanes& i) noexcept
        {
            Lanes pr, pi;
            load (pr, qr);
            load (pi, qi);
            sumReal += pr * r - pi * i;
            sumImag += pr * i + pi * r;
        };

        for (int k = 0; k < count; ++k)
        {
            const auto x = cr[k], y = ci[k];
            const Lanes r = { x, x, x, x, x, x, x, x };
            const Lanes i = { y, y, y, y, y, y, y, y };
            const auto* qr = columnsReal[k] + first;
            const auto* qi = columnsImag[k] + first;
            add (real0, imag0, qr, qi, r, i);
            add (real1, imag1, qr + lanes, qi + lanes, r, i);
            add (real2, imag2, qr + 2 * lanes, qi + 2 * lanes, r, i);
            add (real3, imag3, qr + 3 * lanes, qi + 3 * lanes, r, i);
        }

        storeInterleaved (out, first, real0, imag0);
        storeInterleaved (out, first + lanes, real1, imag1);
        storeInterleaved (out, first + 2 * lanes, real2, imag2);
        storeInterleaved (out, first + 3 * lanes, real3, imag3);
    }
}

/** formWave for columns D R with R real and D a unit phase a point: the real and imaginary parts
    of c sum over R's columns apart, half the products of complex columns, and each point then
    turns by its phase.
*/
VORNELO_VECTORISED
void formWaveFromRealColumns (int count, const float* __restrict cr, const float* __restrict ci, const float* const* columns,
                              const float* __restrict turnReal, const float* __restrict turnImag, float* __restrict out) noexcept
{
    constexpr int block = 4 * lanes;

    for (int first = 0; first < Grid::size; first += block)
    {
        // Named rather than an array, so that the sums stay in registers.
        Lanes real0 {}, real1 {}, real2 {}, real3 {}, imag0 {}, imag1 {}, imag2 {}, imag3 {};

        const auto add = [] (Lanes& sumReal, Lanes& sumImag, const float* q, const Lanes& r, const Lanes& i) noexcept
        {
            Lanes p;
            load (p, q);
            sumReal += p * r;
            sumImag += p * i;
        };

        for (int k = 0; k < count; ++k)
        {
            const auto x = cr[k], y = ci[k];
            const Lanes r = { x, x, x, x, x, x, x, x };
            const Lanes i = { y, y, y, y, y, y, y, y };
            const auto* q = columns[k] + first;
            add (real0, imag0, q, r, i);
            add (real1, imag1, q + lanes, r, i);
            add (real2, imag2, q + 2 * lanes, r, i);
            add (real3, imag3, q + 3 * lanes, r, i);
        }

        const auto place = [out, turnReal, turnImag] (int at, const Lanes& sumReal, const Lanes& sumImag) noexcept
        {
            Lanes tr, ti;
            load (tr, turnReal + at);
            load (ti, turnImag + at);
            storeInterleaved (out, at, tr * sumReal - ti * sumImag, tr * sumImag + ti * sumReal);
        };

        place (first, real0, imag0);
        place (first + lanes, real1, imag1);
        place (first + 2 * lanes, real2, imag2);
        place (first + 3 * lanes, real3, imag3);
    }
}
} // namespace

SpectralWave::SpectralWave()
    : rows ((size_t) (2 * Grid::size * Grid::size))
{
}

void SpectralWave::leave() noexcept
{
    if (op != nullptr && sharedRows != nullptr)
        op->releaseRows (sharedRows);

    sharedRows = nullptr;
    rowData = nullptr;
    allRowsPacked = false;
    op = nullptr;
}

void SpectralWave::shareRows() noexcept
{
    if (sharedRows != nullptr)
        op->releaseRows (sharedRows);

    sharedRows = op->acquireRows (index.data(), count, momentum);
    rowData = sharedRows != nullptr ? sharedRows->rows.data() : rows.data();
    allRowsPacked = sharedRows != nullptr;
    packed = {};
}

void SpectralWave::enter (const SpectralOperator& newOperator, const std::complex<float>* wave, uint64_t steps, bool momentumSpace) noexcept
{
    leave();
    op = &newOperator;
    momentum = momentumSpace;

    double re[Grid::size], im[Grid::size];
    op->toCoefficients (wave, re, im);
    keep (re, im, steps);
}

void SpectralWave::carryInto (const SpectralOperator& newOperator) noexcept
{
    if (op == nullptr || op == &newOperator)
        return;

    // The exact coefficients as of now, then the same wave in the new eigenbasis.
    refresh();

    double re[Grid::size], im[Grid::size];
    newOperator.carryFrom (*op, index.data(), exactReal.data(), exactImag.data(), count, re, im);

    const auto momentumSpace = momentum;
    leave();
    op = &newOperator;
    momentum = momentumSpace;
    keep (re, im, 0);
}

void SpectralWave::keep (const double* re, const double* im, uint64_t steps) noexcept
{
    auto total = 0.0;
    for (int j = 0; j < Grid::size; ++j)
        total += re[j] * re[j] + im[j] * im[j];

    count = 0;

    for (int j = 0; j < Grid::size; ++j)
    {
        if (! (re[j] * re[j] + im[j] * im[j] > negligibleShare * total))
            continue;

        auto c = std::complex<double> (re[j], im[j]);

        if (steps > 0)
        {
            // steps * theta reduced in double, whatever the count.
            const auto angle = std::fmod ((double) steps * op->theta[(size_t) j], twoPi);
            c *= std::complex<double> (std::cos (angle), std::sin (angle));
        }

        index[(size_t) count] = (uint8_t) j;
        exactReal[(size_t) count] = c.real();
        exactImag[(size_t) count] = c.imag();
        ++count;
    }

    const auto used = count;
    count = (count + lanes - 1) / lanes * lanes;

    for (auto k = used; k < count; ++k)
    {
        index[(size_t) k] = 0;
        exactReal[(size_t) k] = exactImag[(size_t) k] = 0.0;
    }

    for (int k = 0; k < count; ++k)
    {
        real[(size_t) k] = (float) exactReal[(size_t) k];
        imag[(size_t) k] = (float) exactImag[(size_t) k];
    }

    stepsSinceRefresh = 0;
    samplesSinceRefresh = 0;
    rotations[0].valid = rotations[1].valid = false;
    shareRows();
}

void SpectralWave::setMomentumSpace (bool momentumSpace) noexcept
{
    if (momentumSpace != momentum)
    {
        momentum = momentumSpace;
        shareRows();
    }
}

namespace
{
/** The packed coefficients (cr, ci) spread to their eigenvectors' places in (re, im), each turned
    by (tr, ti) of its eigenvector where those are given. Padding entries are zero and point at
    eigenvector 0: adding them changes nothing.
*/
template <typename T>
void spreadCoefficients (const uint8_t* index, int count, const T* cr, const T* ci, const T* tr, const T* ti, T* re, T* im) noexcept
{
    for (int k = 0; k < count; ++k)
    {
        const auto j = index[k];
        auto c = std::complex<T> (cr[k], ci[k]);

        if (tr != nullptr)
            c *= std::complex<T> (tr[j], ti[j]);

        re[j] += c.real();
        im[j] += c.imag();
    }
}
} // namespace

void SpectralWave::toWave (std::complex<float>* wave, uint64_t laterSteps) const noexcept
{
    alignas (64) float re[Grid::size] {}, im[Grid::size] {};
    const auto* turn = laterSteps > 0 ? &op->rotation (laterSteps) : nullptr;

    spreadCoefficients (index.data(), count, real.data(), imag.data(),
                        turn != nullptr ? turn->real.data() : nullptr, turn != nullptr ? turn->imag.data() : nullptr, re, im);
    op->toWave (re, im, momentum, wave);
}

void SpectralWave::toExactWave (std::complex<double>* wave) const noexcept
{
    alignas (64) double re[Grid::size] {}, im[Grid::size] {};
    const auto* turn = stepsSinceRefresh > 0 ? &op->rotation (stepsSinceRefresh) : nullptr;

    spreadCoefficients (index.data(), count, exactReal.data(), exactImag.data(),
                        turn != nullptr ? turn->exactReal.data() : nullptr, turn != nullptr ? turn->exactImag.data() : nullptr, re, im);
    op->toWave (re, im, wave);
}

void SpectralWave::advanceAndRead (const int* steps, const int* points, int samples, float* out) noexcept
{
    constexpr int most = refreshInterval;
    const float* turns[most];
    const float* rowsA[most];
    const float* rowsB[most];

    // Runs between two refreshes go to the kernel whole.
    for (int done = 0; done < samples;)
    {
        if (samplesSinceRefresh == refreshInterval)
            refresh();

        // A run also ends before a third step count: only two packed rotations are kept.
        const auto longest = std::min (samples - done, refreshInterval - samplesSinceRefresh);
        int counts[2] = { 0, 0 };
        auto run = 0;

        // The rotations of the (at most two) step counts of this run, looked up once each.
        const float* countTurns[2] = { nullptr, nullptr };

        for (; run < longest; ++run)
        {
            const auto i = done + run;
            const auto stepCount = steps[i];
            const float* turn = nullptr;

            if (stepCount > 0)
            {
                if (stepCount == counts[0])
                    turn = countTurns[0];
                else if (stepCount == counts[1])
                    turn = countTurns[1];
                else if (counts[0] == 0 || counts[1] == 0)
                {
                    const auto slot = counts[0] == 0 ? 0 : 1;
                    counts[slot] = stepCount;
                    turn = countTurns[slot] = packedRotation ((uint64_t) stepCount);
                }
                else
                {
                    break;
                }

                stepsSinceRefresh += (uint64_t) stepCount;
            }

            turns[run] = turn;
            const auto point = points[i] & (Grid::size - 1);
            const auto next = (point + 1) & (Grid::size - 1);
            rowsA[run] = allRowsPacked ? rowData + 2 * Grid::size * point : packedRow (point);
            rowsB[run] = allRowsPacked ? rowData + 2 * Grid::size * next : packedRow (next);
        }

        turnAndReadRows (count, real.data(), imag.data(), run, turns, rowsA, rowsB, out + 4 * done);
        samplesSinceRefresh += run;
        done += run;
    }
}

void SpectralWave::advance (uint64_t steps) noexcept
{
    stepsSinceRefresh += steps;
    refresh();
}

void SpectralWave::readWave (float* out) noexcept
{
    const float* columnsReal[Grid::size];
    const float* columnsImag[Grid::size];

    if (! momentum)
    {
        for (int k = 0; k < count; ++k)
            columnsReal[k] = op->realColumn (index[(size_t) k]);

        formWaveFromRealColumns (count, real.data(), imag.data(), columnsReal, op->pointTurnsReal(), op->pointTurnsImag(), out);
        return;
    }

    for (int k = 0; k < count; ++k)
    {
        columnsReal[k] = op->momentumColumnReal (index[(size_t) k]);
        columnsImag[k] = op->momentumColumnImag (index[(size_t) k]);
    }

    formWave (count, real.data(), imag.data(), columnsReal, columnsImag, out);
}

const float* SpectralWave::packedRow (int point) noexcept
{
    auto* row = rows.data() + 2 * Grid::size * point;
    auto& bits = packed[(size_t) (point >> 6)];
    const auto bit = uint64_t (1) << (point & 63);

    if ((bits & bit) == 0)
    {
        const auto* re = op->rowReal (momentum, point);
        const auto* im = op->rowImag (momentum, point);

        for (int k = 0; k < count; ++k)
        {
            row[k] = re[index[(size_t) k]];
            row[Grid::size + k] = im[index[(size_t) k]];
        }

        bits |= bit;
        allRowsPacked = (~packed[0] | ~packed[1]) == 0;
    }

    return row;
}

const float* SpectralWave::packedRotation (uint64_t steps) noexcept
{
    for (int slot = 0; slot < 2; ++slot)
    {
        if (rotations[(size_t) slot].valid && rotations[(size_t) slot].steps == steps)
        {
            newerRotation = slot;
            return rotations[(size_t) slot].values.data();
        }
    }

    newerRotation = 1 - newerRotation;
    auto& r = rotations[(size_t) newerRotation];
    const auto& source = op->rotation (steps);

    for (int k = 0; k < count; ++k)
    {
        r.values[(size_t) k] = source.real[index[(size_t) k]];
        r.values[(size_t) (Grid::size + k)] = source.imag[index[(size_t) k]];
    }

    r.steps = steps;
    r.valid = true;
    return r.values.data();
}

void SpectralWave::refresh() noexcept
{
    if (stepsSinceRefresh > 0)
    {
        const auto& r = op->rotation (stepsSinceRefresh);

        for (int k = 0; k < count; ++k)
        {
            const auto j = index[(size_t) k];
            const auto c = std::complex<double> (exactReal[(size_t) k], exactImag[(size_t) k])
                         * std::complex<double> (r.exactReal[j], r.exactImag[j]);
            exactReal[(size_t) k] = c.real();
            exactImag[(size_t) k] = c.imag();
            real[(size_t) k] = (float) c.real();
            imag[(size_t) k] = (float) c.imag();
        }
    }

    stepsSinceRefresh = 0;
    samplesSinceRefresh = 0;
}
