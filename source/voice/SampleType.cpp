#include "voice/SampleType.h"

#include "common/Vectorised.h"

#include <algorithm>

namespace
{
/** |z|^2 of the grid's interleaved values, infinite where either part is. */
VORNELO_VECTORISED
void squaredMagnitudes (const float* __restrict values, float* __restrict out) noexcept
{
    constexpr auto infinity = std::numeric_limits<float>::infinity();

    for (int j = 0; j < Grid::size; ++j)
    {
        const auto re = values[2 * j], im = values[2 * j + 1];
        const auto infinite = ((int) (std::abs (re) == infinity) | (int) (std::abs (im) == infinity)) != 0;
        out[j] = infinite ? infinity : re * re + im * im;
    }
}
} // namespace

SampleConverter sampleConverter (SampleType type) noexcept
{
    return withSampleType (type, [] (auto t) -> SampleConverter
    {
        return [] (std::complex<float> z) { return convertSample<decltype (t)::value> (z.real(), z.imag()); };
    });
}

void convertGrid (SampleType type, const float* interleaved, float* samples) noexcept
{
    switch (type)
    {
        case SampleType::real:
            for (int j = 0; j < Grid::size; ++j)
                samples[j] = interleaved[2 * j];
            break;

        case SampleType::imaginary:
            for (int j = 0; j < Grid::size; ++j)
                samples[j] = interleaved[2 * j + 1];
            break;

        case SampleType::squaredMagnitude:
            squaredMagnitudes (interleaved, samples);
            break;

        case SampleType::silent:
        default:
            std::fill (samples, samples + Grid::size, 0.0f);
            break;
    }
}
