/*
 * Checks the values a Snapshot works out from a processor's host parameters at a given sample
 * rate. The tests change parameters on a real processor, through setParameter or by writing the
 * raw values, then update a snapshot and compare its gain, stereo, potential and timing fields
 * with known numbers. The last two tests keep one snapshot across several updates, to see when it
 * counts as stale and how it takes values that are not numbers.
 */
#include "engine/Snapshot.h"

#include "plugin/PluginProcessor.h"
#include "support/TestHelpers.h"
#include "physics/InitialShapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
class SnapshotTest : public ::testing::Test
{
protected:
    // Starts from a new Snapshot on every call, so the result depends on the parameters as they
    // stand now and on the rate, not on an earlier update.
    Snapshot snapshotAt (float sampleRate)
    {
        Snapshot snapshot;
        snapshot.update (processor.hostValues, sampleRate);
        return snapshot;
    }

    // GoogleTest builds a new fixture for each test, so a parameter changed in one test does not
    // reach the next. Within a test the changes add up.
    VorneloAudioProcessor processor;
};
} // namespace

TEST_F (SnapshotTest, DefaultsAt44100)
{
    const auto p = snapshotAt (44100.0f);

    // -24 dB as a factor: 10^(-24 / 20) = 0.0630957.
    EXPECT_NEAR (p.gain, 0.0630957f, 1.0e-6f);
    EXPECT_EQ (p.numberOfVoices, 16.0f);
    EXPECT_EQ (p.portamento, 0.0f);
    EXPECT_NEAR (p.attack, 0.001304f, 1.0e-6f);
    EXPECT_NEAR (p.decay, 0.000522f, 1.0e-6f);
    EXPECT_NEAR (p.release, 0.999478f, 1.0e-6f);
    EXPECT_EQ (p.sustain, 0.25f);
    // 44100 / (42 * 10) = 105, the formula SimulationTiming checks; 10 timesteps per simulated
    // second also give the timestep of 0.1.
    EXPECT_EQ (p.samplesPerTimestep, 105.0f);
    EXPECT_EQ (p.timestep, 0.1f);
    EXPECT_EQ (p.preStartTimesteps, 0u);
    EXPECT_EQ (p.sampleType, SampleType::squaredMagnitude);
    EXPECT_TRUE (p.schroedinger);
    EXPECT_FALSE (p.fft);
    EXPECT_FLOAT_EQ (p.reverbMix, 0.15f);
    EXPECT_EQ (p.filterFrequency, 20000.0f);
    EXPECT_FLOAT_EQ (p.filterResonance, 0.71f);
    EXPECT_EQ (p.filterEnvelopeAmount, 0.0f);
    EXPECT_EQ (p.waveType, 0);

    ASSERT_EQ (p.potential.size(), Grid::size);
    for (size_t i = 0; i < p.potential.size(); ++i)
        EXPECT_EQ (p.potential[i], 0.0f);
}

TEST_F (SnapshotTest, GainEnds)
{
    setParameter (processor, "Gain", -64.0f);
    // 10^(-64 / 20) = 0.000631, so this setting is still a small gain and not silence.
    EXPECT_NEAR (snapshotAt (44100.0f).gain, 0.000631f, 1.0e-6f);
    setParameter (processor, "Gain", 0.0f);
    EXPECT_EQ (snapshotAt (44100.0f).gain, 1.0f);
}

TEST_F (SnapshotTest, StereoGains)
{
    struct Case
    {
        float stereoize;
        size_t index;
        float expected, tolerance;
    };

    // Entry i is 1 - s / 2 * (1 + tanh ((i / 128 - 0.5) * 2 pi)), with s = stereoize / 100. At
    // entry 64 the tanh is 0, which leaves 1 - s / 2: exactly 0.5 at 100 and 0.75 at 50, hence the
    // tolerance of 0 there.
    const Case cases[] = {
        { 100.0f, 0, 0.99814f, 1.0e-5f },
        { 100.0f, 64, 0.5f, 0.0f },
        { 100.0f, 127, 0.00206f, 1.0e-5f },
        { 50.0f, 64, 0.75f, 0.0f },
        { 50.0f, 127, 0.50103f, 1.0e-5f },
    };

    for (const auto& c : cases)
    {
        setParameter (processor, "Stereoize", c.stereoize);
        const auto p = snapshotAt (44100.0f);
        ASSERT_EQ (p.stereoGains.size(), 128u);
        EXPECT_NEAR (p.stereoGains[c.index], c.expected, c.tolerance) << "stereoize " << c.stereoize << " entry " << c.index;
    }

    setParameter (processor, "Stereoize", 0.0f);
    const auto flat = snapshotAt (44100.0f);
    for (size_t i = 0; i < 128; ++i)
        EXPECT_EQ (flat.stereoGains[i], 1.0f);
}

