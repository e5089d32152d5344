#include "physics/GridTransform.h"

#include "common/Vectorised.h"

#include <array>
#include <cmath>
#include <utility>

namespace
{
constexpr int N = Grid::size;
constexpr int half = N / 2;
constexpr int stages = Grid::indexBits;

/** Stage s multiplies the difference of pair t by exp (-2 pi i e / 128), e = (t >> s) << s. */
struct Tables
{
    alignas (64) std::array<std::array<float, half>, stages> real {};
    alignas (64) std::array<std::array<float, half>, stages> imag {};
    std::array<int, N> reversed {};

    Tables()
    {
        for (int s = 0; s < stages; ++s)
        {
            for (int t = 0; t < half; ++t)
            {
                const auto angle = -6.283185307179586476925 * (double) ((t >> s) << s) / (double) N;
                real[(size_t) s][(size_t) t] = (float) std::cos (angle);
                imag[(size_t) s][(size_t) t] = (float) std::sin (angle);
            }
        }

        for (int i = 0; i < N; ++i)
            reversed[(size_t) i] = GridTransform::bitReversed (i);
    }
};

const Tables tables;

// Natural order in, bit-reversed order out; exp (-...) twiddles, or their conjugates.
template <bool conjugate>
inline void forwardStage (int s, const float* __restrict xr, const float* __restrict xi, float* __restrict yr, float* __restrict yi) noexcept
{
    const auto* wr = tables.real[(size_t) s].data();
    const auto* wi = tables.imag[(size_t) s].data();
    const auto sign = conjugate ? -1.0f : 1.0f;

    for (int t = 0; t < half; ++t)
    {
        const auto ar = xr[t], ai = xi[t];
        const auto br = xr[t + half], bi = xi[t + half];
        const auto dr = ar - br, di = ai - bi;
        yr[2 * t] = ar + br;
        yi[2 * t] = ai + bi;
        yr[2 * t + 1] = dr * wr[t] - di * (sign * wi[t]);
        yi[2 * t + 1] = dr * (sign * wi[t]) + di * wr[t];
    }
}

// Bit-reversed order in, natural order out; the stages of forwardStage undone (conjugate
// twiddles), or with the twiddles themselves.
template <bool conjugate>
inline void backwardStage (int s, const float* __restrict xr, const float* __restrict xi, float* __restrict yr, float* __restrict yi) noexcept
{
    const auto* wr = tables.real[(size_t) s].data();
    const auto* wi = tables.imag[(size_t) s].data();
    const auto sign = conjugate ? 1.0f : -1.0f;

    for (int t = 0; t < half; ++t)
    {
        const auto ar = xr[2 * t], ai = xi[2 * t];
        const auto cr = xr[2 * t + 1], ci = xi[2 * t + 1];
        const auto br = cr * wr[t] + ci * (sign * wi[t]);
        const auto bi = ci * wr[t] - cr * (sign * wi[t]);
        yr[t] = ar + br;
        yi[t] = ai + bi;
        yr[t + half] = ar - br;
        yi[t + half] = ai - bi;
    }
}

// The stages alternate between the two buffers; seven of them end in `out`.
template <bool conjugate>
inline void naturalToBitReversed (float* ar, float* ai, float* br, float* bi) noexcept
{
    for (int s = 0; s < stages; ++s)
    {
        forwardStage<conjugate> (s, ar, ai, br, bi);
        std::swap (ar, br);
        std::swap (ai, bi);
    }
}

template <bool conjugate>
inline void bitReversedToNatural (float* ar, float* ai, float* br, float* bi) noexcept
{
    for (int s = stages - 1; s >= 0; --s)
    {
        backwardStage<conjugate> (s, ar, ai, br, bi);
        std::swap (ar, br);
        std::swap (ai, bi);
    }
}

VORNELO_VECTORISED
void forwardKernel (float* ar, float* ai, float* br, float* bi) noexcept
{
    naturalToBitReversed<false> (ar, ai, br, bi);
}

VORNELO_VECTORISED
void backwardKernel (float* ar, float* ai, float* br, float* bi) noexcept
{
    bitReversedToNatural<true> (ar, ai, br, bi);
}

VORNELO_VECTORISED
void backwardToBitReversedKernel (float* ar, float* ai, float* br, float* bi) noexcept
{
    naturalToBitReversed<true> (ar, ai, br, bi);
}

VORNELO_VECTORISED
void forwardFromBitReversedKernel (float* ar, float* ai, float* br, float* bi) noexcept
{
    bitReversedToNatural<false> (ar, ai, br, bi);
}
} // namespace

void GridTransform::forward (float* inReal, float* inImag, float* outReal, float* outImag) noexcept
{
    forwardKernel (inReal, inImag, outReal, outImag);
}

void GridTransform::backward (float* inReal, float* inImag, float* outReal, float* outImag) noexcept
{
    backwardKernel (inReal, inImag, outReal, outImag);
}

void GridTransform::backwardToBitReversed (float* inReal, float* inImag, float* outReal, float* outImag) noexcept
{
    backwardToBitReversedKernel (inReal, inImag, outReal, outImag);
}

void GridTransform::forwardFromBitReversed (float* inReal, float* inImag, float* outReal, float* outImag) noexcept
{
    forwardFromBitReversedKernel (inReal, inImag, outReal, outImag);
}

void GridTransform::unitary (std::complex<float>* data, bool isForward) noexcept
{
    alignas (64) float ar[N], ai[N], br[N], bi[N];
    const auto scale = (float) (1.0 / std::sqrt ((double) N));
    const auto* reversed = tables.reversed.data();

    if (isForward)
    {
        for (int i = 0; i < N; ++i)
        {
            ar[i] = data[i].real();
            ai[i] = data[i].imag();
        }

        forward (ar, ai, br, bi);

        for (int k = 0; k < N; ++k)
            data[k] = { br[reversed[k]] * scale, bi[reversed[k]] * scale };
    }
    else
    {
        for (int k = 0; k < N; ++k)
        {
            ar[reversed[k]] = data[k].real();
            ai[reversed[k]] = data[k].imag();
        }

        backward (ar, ai, br, bi);

        for (int i = 0; i < N; ++i)
            data[i] = { br[i] * scale, bi[i] * scale };
    }
}
