#include "voice/CutoffTracking.h"

#include <gtest/gtest.h>

namespace
{
/** Tracking for a set frequency, resonance 1 and envelope amount at 48 kHz. */
CutoffTracking tracking (float frequency, float amount, float rate = 48000.0f)
{
    CutoffTracking t;
    t.set (frequency, 1.0f, amount, rate);
    return t;
}
} // namespace

// The cutoff is the set frequency moved by the envelope's distance from sustain times the
// amount, held between a quarter of the set frequency and 1 Hz below Nyquist, Nyquist winning
// where the two cross.
TEST (CutoffTracking, FollowsTheEnvelopeWithinItsBounds)
{
    struct Case
    {
        float frequency, amount, level, sustain, rate, cutoff;
    };

    const Case cases[] = {
        { 1000.0f, 0.0f, 1.0f, 0.25f, 48000.0f, 1000.0f },
        { 1000.0f, 2.0f, 0.75f, 0.25f, 48000.0f, 2000.0f },
        { 1000.0f, 2.0f, 0.0f, 0.25f, 48000.0f, 500.0f },
        { 1000.0f, 10.0f, 0.0f, 0.25f, 48000.0f, 250.0f },       // a quarter of the set frequency
        { 20000.0f, 10.0f, 1.0f, 0.0f, 48000.0f, 23999.0f },     // below Nyquist
        { 20000.0f, 0.0f, 1.0f, 0.0f, 8000.0f, 3999.0f },        // Nyquist wins over the quarter
    };

    for (const auto& c : cases)
    {
        auto t = tracking (c.frequency, c.amount, c.rate);
        t.next (0.0f, c.level, c.sustain, true);
        EXPECT_EQ (t.madeForCutoff, c.cutoff) << c.frequency << " Hz, amount " << c.amount << ", level " << c.level;
        EXPECT_EQ (t.filter.cutoff, (double) c.cutoff);
        EXPECT_EQ (t.filter.rate, (double) c.rate);
    }
}

// Without envelope amount the cutoff is only worked out where asked (a run's first sample, or
// while the frequency glides); with it, every sample. Either way the coefficients are made again
// only for a new cutoff.
TEST (CutoffTracking, RetunesOnlyWhereAskedAndOnChange)
{
    auto still = tracking (1000.0f, 0.0f);
    still.next (1.0f, 1.0f, 0.5f, true);
    still.follow (2000.0f);
    still.next (1.0f, 1.0f, 0.5f, false);
    EXPECT_EQ (still.madeForCutoff, 1000.0f) << "not asked";
    still.next (1.0f, 1.0f, 0.5f, true);
    EXPECT_EQ (still.madeForCutoff, 2000.0f);

    auto moving = tracking (1000.0f, 1.0f);
    moving.next (1.0f, 0.5f, 0.5f, true);
    EXPECT_EQ (moving.madeForCutoff, 1000.0f);
    moving.next (1.0f, 0.75f, 0.5f, false);
    EXPECT_EQ (moving.madeForCutoff, 1250.0f);

    // The same cutoff keeps the coefficients, seen through a filter whose record was altered.
    moving.filter.a1 = 42.0;
    moving.next (0.0f, 0.75f, 0.5f, true);
    EXPECT_EQ (moving.filter.a1, 42.0);
    moving.next (0.0f, 0.7f, 0.5f, true);
    EXPECT_NE (moving.filter.a1, 42.0);
}

// What is within 1e-8 of zero comes out as zero, and a cleared filter forgets its past.
TEST (CutoffTracking, SilenceIsExact)
{
    auto t = tracking (1000.0f, 0.0f);
    EXPECT_NE (t.next (1.0f, 1.0f, 1.0f, true), 0.0f);

    auto tail = 0;
    for (; tail < 100000 && t.next (0.0f, 1.0f, 1.0f, false) != 0.0f; ++tail) {}
    EXPECT_LT (tail, 100000);
    EXPECT_NE (t.filter.s1, 0.0) << "the state itself is not yet zero";

    t.next (1.0f, 1.0f, 1.0f, false);
    t.clear();
    EXPECT_EQ (t.next (0.0f, 1.0f, 1.0f, false), 0.0f);
    EXPECT_EQ (t.filter.s1, 0.0);
    EXPECT_EQ (t.filter.s2, 0.0);
    EXPECT_TRUE (t.isFinite());

    t.filter.s2 = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE (t.isFinite());
    EXPECT_EQ (t.next (1.0f, 1.0f, 1.0f, false), 0.0f) << "a NaN state reads as silence";
}
