#pragma once

#include <algorithm>
#include <cmath>

/** The last stage before the bus. Every sample within -1 dBFS passes untouched, bit for bit;
    above that it bends softly (a tanh knee, with slope 1 where it starts) towards +6 dBFS, which
    it never exceeds, whatever comes in. A sample that is not a number becomes silence. Normal
    patches never reach it. Audio thread.
*/
struct OutputSafety
{
    static constexpr float threshold = 0.891250938f;   // -1 dBFS
    static constexpr float ceiling = 2.0f;             // +6 dBFS

    static float process (float x) noexcept
    {
        if (std::abs (x) <= threshold)
            return x;

        if (std::isnan (x))
            return 0.0f;

        constexpr auto knee = ceiling - threshold;
        const auto bent = threshold + knee * std::tanh ((std::abs (x) - threshold) / knee);
        return std::copysign (std::min (bent, ceiling), x);
    }

    static void process (float* samples, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
            samples[i] = process (samples[i]);
    }
};
