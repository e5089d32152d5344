#include "voice/BandLimitedTable.h"

#include "physics/GridTransform.h"
#include "common/Vectorised.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int N = Grid::size;

/** For each slot of the spectrum in GridTransform's order: the harmonic it holds (|k|, with
    k - 128 for the upper half), and exp (2 pi i k r / 512) / 128 / B (k) for the quarter-point
    shifts r = 0 ... 3 of the oversampled table: the inverse transform's 1/128 and the cubic B-spline's prefilter
    folded in, B (k) = (2 + cos (2 pi k / 512)) / 3 being the spline's gain at harmonic k.
*/
struct ShiftTables
{
    alignas (64) std::array<float, N> harmonic {};
    alignas (64) std::array<std::array<float, N>, 4> real {};
    alignas (64) std::array<std::array<float, N>, 4> imag {};

    ShiftTables()
    {
        for (int k = 0; k < N; ++k)
        {
            const auto slot = (size_t) GridTransform::slotOf (k);

            const auto signedHarmonic = k < N / 2 ? k : k - N;
            harmonic[slot] = (float) std::abs (signedHarmonic);

            const auto w = 6.283185307179586476925 * signedHarmonic / (double) BandLimitedTable::length;
            const auto scale = 3.0 / (2.0 + std::cos (w)) / N;

            for (size_t r = 0; r < 4; ++r)
            {
                real[r][slot] = (float) (std::cos (w * (double) r) * scale);
                imag[r][slot] = (float) (std::sin (w * (double) r) * scale);
            }
        }
    }
};

const ShiftTables shifts;

/** The spectra of the four shifted tables, packed in pairs: shifts 0 and 1 as z = a + i b (a and
    b being real, so Z = A + i B), then shifts 2 and 3; harmonics above `highest` and the DC
    dropped.
*/
VORNELO_VECTORISED
void packShifts (const float* __restrict sr, const float* __restrict si, float highest,
                 float* __restrict z01r, float* __restrict z01i, float* __restrict z23r, float* __restrict z23i) noexcept
{
    const auto* harmonic = shifts.harmonic.data();

    for (int s = 0; s < N; ++s)
    {
        const auto kept = harmonic[s] >= 1.0f && harmonic[s] <= highest;
        const auto xr = kept ? sr[s] : 0.0f;
        const auto xi = kept ? si[s] : 0.0f;
        float re[4], im[4];

        for (size_t r = 0; r < 4; ++r)
        {
            const auto wr = shifts.real[r][(size_t) s], wi = shifts.imag[r][(size_t) s];
            re[r] = xr * wr - xi * wi;
            im[r] = xr * wi + xi * wr;
        }

        z01r[s] = re[0] - im[1];
        z01i[s] = im[0] + re[1];
        z23r[s] = re[2] - im[3];
        z23i[s] = im[2] + re[3];
    }
}

/** The four shifted tables interleaved: entry 4j + r is shift r at point j. */
VORNELO_VECTORISED
void interleave (const float* __restrict s0, const float* __restrict s1, const float* __restrict s2, const float* __restrict s3,
                 float* __restrict table) noexcept
{
    for (int j = 0; j < N; ++j)
    {
        table[4 * j] = s0[j];
        table[4 * j + 1] = s1[j];
        table[4 * j + 2] = s2[j];
        table[4 * j + 3] = s3[j];
    }
}
} // namespace

int BandLimitedTable::harmonicsBelowNyquist (double frequency, double sampleRate) noexcept
{
    const auto nyquist = 0.5 * sampleRate;

    if (! (frequency > 0.0 && nyquist > 0.0 && frequency < nyquist))
        return 0;

    auto h = std::min ((double) highestHarmonic, std::floor (nyquist / frequency));

    while (h > 0.0 && h * frequency >= nyquist)
        h -= 1.0;

    return (int) h;
}

void BandLimitedTable::analyse (const float* samples) noexcept
{
    alignas (64) float scratchRe[N], scratchIm[N];
    std::copy (samples, samples + N, spectrumReal.begin());
    std::fill (spectrumImag.begin(), spectrumImag.end(), 0.0f);
    GridTransform::forward (spectrumReal.data(), spectrumImag.data(), scratchRe, scratchIm);
    builtHarmonics = -1;
}

void BandLimitedTable::build (int harmonics) noexcept
{
    alignas (64) float z01r[N], z01i[N], z23r[N], z23i[N], scratchRe[N], scratchIm[N];
    auto* table = padded.data() + 1;

    // Each pair's transform leaves its two shifts as the real and imaginary parts.
    packShifts (spectrumReal.data(), spectrumImag.data(), (float) harmonics, z01r, z01i, z23r, z23i);
    GridTransform::backward (z01r, z01i, scratchRe, scratchIm);
    GridTransform::backward (z23r, z23i, scratchRe, scratchIm);
    interleave (z01r, z01i, z23r, z23i, table);

    padded[0] = table[length - 1];
    table[length] = table[0];
    table[length + 1] = table[1];
    builtHarmonics = harmonics;
}
