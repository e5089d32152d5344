/*
 * Checks both halves of the modulation: the static functions that turn a destination's sum into a
 * parameter value, and the slots that make those sums. The first test passes sums straight in, so
 * it needs no matrix. The second fills the slots, hands over source values indexed by
 * ModulationSource and reads sums indexed by ModulationDestination; the routing queries after it
 * take no source values.
 */
#include "engine/ModulationMatrix.h"

#include <gtest/gtest.h>

#include <cmath>

// What each destination makes of a sum: +100 % of a source at +1 is a sum of 1; the result stays
// within the parameter's range.
TEST (ModulationMatrix, DestinationScalesAndRanges)
{
    using M = ModulationMatrix;

    struct Case
    {
        const char* what;
        float result, expected;
    };

    // Pitch, level, filter and speed multiply by a power of the sum, the others add to the base:
    // 1000 Hz times 2^6 is 64000, held at 20000, while a potential of 50 - 200 = -150 is held at
    // -100.
    const Case cases[] = {
        { "pitch +1: an octave", M::pitchRatio (1.0f), 2.0f },
        { "pitch -1", M::pitchRatio (-1.0f), 0.5f },
        { "level +1: +24 dB", 20.0f * std::log10 (M::levelGain (1.0f)), 24.0f },
        { "level -0.5: -12 dB", 20.0f * std::log10 (M::levelGain (-0.5f)), -12.0f },
        { "filter +1: 6 octaves", M::filterFrequency (200.0f, 1.0f), 12800.0f },
        { "filter up to its top", M::filterFrequency (1000.0f, 1.0f), 20000.0f },
        { "filter down to its bottom", M::filterFrequency (1000.0f, -1.0f), 30.0f },
        { "speed +1: 16 times", M::simulationSpeed (42.0f, 1.0f), 672.0f },
        { "speed -0.5: a quarter", M::simulationSpeed (42.0f, -0.5f), 10.5f },
        { "speed up to its top", M::simulationSpeed (1000.0f, 1.0f), 10000.0f },
        { "stereoize +1", M::stereoize (0.25f, 0.5f), 0.75f },
        { "stereoize within 0 ... 1", M::stereoize (0.5f, 1.0f), 1.0f },
        { "stereoize not below 0", M::stereoize (0.5f, -1.0f), 0.0f },
        { "wave shift +1", M::waveShape (-0.25f, 0.5f), 0.25f },
        { "wave shift within -1 ... 1", M::waveShape (0.5f, 1.0f), 1.0f },
        { "potential +1: +100", M::potentialAmount (-20.0f, 1.0f), 80.0f },
        { "potential within -100 ... 100", M::potentialAmount (50.0f, -2.0f), -100.0f },
    };

    // The tolerance is relative above 1 (12.8 at 12800) and absolute below, so an expected 0 still
    // has some room.
    for (const auto& c : cases)
        EXPECT_NEAR (c.result, c.expected, 1.0e-3f * std::max (1.0f, std::abs (c.expected))) << c.what;
}

// A destination sums amount times source over the active slots; a slot without a source, a
// destination or an amount does nothing.
TEST (ModulationMatrix, SumsTheActiveSlots)
{
    ModulationMatrix matrix;
    matrix.slots[0] = { ModulationSource::velocity, ModulationDestination::pitch, 0.5f };
    matrix.slots[1] = { ModulationSource::lfo, ModulationDestination::pitch, -1.0f };
    matrix.slots[2] = { ModulationSource::modWheel, ModulationDestination::potentialAmount1, 0.25f };
    matrix.slots[3] = { ModulationSource::off, ModulationDestination::level, 1.0f };
    matrix.slots[4] = { ModulationSource::note, ModulationDestination::off, 1.0f };
    matrix.slots[5] = { ModulationSource::random, ModulationDestination::level, 0.0f };

    ModulationMatrix::Sources sources {};
    sources[(size_t) ModulationSource::velocity] = 0.8f;
    sources[(size_t) ModulationSource::lfo] = 0.5f;
    sources[(size_t) ModulationSource::modWheel] = 1.0f;
    sources[(size_t) ModulationSource::note] = 1.0f;
    sources[(size_t) ModulationSource::random] = 1.0f;

    const auto sums = matrix.sum (sources);
    // Two slots share the pitch: 0.4 from velocity and -0.5 from the LFO leave -0.1.
    EXPECT_FLOAT_EQ (sums[(size_t) ModulationDestination::pitch], 0.5f * 0.8f - 0.5f);
    EXPECT_FLOAT_EQ (sums[(size_t) ModulationDestination::potentialAmount1], 0.25f);
    EXPECT_EQ (sums[(size_t) ModulationDestination::level], 0.0f);

    EXPECT_TRUE (matrix.routesTo (ModulationDestination::pitch));
    // A sum of 0 alone would not show this: slot 5 adds 0 times 1 even if it counted as active.
    EXPECT_FALSE (matrix.routesTo (ModulationDestination::level));
    EXPECT_TRUE (matrix.reads (ModulationSource::lfo));
    EXPECT_FALSE (matrix.reads (ModulationSource::note));
    EXPECT_TRUE (matrix.movesVoices());

    // An amount of 0 switches both pitch slots off though their source and destination stay set,
    // leaving slot 2 alone active.
    matrix.slots[0].amount = matrix.slots[1].amount = 0.0f;
    EXPECT_FALSE (matrix.movesVoices()) << "only the potential is moved, which is global";
}
