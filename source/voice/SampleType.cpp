/*
 * Turns complex grid values into audio samples, one at a time through a plain function pointer or
 * a whole grid per call. Either way the type is resolved before any value is read, so no per-value
 * work depends on the choice.
 */
#include "voice/SampleType.h"

#include "common/Vectorised.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace
{
inline uint32_t bitsOf (float x) noexcept
{
    uint32_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    return bits;
}

/** |z|^2 of the grid's interleaved values, infinite where either part is (even where the
    other is not a number). The test for infinity is on the bits, so that the loop has no branch
    and vectorises.
*/
VORNELO_VECTORISED
void squaredMagnitudes (const float* __restrict values, float* __restrict out) noexcept
{
    // With the sign bit cleared, both infinities equal infinityBits, while a NaN has further
    // mantissa bits set and does not match.
    constexpr uint32_t magnitudeBits = 0x7fffffffu, infinityBits = 0x7f800000u;

    for (int j = 0; j < Grid::size; ++j)
    {
        const auto re = values[2 * j], im = values[2 * j + 1];
        const auto squared = re * re + im * im;
        const auto infinite = (uint32_t) ((bitsOf (re) & magnitudeBits) == infinityBits)
                            | (uint32_t) ((bitsOf (im) & magnitudeBits) == infinityBits);
        // Unsigned wraparound turns 1 into all ones and leaves 0 as 0. For re infinite and im NaN,
        // squared is NaN, but the full mask discards it and yields 0x7f800000.
        const auto mask = 0u - infinite;
        const auto bits = (bitsOf (squared) & ~mask) | (infinityBits & mask);
        std::memcpy (out + j, &bits, sizeof (bits));
    }
}
} // namespace

SampleConverter sampleConverter (SampleType type) noexcept
{
    return withSampleType (type, [] (auto t) -> SampleConverter
    {
        // Captures nothing, taking the type from decltype (t), since only a captureless lambda
        // converts to a function pointer.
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

        // Values outside the enumerators also end here, so samples is always filled.
        case SampleType::silent:
        default:
            std::fill (samples, samples + Grid::size, 0.0f);
            break;
    }
}
