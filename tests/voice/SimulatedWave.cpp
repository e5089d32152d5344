/*
 * Tests the 128-point wave stepper and the reference transform it is judged by. The transform's
 * scale and sign are pinned first, because later cases use it to make momentum-space starts and to
 * compare the two representations. The stepping cases set a wave, advance it with doTimestep and
 * check what a split step must keep: the norm, a wave nothing acts on, and agreement between
 * position and momentum space. The last case runs start() with and without an operator and
 * compares the result with a wave stepped one by one.
 */
#include "voice/SimulatedWave.h"

#include "support/ReferenceTransform.h"
#include "support/WaveHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
class SimulatedWaveTest : public ::testing::Test
{
protected:
    // The wave holds a pointer to the snapshot, so a test can change the potential after
    // construction. Zero is the baseline: a test that sets no potential runs a free wave.
    SimulatedWaveTest()
    {
        snapshot.potential.fill (0.0f);
    }

    // Declared before the wave, which takes its address.
    Snapshot snapshot = defaultSnapshot();
    SimulatedWave wave { &snapshot };
};
} // namespace

//==============================================================================
TEST (Solver, ForwardTransformOfOnes)
{
    const auto transformed = referenceTransform (Wave (128, 1.0f), true);
    // The transform is unitary: 128 ones sum to 128, and 128 / sqrt (128) = 11.3137.
    EXPECT_NEAR (transformed[0].real(), 11.3137f, 1.0e-4f);
    EXPECT_NEAR (transformed[0].imag(), 0.0f, 1.0e-6f);

    for (size_t k = 1; k < transformed.size(); ++k)
        EXPECT_NEAR (std::abs (transformed[k]), 0.0f, 1.0e-5f) << k;

    EXPECT_LT (maximumDifference (referenceTransform (transformed, false), Wave (128, 1.0f)), 1.0e-6);
}

TEST (Solver, TransformSignConvention)
{
    // A single spike at j = 1 transforms to exp (-2 pi i k / N) / sqrt (N) going forward.
    Wave spike (128);
    spike[1] = 1.0f;
    // At k = 32 the phase is a quarter turn, exp (-i pi / 2) = -i, so the sign of the exponent
    // shows directly in the imaginary part: about -0.0884 forward, +0.0884 backward.
    const auto forward = referenceTransform (spike, true);
    EXPECT_NEAR (forward[32].real(), 0.0f, 1.0e-6f);
    EXPECT_NEAR (forward[32].imag(), -1.0f / std::sqrt (128.0f), 1.0e-6f);
    EXPECT_NEAR (referenceTransform (spike, false)[32].imag(), 1.0f / std::sqrt (128.0f), 1.0e-6f);
}

//==============================================================================
TEST_F (SimulatedWaveTest, NormIsKeptOverAThousandStepsInBothRepresentations)
{
    usePotential (snapshot, scaledShape (3, 0.2f, 0.0f, 37.0f));

    for (const auto momentum : { false, true })
    {
        auto start = shapeWave (0, -0.3f, 0.0f);

        // Both passes begin with the same physical wave, here expressed in momentum space.
        if (momentum)
            start = referenceTransform (start, true);

        wave.set (start, momentum);
        const auto before = norm (wave.values());

        for (int step = 0; step < 1000; ++step)
            wave.doTimestep (0.1f);

        // Single-precision rounding, the 1/sqrt (128) of every transform included, drifts the
        // norm by about 1.5e-4 over the thousand steps; taken back every 16th step, it stays
        // within 3e-6 of where it started.
        EXPECT_NEAR (norm (wave.values()), before, before * 3.0e-6) << (momentum ? "momentum" : "position");
        // Guards the norm check: a wave that never moved would keep its norm too.
        EXPECT_GT (maximumDifference (wave.values(), start), 0.01);
        EXPECT_EQ (wave.isInMomentumSpace(), momentum);
    }
}

TEST_F (SimulatedWaveTest, ZeroStepAndFreeConstantWaveChangeNothing)
{
    const auto shape = shapeWave (5, 0.1f, 0.2f);
    wave.set (shape, false);
    // With dt = 0 each phase factor is 1, so only rounding can change the values.
    wave.doTimestep (0.0f);
    EXPECT_LT (maximumDifference (wave.values(), shape), 1.0e-6);

    // A new wave: the steps keep its own norm.
    wave.set (Wave (128, { 0.5f, -0.25f }), false);
    // A constant wave holds wavenumber 0 alone, whose kinetic phase is 0, and the potential is
    // zero, so even a real step leaves it as it was.
    wave.doTimestep (0.1f);
    EXPECT_LT (maximumDifference (wave.values(), Wave (128, { 0.5f, -0.25f })), 1.0e-6);
}