TEST_F (SnapshotTest, PotentialCombinesBothShapesByAmount)
{
    setParameter (processor, "Potential Type 1", 3.0f);
    setParameter (processor, "Potential Amount 1", 2.0f);
    setParameter (processor, "Potential Type 2", 4.0f);
    setParameter (processor, "Potential Scale 2", 1.0f);
    setParameter (processor, "Potential Amount 2", -0.5f);

    const auto p = snapshotAt (44100.0f);
    const auto parabola = InitialShapes::generate (3, 0.0f, 0.0f);
    const auto barrier = InitialShapes::generate (4, 0.0f, 1.0f);

    ASSERT_EQ (p.potential.size(), Grid::size);
    for (size_t i = 0; i < Grid::size; ++i)
        EXPECT_EQ (p.potential[i], 2.0f * parabola[i].real() + -0.5f * barrier[i].real()) << "point " << i;

    // The loop takes its expected values from InitialShapes, so a change to a shape would pass it;
    // this literal pins one point independently.
    EXPECT_EQ (p.potential[64], -49.5f);
}

TEST_F (SnapshotTest, SimulationTiming)
{
    setParameter (processor, "Pre-start simulated sec", 1000.0f);
    setParameter (processor, "Timesteps / Simulated sec", 100.0f);
    auto p = snapshotAt (48000.0f);
    EXPECT_EQ (p.preStartTimesteps, 100000u);
    EXPECT_EQ (p.timestep, 0.01f);
    EXPECT_EQ (p.samplesPerTimestep, 48000.0f / (42.0f * 100.0f));

    // The 100 timesteps set above still hold, but the divisor is now 0, and the field must carry
    // the resulting infinity.
    setParameter (processor, "Simulated sec / Real sec", 0.0f);
    p = snapshotAt (48000.0f);
    EXPECT_TRUE (std::isinf (p.samplesPerTimestep));
}

// The snapshot is current while every host value holds the bits it last read, at the same rate:
// a change of any one parameter, or of the rate, makes it stale until the next update; a value
// that is not a number stays current while it stays the same.
TEST_F (SnapshotTest, IsCurrentUntilAnyValueOrTheRateChanges)
{
    Snapshot snapshot;
    snapshot.update (processor.hostValues, 44100.0f);
    EXPECT_TRUE (snapshot.isCurrent (processor.hostValues, 44100.0f));
    EXPECT_FALSE (snapshot.isCurrent (processor.hostValues, 48000.0f));

    for (size_t i = 0; i < processor.hostValues.size(); ++i)
    {
        const auto& id = ParameterTable::rows[i].id;
        auto& value = *processor.valueTreeState.getRawParameterValue (juce::String (id.data(), id.size()));
        const auto before = value.load();

        // The smallest possible step shows that no tolerance is applied. NaN differs from itself
        // under ==, so a comparison by value would never find the snapshot current again after the
        // update.
        for (const auto changed : { std::nextafter (before, 1.0e9f), std::numeric_limits<float>::quiet_NaN() })
        {
            value = changed;
            EXPECT_FALSE (snapshot.isCurrent (processor.hostValues, 44100.0f)) << id;
            snapshot.update (processor.hostValues, 44100.0f);
            EXPECT_TRUE (snapshot.isCurrent (processor.hostValues, 44100.0f)) << id;
        }

        value = before;
        EXPECT_FALSE (snapshot.isCurrent (processor.hostValues, 44100.0f)) << id;
        // Makes the snapshot current again before the next parameter; otherwise it would still be
        // stale from this one, and the next check would pass even if that parameter were ignored.
        snapshot.update (processor.hostValues, 44100.0f);
    }
}

// A wave type that is no shape (a value that is not a number, or far out of range, as a host may
// send) names no shape: the note starts silent, and reading it is defined behaviour.
TEST_F (SnapshotTest, AWaveTypeThatIsNoShapeStartsSilent)
{
    // Written directly, past setParameter, so that the bad values arrive unchanged. Converting NaN
    // or a float beyond the range of int to int is undefined in C++, so the range has to be
    // checked before the conversion.
    auto& value = *processor.valueTreeState.getRawParameterValue ("Wave Type");
    auto snapshot = snapshotAt (44100.0f);

    for (const auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -1.0e30f, 1.0e30f })
    {
        value = bad;
        snapshot.update (processor.hostValues, 44100.0f);
        EXPECT_EQ (snapshot.waveType, -1) << bad;
    }

    // The same snapshot must recover from -1 once a real shape is sent.
    value = 2.0f;
    snapshot.update (processor.hostValues, 44100.0f);
    EXPECT_EQ (snapshot.waveType, 2);
}
