/*
 * Keeps a simulated wave as coefficients of an operator's eigenvectors, so that advancing it takes
 * one complex multiplication per coefficient and reading a grid point takes one row product. enter
 * has to come first: it projects the wave, drops negligible coefficients and packs the rest into
 * groups of eight. advanceAndRead then turns the float coefficients and reads two neighbouring
 * points, gathering the rows and rotations it needs on first use. A double copy, brought up to
 * date in refresh, keeps float rounding from building up. The operator is borrowed and must
 * outlive its use here.
 */
#include "SpectralWave.h"

#include "Vectorised.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int lanes = 8;
constexpr double twoPi = 6.283185307179586476925;

inline float sumLanes (const float* lane) noexcept
{
    // Float addition is not associative, so regrouping these terms could change the last bits of
    // the result.
    return ((lane[0] + lane[4]) + (lane[2] + lane[6])) + ((lane[1] + lane[5]) + (lane[3] + lane[7]));
}

/** c *= r (unless r is null), then the products of c with rows a and b, each summed in eight
    lanes and then in a fixed order: the same result from every instruction set.
*/
VORNELO_VECTORISED
void turnAndReadTwoRows (int count, float* __restrict cr, float* __restrict ci, const float* __restrict rr, const float* __restrict ri,
                         const float* __restrict ar, const float* __restrict ai,
                         const float* __restrict br, const float* __restrict bi, float* __restrict out) noexcept
{
    float s0[lanes] {}, s1[lanes] {}, s2[lanes] {}, s3[lanes] {};

    if (rr != nullptr)
    {
        for (int j = 0; j < count; j += lanes)
        {
            for (int l = 0; l < lanes; ++l)
            {
                const auto k = j + l;
                const auto r = cr[k] * rr[k] - ci[k] * ri[k];
                const auto i = cr[k] * ri[k] + ci[k] * rr[k];
                // Both parts are formed from the old cr and ci before either is overwritten.
                cr[k] = r;
                ci[k] = i;
            }
        }
    }

    // The coefficients are already turned here, so the sums describe the wave after the steps. A
    // count of zero leaves all four at zero.
    for (int j = 0; j < count; j += lanes)
    {
        for (int l = 0; l < lanes; ++l)
        {
            const auto k = j + l;
            s0[l] += ar[k] * cr[k] - ai[k] * ci[k];
            s1[l] += ar[k] * ci[k] + ai[k] * cr[k];
            s2[l] += br[k] * cr[k] - bi[k] * ci[k];
            s3[l] += br[k] * ci[k] + bi[k] * cr[k];
        }
    }

    out[0] = sumLanes (s0);
    out[1] = sumLanes (s1);
    out[2] = sumLanes (s2);
    out[3] = sumLanes (s3);
}
} // namespace

SpectralWave::SpectralWave()
    : rows ((size_t) (2 * size * size))
{
}

void SpectralWave::enter (const SpectralOperator& newOperator, const std::complex<float>* wave, uint64_t steps, bool momentumSpace) noexcept
{
    op = &newOperator;
    momentum = momentumSpace;

    double re[size], im[size];
    op->toCoefficients (wave, re, im);

    auto total = 0.0;
    for (int j = 0; j < size; ++j)
        total += re[j] * re[j] + im[j] * im[j];

    count = 0;

    for (int j = 0; j < size; ++j)
    {
        // Negated so that a comparison with NaN drops the entry too. A silent wave has a total of
        // 0, and 0 > 0 fails, so nothing is kept and reads give zero.
        if (! (re[j] * re[j] + im[j] * im[j] > negligibleShare * total))
            continue;

        auto c = std::complex<double> (re[j], im[j]);

        if (steps > 0)
        {
            // steps * theta reduced in double, whatever the count.
            const auto angle = std::fmod ((double) steps * op->theta[(size_t) j], twoPi);
            c *= std::complex<double> (std::cos (angle), std::sin (angle));
        }

        // Maps the packed position back to the eigenvector number; a byte can hold it only while
        // size is at most 256.
        index[(size_t) count] = (uint8_t) j;
        exactReal[(size_t) count] = c.real();
        exactImag[(size_t) count] = c.imag();
        ++count;
    }

    const auto used = count;
    // The kernel works on whole groups of eight: 13 kept coefficients give (13 + 7) / 8 * 8 = 16,
    // and 0 stays 0.
    count = (count + lanes - 1) / lanes * lanes;

    for (auto k = used; k < count; ++k)
    {
        // Padding still needs a valid index, because gathering rows and rotations looks it up.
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
    // Rows and rotations were gathered for the previous index list and operator, so none of them
    // may be reused.
    packed = {};
    rotations[0].valid = rotations[1].valid = false;
}

void SpectralWave::setMomentumSpace (bool momentumSpace) noexcept
{
    if (momentumSpace != momentum)
    {
        momentum = momentumSpace;
        // Only the rows depend on the space. Coefficients and rotations carry over, so the
        // simulation continues from the same moment.
        packed = {};
    }
}

// Scatters the float coefficients back to their eigenvector numbers, leaving dropped ones at zero.
// The float set is used because the double copy lags behind between refreshes.
void SpectralWave::toWave (std::complex<float>* wave) const noexcept
{
    alignas (64) float re[size] {}, im[size] {};

    // Padding entries are zero and point at eigenvector 0: adding them changes nothing.
    for (int k = 0; k < count; ++k)
    {
        re[index[(size_t) k]] += real[(size_t) k];
        im[index[(size_t) k]] += imag[(size_t) k];
    }

    op->toWave (re, im, momentum, wave);
}

// Advances first and reads afterwards: out receives the real and imaginary parts at point, then
// those at the next point. With steps at 0 only the read happens.
void SpectralWave::advanceAndRead (int steps, int point, float* out) noexcept
{
    if (samplesSinceRefresh == refreshInterval)
        refresh();

    ++samplesSinceRefresh;

    const auto* a = packedRow (point);
    // The mask wraps the last point round to 0, which needs size to be a power of two.
    const auto* b = packedRow ((point + 1) & (size - 1));
    const float* turn = nullptr;

    if (steps > 0)
    {
        turn = packedRotation ((uint64_t) steps);
        stepsSinceRefresh += (uint64_t) steps;
    }

    turnAndReadTwoRows (count, real.data(), imag.data(), turn, turn != nullptr ? turn + size : nullptr,
                        a, a + size, b, b + size, out);
}

const float* SpectralWave::packedRow (int point) noexcept
{
    // Each point owns 2 * size floats, real parts first and imaginary parts from size on. One bit
    // per point marks a gathered row: point 70 is bit 6 of word 1.
    auto* row = rows.data() + 2 * size * point;
    auto& bits = packed[(size_t) (point >> 6)];
    const auto bit = uint64_t (1) << (point & 63);

    if ((bits & bit) == 0)
    {
        const auto* re = op->rowReal (momentum, point);
        const auto* im = op->rowImag (momentum, point);

        for (int k = 0; k < count; ++k)
        {
            row[k] = re[index[(size_t) k]];
            row[size + k] = im[index[(size_t) k]];
        }

        bits |= bit;
    }

    return row;
}

// Two slots let the step count alternate without gathering again: 2, 3, 2, 3 misses twice and then
// hits. A miss overwrites the slot that was not used last.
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
        r.values[(size_t) (size + k)] = source.imag[index[(size_t) k]];
    }

    r.steps = steps;
    r.valid = true;
    return r.values.data();
}

// Turns the double copy by all steps since the last refresh at once and overwrites the float set
// with it, which discards the rounding of the many separate float turns. Both counters restart
// because the double copy now contains those steps.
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
