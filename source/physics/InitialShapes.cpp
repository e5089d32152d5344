/*
 * Evaluates one of seven curves, picked by a type number, at the 128 grid points, with a shift
 * that moves it and a scale that sets its width or steepness. Centred shapes put their middle at
 * half the shift, so a shift of 1 reaches the grid's right edge. `generate` runs `fill` on a local
 * array and turns the floats into complex values, while an unknown type gives false from `fill`
 * and an empty list from `generate`.
 */
#include "physics/InitialShapes.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float twoPi = 6.2831855f;
constexpr float eFloat = 2.7182817f;

/** Position of grid point i: the grid covers [-0.5, 0.5) with point 64 at 0. */
float gridPosition (size_t i)
{
    return (float) i * 0.0078125f - 0.5f;
}

/** Width factor of the periodic shapes' window: 7^-scale, taken in double. */
float windowFactor (float scale)
{
    return (float) std::pow (7.0, (double) -scale);
}

// The peak is 1 and the lower of the two edges is brought to 0. `width` is the reciprocal of the
// standard deviation: scale 1 gives e, a deviation of about 0.37 grid lengths.
float gaussian (float x, float shift, float scale)
{
    const auto centre = 0.5f * shift;
    const auto width = std::pow (eFloat, 2.75f - 1.75f * scale);
    const auto k = (double) width * 0.7071067811865475;

    const auto bell = [k] (float distance)
    {
        const auto kd = k * (double) distance;
        return (float) std::pow (2.7182817459106445, -(kd * kd));
    };

    const auto edgeMinimum = std::min (bell (0.5f - centre), bell (-0.5f - centre));
    return (bell (x - centre) - edgeMinimum) / (1.0f - edgeMinimum);
}

float sine (float x, float shift, float scale)
{
    const auto centre = 0.5f * shift;
    const auto c = windowFactor (scale);

    const auto wave = [centre, c] (float y)
    {
        const auto u = (y - centre) * c;
        return std::abs (u) <= 0.5f ? -std::sin (twoPi * u) : 0.0f;
    };

    // When the domain lies within the monotonic middle half of the period, stretch the larger
    // edge magnitude to 1.
    auto factor = 1.0f;

    // The farther edge lies (|shift| + 1) / 2 from the centre, so this asks whether it is within a
    // quarter period. With shift 0 and scale 1, c is 1/7 and the factor about 2.3.
    if ((std::abs (shift) + 1.0f) * c < 0.5f)
        factor = 1.0f / std::max (std::abs (wave (-0.5f)), std::abs (wave (0.5f)));

    return factor * wave (x);
}

float cosine (float x, float shift, float scale)
{
    const auto centre = 0.5f * shift;
    const auto c = windowFactor (scale);

    const auto wave = [centre, c] (float y)
    {
        const auto u = (y - centre) * c;
        return std::abs (u) <= 0.5f ? std::cos (twoPi * u) : 0.0f;
    };

    // Both edges are inside the window here, so the inverted cosine can be stretched to run from
    // -1 at the centre to 1 at the lower edge.
    if ((std::abs (shift) + 1.0f) * c < 1.0f)
    {
        const auto edgeMinimum = std::min (wave (0.5f), wave (-0.5f));
        const auto o = 2.0f / (1.0f - edgeMinimum);
        return -1.0f - wave (x) * o + o;
    }

    return -wave (x);
}

float parabola (float x, float shift, float scale)
{
    const auto centre = 0.5f * shift;
    // Scale 0 gives exponent 2, a true parabola; -1 gives about 0.25 and 1 about 28.
    const auto exponent = (std::pow (15.0f, scale) - 0.06666667f) * 1.875f + 0.25f;

    const auto curve = [centre, exponent] (float y)
    {
        return std::pow (std::abs (y - centre) * 2.0f, exponent);
    };

    return curve (x) / std::max (curve (0.5f), curve (-0.5f));
}

float barrier (size_t index, float x, float shift, float scale)
{
    // The spike stays at the grid's middle whatever the shift; only the parabola around it moves.
    if (index == Grid::size / 2)
        return 99.0f;

    const auto centre = 0.5f * shift;
    return ((4.0f * scale) / (3.0f * shift + 1.0f)) * (x - centre) * (x - centre);
}

float sawtooth (size_t index, float shift, float scale)
{
    // Scale 0 gives an exponent of about 1, hence straight ramps; at -1 it is near 0 and the shape
    // is almost square.
    const auto exponent = (std::pow (15.015015f, scale) - 0.0666f) * 1.0702808f + 0.001f;
    const auto a = (float) index * 0.0078125f - 0.5f * shift;
    // Subtracting the floor wraps negative positions too: -0.25 becomes 0.75, so the shape is
    // periodic over the grid.
    const auto wrapped = (double) a - std::floor ((double) a);
    const auto w = (float) (wrapped - 0.5);
    const auto v = std::pow (std::abs (w) * 2.0f, exponent);
    return w > 0.0f ? -v : v;
}

float square (float x, float shift, float scale)
{
    const auto u = (x - 0.5f * shift) * windowFactor (scale);

    if (std::abs (u) > 0.5f)
        return 0.0f;

    return u <= 0.0f ? 1.0f : -1.0f;
}
} // namespace

bool InitialShapes::fill (unsigned long type, float shift, float scale, float* destination) noexcept
{
    // Rejected before any write, so `destination` is untouched; it also leaves 6 as the only type
    // reaching `default`.
    if (type > 6)
        return false;

    for (size_t i = 0; i < (size_t) Grid::size; ++i)
    {
        const auto x = gridPosition (i);

        switch (type)
        {
            case 0:  destination[i] = gaussian (x, shift, scale); break;
            case 1:  destination[i] = sine (x, shift, scale); break;
            case 2:  destination[i] = cosine (x, shift, scale); break;
            case 3:  destination[i] = parabola (x, shift, scale); break;
            case 4:  destination[i] = barrier (i, x, shift, scale); break;
            case 5:  destination[i] = sawtooth (i, shift, scale); break;
            default: destination[i] = square (x, shift, scale); break;
        }
    }

    return true;
}

list<std::complex<float>> InitialShapes::generate (unsigned long type, float shift, float scale)
{
    float values[Grid::size];

    if (! fill (type, shift, scale, values))
        return {};

    return list<std::complex<float>> ((size_t) Grid::size, [&values] (size_t i) { return std::complex<float> (values[i]); });
}
