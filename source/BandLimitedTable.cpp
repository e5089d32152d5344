#include "BandLimitedTable.h"

#include "GridTransform.h"
#include "Vectorised.h"

#include <cmath>
#include <complex>

namespace
{
constexpr int N = BandLimitedTable::gridSize;

/** For each slot of the bit-reversed spectrum: the harmonic it holds (|k|, with k - 128 for the
    upper half), and exp (2 pi i k r / 512) / 128 for the quarter-point shifts r = 0 ... 3 of the
    oversampled table, the inverse transform's 1/128 folded in.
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
            // The bit reversal worked out here: GridTransform's own table may not exist yet.
            auto slot = (size_t) 0;
            for (int bit = 0; bit < 7; ++bit)
                slot |= (size_t) ((k >> bit) & 1) << (6 - bit);

            const auto signedHarmonic = k < N / 2 ? k : k - N;
            harmonic[slot] = (float) std::abs (signedHarmonic);

            for (size_t r = 0; r < 4; ++r)
            {
                const auto angle = 6.283185307179586476925 * signedHarmonic * (double) r / (double) BandLimitedTable::length;
                real[r][slot] = (float) (std::cos (angle) / N);
                imag[r][slot] = (float) (std::sin (angle) / N);
            }
        }
    }
};

const ShiftTables shifts;

/** The spectra of two shifted tables packed as one: z = a + i b, where a and b are real, so
    Z = A + i B.
*/
VORNELO_VECTORISED
void packShifts (const float* __restrict sr, const float* __restrict si, float highest, size_t shiftA, size_t shiftB,
                 float* __restrict zr, float* __restrict zi) noexcept
{
    const auto* harmonic = shifts.harmonic.data();
    const auto* ar = shifts.real[shiftA].data();
    const auto* ai = shifts.imag[shiftA].data();
    const auto* br = shifts.real[shiftB].data();
    const auto* bi = shifts.imag[shiftB].data();

    for (int s = 0; s < N; ++s)
    {
        const auto kept = harmonic[s] >= 1.0f && harmonic[s] <= highest;
        const auto xr = kept ? sr[s] : 0.0f;
        const auto xi = kept ? si[s] : 0.0f;
        const auto aRe = xr * ar[s] - xi * ai[s];
        const auto aIm = xr * ai[s] + xi * ar[s];
        const auto bRe = xr * br[s] - xi * bi[s];
        const auto bIm = xr * bi[s] + xi * br[s];
        zr[s] = aRe - bIm;
        zi[s] = aIm + bRe;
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
    alignas (64) float re[N], im[N] {};
    std::copy (samples, samples + N, re);
    GridTransform::forward (re, im, spectrumReal.data(), spectrumImag.data());
    builtHarmonics = -1;
}

void BandLimitedTable::build (int harmonics) noexcept
{
    alignas (64) float zr[N], zi[N], even[N], odd[N];
    auto* table = padded.data() + 2;

    // Shifts 0 and 1, then 2 and 3: each pair is one inverse transform.
    for (size_t pair = 0; pair < 2; ++pair)
    {
        packShifts (spectrumReal.data(), spectrumImag.data(), (float) harmonics, 2 * pair, 2 * pair + 1, zr, zi);
        GridTransform::backward (zr, zi, even, odd);

        for (int j = 0; j < N; ++j)
        {
            table[oversampling * j + (int) (2 * pair)] = even[j];
            table[oversampling * j + (int) (2 * pair) + 1] = odd[j];
        }
    }

    padded[0] = table[length - 2];
    padded[1] = table[length - 1];
    table[length] = table[0];
    table[length + 1] = table[1];
    table[length + 2] = table[2];
    builtHarmonics = harmonics;
}
