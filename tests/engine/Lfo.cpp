#include "engine/Lfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

// Each shape at quarter-cycle points: sine and triangle rise from 0, the saw climbs from -1, the
// square is high in the first half.
TEST (Lfo, ShapesAtQuarterCycles)
{
    struct Case
    {
        Lfo::Shape shape;
        float at[4];          // phase 0, 1/4, 1/2, 3/4
    };

    const Case cases[] = {
        { Lfo::Shape::sine, { 0.0f, 1.0f, 0.0f, -1.0f } },
        { Lfo::Shape::triangle, { 0.0f, 1.0f, 0.0f, -1.0f } },
        { Lfo::Shape::sawUp, { -1.0f, -0.5f, 0.0f, 0.5f } },
        { Lfo::Shape::square, { 1.0f, 1.0f, -1.0f, -1.0f } },
    };

    for (const auto& c : cases)
    {
        Lfo lfo;
        lfo.restart (1);

        for (int quarter = 0; quarter < 4; ++quarter)
        {
            EXPECT_NEAR (lfo.value (c.shape), c.at[quarter], 1.0e-6f) << (int) c.shape << " at quarter " << quarter;
            lfo.advance (0.25);
        }
    }
}

// Sample and hold keeps one value through a cycle and draws another at the next; the same seed
// draws the same values, and they cover -1 ... 1.
TEST (Lfo, SampleAndHoldDrawsOncePerCycle)
{
    Lfo a, b;
    a.restart (7);
    b.restart (7);
    std::set<float> seen;
    auto low = 1.0f, high = -1.0f;

    for (int cycle = 0; cycle < 200; ++cycle)
    {
        const auto held = a.value (Lfo::Shape::sampleAndHold);
        a.advance (0.5);
        EXPECT_EQ (a.value (Lfo::Shape::sampleAndHold), held);
        a.advance (0.5);
        b.advance (1.0);
        EXPECT_EQ (a.value (Lfo::Shape::sampleAndHold), b.value (Lfo::Shape::sampleAndHold));
        seen.insert (held);
        low = std::min (low, held);
        high = std::max (high, held);
    }

    EXPECT_GT (seen.size(), 190u);
    EXPECT_GE (low, -1.0f);
    EXPECT_LE (high, 1.0f);
    EXPECT_LT (low, -0.9f);
    EXPECT_GT (high, 0.9f);
}

// The sync choices as note lengths in quarter notes, and the rate they give at a tempo; "Off"
// and a tempo the host does not give run at the free rate.
TEST (Lfo, SyncedRatesFromTheTempo)
{
    struct Case
    {
        int choice;
        double beats;
    };

    const Case cases[] = {
        { 0, 0.0 }, { 1, 16.0 }, { 2, 8.0 }, { 3, 4.0 },
        { 4, 3.0 }, { 5, 2.0 }, { 6, 4.0 / 3.0 },
        { 7, 1.5 }, { 8, 1.0 }, { 9, 2.0 / 3.0 },
        { 10, 0.75 }, { 11, 0.5 }, { 12, 1.0 / 3.0 },
        { 13, 0.375 }, { 14, 0.25 }, { 15, 1.0 / 6.0 },
        { 16, 0.1875 }, { 17, 0.125 }, { 18, 1.0 / 12.0 },
        { 19, 0.0 }, { -1, 0.0 },
    };

    for (const auto& c : cases)
    {
        EXPECT_DOUBLE_EQ (Lfo::beatsPerCycle (c.choice), c.beats) << c.choice;

        const auto expected = c.beats > 0.0 ? 120.0 / 60.0 / c.beats : 3.0;
        EXPECT_DOUBLE_EQ (Lfo::cyclesPerSecond (3.0f, c.choice, 120.0), expected) << c.choice;
        EXPECT_DOUBLE_EQ (Lfo::cyclesPerSecond (3.0f, c.choice, 0.0), 3.0) << c.choice;
    }

    EXPECT_EQ (Lfo::cyclesPerSecond (std::nanf (""), 0, 120.0), 0.0);
    EXPECT_EQ (Lfo::cyclesPerSecond (-1.0f, 0, 120.0), 0.0);
}

// Locked to the transport the phase is the position's fractional part; moving to the next cycle
// draws a new held value, staying within one keeps it. Values that are not numbers leave it.
TEST (Lfo, LocksToTheTransport)
{
    Lfo lfo;
    lfo.restart (3);
    lfo.lockTo (5.25);
    EXPECT_DOUBLE_EQ (lfo.getPhase(), 0.25);
    const auto held = lfo.value (Lfo::Shape::sampleAndHold);
    lfo.lockTo (5.75);
    EXPECT_EQ (lfo.value (Lfo::Shape::sampleAndHold), held);
    lfo.lockTo (6.0);
    EXPECT_NE (lfo.value (Lfo::Shape::sampleAndHold), held);
    EXPECT_DOUBLE_EQ (lfo.getPhase(), 0.0);

    lfo.lockTo (std::nan (""));
    lfo.advance (std::nan (""));
    lfo.advance (-0.5);
    EXPECT_DOUBLE_EQ (lfo.getPhase(), 0.0);

    lfo.advance (2.5);
    EXPECT_DOUBLE_EQ (lfo.getPhase(), 0.5);
}