TEST_F (SimulatedWaveTest, FreeMomentumStepTurnsPhasesOnly)
{
    const auto initial = referenceTransform (shapeWave (0, 0.0f, -0.5f), true);
    wave.set (initial, true);
    wave.doTimestep (0.1f);

    // Without a potential the step multiplies each component by a factor of magnitude 1.
    for (size_t q = 0; q < initial.size(); ++q)
        EXPECT_NEAR (std::abs (wave.values()[q]), std::abs (initial[q]), 1.0e-5f) << q;

    // Wavenumber 1 turns by +dt (2 pi / 128)^2.
    const auto expected = initial[1] * std::polar (1.0f, 0.1f * std::pow (6.2831855f / 128.0f, 2.0f));
    // The angle is small, 0.1 * 0.0491^2, or about 2.4e-4 radians.
    EXPECT_NEAR (wave.values()[1].real(), expected.real(), 1.0e-5f);
    EXPECT_NEAR (wave.values()[1].imag(), expected.imag(), 1.0e-5f);
}

TEST_F (SimulatedWaveTest, MomentumStepIsTheTransformOfThePositionStep)
{
    usePotential (snapshot, scaledShape (4, 0.0f, 0.5f, 0.2f));
    const auto start = shapeWave (1, 0.0f, 0.0f);

    // Shares the snapshot, so both waves step under the same potential.
    SimulatedWave momentumWave (&snapshot);
    wave.set (start, false);
    momentumWave.set (referenceTransform (start, true), true);

    for (int step = 0; step < 10; ++step)
    {
        wave.doTimestep (0.1f);
        momentumWave.doTimestep (0.1f);
    }

    EXPECT_LT (maximumDifference (referenceTransform (wave.values(), true), momentumWave.values()), 1.0e-4);
}

//==============================================================================
// A fresh note's pre-start: a short one as steps; a long one as one rotation where an operator is
// at hand; without one, stepped through, or, where it may wait, taken once an operator comes.
// Either way the wave ends where the same number of steps takes the initial shape.
TEST_F (SimulatedWaveTest, StartTakesThePreStartAsStepsOneRotationOrOnceAnOperatorComes)
{
    struct Case
    {
        const char* name;
        uint64_t preStart;
        bool withOperator, mayWait;
        // Expected results; spectral is checked at the end, for a waiting note after its operator
        // has come.
        bool spectral, waits;
    };

    const Case cases[] = {
        { "short, stepped although an operator is at hand", 5, true, true, false, false },
        { "long, one rotation", 30, true, false, true, false },
        { "long, no operator, stepped", 30, false, false, false, false },
        { "long, no operator, waits", 30, false, true, true, true },
    };

    snapshot.timestep = 0.1f;
    usePotential (snapshot, scaledShape (3, 0.2f, 0.0f, 37.0f));
    // Type, shift and scale must match the shapeWave (0, -0.3f, 0.0f) that the reference starts
    // from.
    snapshot.waveType = 0;
    snapshot.waveShift = -0.3f;
    snapshot.waveScale = 0.0f;
    snapshot.fft = false;

    SpectralOperator::Key key;
    // The operator must be built for the snapshot's own potential and timestep, or its rotation
    // would not equal the steps.
    key.potential = snapshot.potential;
    key.timestep = snapshot.timestep;
    const SpectralOperator op (key);

    for (const auto& c : cases)
    {
        snapshot.preStartTimesteps = c.preStart;

        SimulatedWave reference (&snapshot);
        reference.set (shapeWave (0, -0.3f, 0.0f), false);
        for (uint64_t s = 0; s < c.preStart; ++s)
            reference.doTimestep (snapshot.timestep);

        SimulatedWave started (&snapshot);
        // The operator and the permission to wait are set before start(), which chooses the route.
        started.useOperator (c.withOperator ? &op : nullptr);
        started.setPreStartMayWait (c.mayWait);
        started.start();

        EXPECT_EQ (started.isWaitingForOperator(), c.waits) << c.name;

        if (c.waits)
        {
            EXPECT_FALSE (started.isSpectral()) << c.name;
            // While waiting, the wave is still the initial shape exactly, with no pre-start step
            // taken.
            EXPECT_EQ (started.values(), shapeWave (0, -0.3f, 0.0f)) << c.name;
            started.useOperator (&op);
            started.startWaitingNote();
            EXPECT_FALSE (started.isWaitingForOperator()) << c.name;
        }

        EXPECT_EQ (started.isSpectral(), c.spectral) << c.name;
        // The pre-start must visibly move the wave, or one that skipped it could pass the
        // comparison below.
        ASSERT_GT (maximumDifference (reference.values(), shapeWave (0, -0.3f, 0.0f)), 0.01) << c.name;
        EXPECT_LT (maximumDifference (started.currentWave(), reference.values()), 1.0e-5) << c.name;
    }
}
