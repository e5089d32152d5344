#pragma once

#include "physics/Grid.h"

#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <type_traits>

/** What a voice plays of its simulated wave: one audio sample per complex grid value. The host's
    "Sample Type" choice index (0, 1, 2) is the enumerator's value; `silent` stands for any other.
*/
enum class SampleType : uint32_t
{
    real = 0,
    imaginary = 1,
    squaredMagnitude = 2,
    silent = 3
};

/** The type of the host's choice index; anything but 0, 1 or 2 (after truncation) is silent. */
constexpr SampleType sampleTypeFromChoice (float choice) noexcept
{
    return choice >= 0.0f && choice < 3.0f ? static_cast<SampleType> ((uint32_t) choice) : SampleType::silent;
}

/** One grid value as one audio sample: the real part, the imaginary part, the squared magnitude
    (infinite if either part is, even where the other is a NaN, as for hypot), or 0.
*/
template <SampleType type>
inline float convertSample (float re, float im) noexcept
{
    if constexpr (type == SampleType::real)
        return re;
    else if constexpr (type == SampleType::imaginary)
        return im;
    else if constexpr (type == SampleType::squaredMagnitude)
        return std::isinf (re) || std::isinf (im) ? std::numeric_limits<float>::infinity() : re * re + im * im;
    else
        return 0.0f;
}

/** Calls `function` with the type as a compile-time constant (std::integral_constant), so that a
    loop over samples is compiled once per type, free of the choice.
*/
template <typename Function>
inline decltype (auto) withSampleType (SampleType type, Function&& function)
{
    switch (type)
    {
        case SampleType::real:             return function (std::integral_constant<SampleType, SampleType::real>());
        case SampleType::imaginary:        return function (std::integral_constant<SampleType, SampleType::imaginary>());
        case SampleType::squaredMagnitude: return function (std::integral_constant<SampleType, SampleType::squaredMagnitude>());
        case SampleType::silent:
        default:                           return function (std::integral_constant<SampleType, SampleType::silent>());
    }
}

inline float convertSample (SampleType type, std::complex<float> z) noexcept
{
    return withSampleType (type, [z] (auto t) { return convertSample<decltype (t)::value> (z.real(), z.imag()); });
}

/** A converter that keeps the type it was made for, for code that converts one value at a time
    away from the audio thread (the wave display).
*/
using SampleConverter = float (*) (std::complex<float>);

SampleConverter sampleConverter (SampleType type) noexcept;

/** The Grid::size grid values of `interleaved` (real, imaginary, ...) converted into `samples`;
    each type is a loop free of branches, vectorised.
*/
void convertGrid (SampleType type, const float* interleaved, float* samples) noexcept;
