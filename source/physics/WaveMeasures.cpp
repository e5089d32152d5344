#include "physics/WaveMeasures.h"

#include "physics/Grid.h"
#include "physics/GridTransform.h"

#include <algorithm>
#include <cmath>

namespace
{
/** The mean of `coordinate (n)` over |values_n|^2, 0 without norm. */
template <typename Coordinate>
float meanOver (const std::complex<float>* values, Coordinate&& coordinate) noexcept
{
    auto weighted = 0.0, norm = 0.0;

    for (int n = 0; n < Grid::size; ++n)
    {
        const auto p = (double) std::norm (values[n]);
        weighted += p * coordinate (n);
        norm += p;
    }

    const auto mean = norm > 0.0 && std::isfinite (norm) ? weighted / norm : 0.0;
    return (float) std::clamp (mean, -1.0, 1.0);
}
} // namespace

WaveMeasures::Measures WaveMeasures::of (const std::complex<float>* values, bool momentumSpace) noexcept
{
    std::complex<float> other[Grid::size];
    std::copy (values, values + Grid::size, other);
    GridTransform::unitary (other, ! momentumSpace);

    const auto* positions = momentumSpace ? other : values;
    const auto* spectrum = momentumSpace ? values : other;

    Measures measures;
    measures.position = meanOver (positions, [] (int n) { return ((double) n / (double) Grid::size - 0.5) * 2.0; });
    measures.momentum = meanOver (spectrum, [] (int m) { return (double) (m < Grid::size / 2 ? m : m - Grid::size) / (double) (Grid::size / 2); });
    return measures;
}
