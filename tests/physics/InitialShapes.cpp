/*
 * Checks the generated starting shapes in two ways: single points against a table of known values,
 * and whole waves against properties such as order, finiteness and length. Each wave is generated
 * afresh from a type, a shift and a scale, so the tests share nothing but the constant table and
 * can run in any order.
 */
#include "physics/InitialShapes.h"

#include <gtest/gtest.h>

namespace
{
struct ShapePoint
{
    unsigned long type;
    // For type 5 a shift of 0.5 moves the shape 32 points to the right and wraps it: point 32
    // takes the 1 of point 0, and point 0 takes the -0.5 of point 96.
    float shift, scale;
    size_t index;
    // A tolerance of 0 demands the exact float; the others leave room for rounding or for an
    // expected value written with few digits.
    float expected, tolerance;
};

// Points fixed by the shape definitions: centres, edges, quarter points and the jumps.
const ShapePoint shapePoints[] = {
    { 0, 0.0f, 0.0f, 64, 1.0f, 0.0f },
    { 0, 0.0f, 0.0f, 0, 0.0f, 0.0f },
    { 0, 0.0f, 0.0f, 60, 0.887f, 0.001f },
    { 0, 0.0f, 0.0f, 68, 0.887f, 0.001f },
    { 0, 0.0f, 0.0f, 127, 8.7e-14f, 1.0e-14f },
    { 1, 0.0f, 0.0f, 32, 1.0f, 1.0e-6f },
    { 1, 0.0f, 0.0f, 96, -1.0f, 1.0e-6f },
    { 1, 0.0f, 0.0f, 0, 0.0f, 1.0e-6f },
    { 1, 0.0f, 0.0f, 64, 0.0f, 1.0e-6f },
    { 1, 0.0f, 1.0f, 0, 1.0f, 0.0f },
    { 1, 0.0f, 1.0f, 127, -0.985f, 0.001f },
    { 2, 0.0f, 0.0f, 0, 1.0f, 0.0f },
    { 2, 0.0f, 0.0f, 64, -1.0f, 0.0f },
    { 3, 0.0f, 0.0f, 0, 1.0f, 0.0f },
    { 3, 0.0f, 0.0f, 32, 0.25f, 1.0e-6f },
    { 3, 0.0f, 0.0f, 64, 0.0f, 0.0f },
    { 4, 0.0f, 0.0f, 64, 99.0f, 0.0f },
    { 4, 0.7f, -0.3f, 64, 99.0f, 0.0f },
    { 4, 0.0f, 0.0f, 10, 0.0f, 0.0f },
    { 4, 0.0f, 1.0f, 0, 1.0f, 0.0f },
    { 4, 0.0f, 1.0f, 32, 0.25f, 0.0f },
    { 4, 0.0f, -1.0f, 0, -1.0f, 0.0f },
    { 5, 0.0f, 0.0f, 0, 1.0f, 0.0f },
    { 5, 0.0f, 0.0f, 32, 0.5f, 1.0e-6f },
    { 5, 0.0f, 0.0f, 64, 0.0f, 0.0f },
    { 5, 0.0f, 0.0f, 96, -0.5f, 1.0e-6f },
    { 5, 0.0f, 0.0f, 127, -0.984375f, 1.0e-6f },
    { 5, 0.5f, 0.0f, 0, -0.5f, 1.0e-6f },
    { 5, 0.5f, 0.0f, 31, -0.984375f, 1.0e-6f },
    { 5, 0.5f, 0.0f, 32, 1.0f, 0.0f },
    { 5, -0.5f, 0.0f, 0, 0.5f, 1.0e-6f },
    { 5, -0.5f, 0.0f, 95, -0.984375f, 1.0e-6f },
    { 5, -0.5f, 0.0f, 96, 1.0f, 0.0f },
};
} // namespace

TEST (InitialShapes, ShapesAtTheirDefiningPoints)
{
    for (const auto& p : shapePoints)
    {
        const auto wave = InitialShapes::generate (p.type, p.shift, p.scale);
        // Must stop the test here, since an empty list would make the index below run past its
        // end.
        ASSERT_EQ (wave.size(), Grid::size);
        EXPECT_NEAR (wave[p.index].real(), p.expected, p.tolerance)
            << "type " << p.type << " shift " << p.shift << " scale " << p.scale << " point " << p.index;
    }
}

TEST (InitialShapes, SquareSplitsAtTheCentre)
{
    const auto wave = InitialShapes::generate (6, 0.0f, 0.0f);

    // The centre point belongs to the upper level, so 65 points are 1 and the remaining 63 are -1.
    for (size_t i = 0; i < Grid::size; ++i)
        EXPECT_EQ (wave[i].real(), i <= 64 ? 1.0f : -1.0f) << "point " << i;
}

TEST (InitialShapes, SineIsScaledWhenTheDomainIsInsideTheMiddleHalf)
{
    const auto wave = InitialShapes::generate (1, 0.0f, 1.0f);

    // The comparison is strict, so a flat stretch between neighbours fails as well as a rise.
    for (size_t i = 1; i < Grid::size; ++i)
        EXPECT_LT (wave[i].real(), wave[i - 1].real()) << "point " << i;
}

TEST (InitialShapes, EveryShapeIsRealOnTheFullGrid)
{
    const float controls[] = { -1.0f, -0.37f, 0.0f, 0.5f, 1.0f };

    // Seven types with 25 pairs of controls, both extremes and zero included, give 175 waves.
    for (unsigned long type = 0; type < 7; ++type)
        for (auto shift : controls)
            for (auto scale : controls)
            {
                const auto wave = InitialShapes::generate (type, shift, scale);
                ASSERT_EQ (wave.size(), Grid::size);

                for (size_t i = 0; i < wave.size(); ++i)
                {
                    EXPECT_EQ (wave[i].imag(), 0.0f);
                    EXPECT_TRUE (std::isfinite (wave[i].real())) << "type " << type << " shift " << shift << " scale " << scale << " point " << i;
                }
            }
}

TEST (InitialShapes, UnknownTypeGivesAnEmptyList)
{
    // Types run from 0 to 6, so 7 is the first value past the end. The empty list is the only sign
    // of an unknown type here, so a caller has to look at the size before indexing.
    EXPECT_EQ (InitialShapes::generate (7, 0.0f, 0.0f).size(), 0u);
    EXPECT_EQ (InitialShapes::generate (1000, 0.5f, 0.5f).size(), 0u);
}
