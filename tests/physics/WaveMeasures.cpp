#include "physics/WaveMeasures.h"

#include "physics/Grid.h"
#include "physics/GridTransform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// A wave all at one point sits at that point, its spectrum flat (the mean wavenumber of -64 ... 63
// is -1/2); a plane wave e^{2 pi i m n / 128} has momentum m;
// the measures are the same from either representation, and silence measures 0.
TEST (WaveMeasures, PointsAndPlaneWaves)
{
    struct Case
    {
        int point;          // -1: a plane wave
        int wavenumber;
        float position, momentum;
    };

    const Case cases[] = {
        { 0, 0, -1.0f, -1.0f / 128.0f },
        { 64, 0, 0.0f, -1.0f / 128.0f },
        { 96, 0, 0.5f, -1.0f / 128.0f },
        { -1, 16, 0.0f, 0.25f },
        { -1, -32, 0.0f, -0.5f },
        { -1, 63, 0.0f, 63.0f / 64.0f },
    };

    for (const auto& c : cases)
    {
        std::vector<std::complex<float>> wave ((size_t) Grid::size);

        for (int n = 0; n < Grid::size; ++n)
        {
            if (c.point >= 0)
                wave[(size_t) n] = n == c.point ? 1.0f : 0.0f;
            else
                wave[(size_t) n] = std::polar (0.1f, 6.2831855f * (float) (c.wavenumber * n) / (float) Grid::size);
        }

        const auto measures = WaveMeasures::of (wave.data(), false);

        // A plane wave spreads evenly over the grid: its mean position is the grid's mean.
        const auto expectedPosition = c.point >= 0 ? c.position : -1.0f / (float) Grid::size;
        EXPECT_NEAR (measures.position, expectedPosition, 1.0e-4f) << c.point << " " << c.wavenumber;
        EXPECT_NEAR (measures.momentum, c.momentum, 1.0e-4f) << c.point << " " << c.wavenumber;

        GridTransform::unitary (wave.data(), true);
        const auto fromSpectrum = WaveMeasures::of (wave.data(), true);
        EXPECT_NEAR (fromSpectrum.position, measures.position, 1.0e-4f);
        EXPECT_NEAR (fromSpectrum.momentum, measures.momentum, 1.0e-4f);
    }

    const std::vector<std::complex<float>> silence ((size_t) Grid::size);
    const auto none = WaveMeasures::of (silence.data(), false);
    EXPECT_EQ (none.position, 0.0f);
    EXPECT_EQ (none.momentum, 0.0f);
}
