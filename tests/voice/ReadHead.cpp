#include "voice/ReadHead.h"

#include <gtest/gtest.h>

#include <cmath>

// A sample is read where the head is, then the head moves by its increment and wraps into
// [0, 128): past the end by a subtraction, far past it (an increment above the cycle) and
// backwards (a glide overshooting below 0 Hz) by fmod.
TEST (ReadHead, WrapsIntoTheCycle)
{
    struct Case
    {
        float position, increment, expected;
    };

    const Case cases[] = {
        { 10.0f, 2.5f, 12.5f },
        { 127.5f, 1.0f, 0.5f },
        { 127.0f, 1.0f, 0.0f },
        { 100.0f, 200.0f, 44.0f },             // 300 - 256
        { 1.0f, -3.0f, 126.0f },
        { 0.0f, -300.0f, 84.0f },              // -300 + 384
        { 0.0f, -1.0e-9f, 0.0f },              // rounds up to 128, which is 0
        { 0.0f, -128.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        ReadHead head;
        head.position = c.position;
        head.increment = c.increment;
        const auto at = head.next (48000.0f, 0.0f);

        const auto where = ::testing::Message() << c.position << " + " << c.increment;
        EXPECT_EQ (at, c.position) << where;
        EXPECT_EQ (head.position, c.expected) << where;
        EXPECT_TRUE (head.position >= 0.0f && head.position < ReadHead::cycle) << where;
    }

    EXPECT_EQ (ReadHead::mirrored (0.0f), 127);
    EXPECT_EQ (ReadHead::mirrored (0.5f), 126);
    EXPECT_EQ (ReadHead::mirrored (127.5f), 0);
}

// The first note starts on pitch; a later one glides linearly, by (target - start) / glideTime
// Hz a second, and lands on its target; without a glide time it jumps on the first sample.
TEST (ReadHead, GlidesLinearlyFromNoteToNote)
{
    constexpr auto rate = 48000.0f;
    ReadHead head;
    head.startNote (440.0f, rate);
    EXPECT_EQ (head.frequency, 440.0f);
    EXPECT_EQ (head.increment, (128.0f / rate) * 440.0f);

    head.startNote (880.0f, rate);
    EXPECT_EQ (head.glideStart, 440.0f);
    head.next (rate, 0.5f);
    EXPECT_FLOAT_EQ (head.frequency, 440.0f + 880.0f / rate);

    auto samples = 1;
    for (; head.frequency != 880.0f && samples < 60000; ++samples)
        head.next (rate, 0.5f);

    // Single-precision steps of 1/48 Hz on 440 ... 880 Hz round by some 0.1 %.
    EXPECT_NEAR (samples, 24000, 50);
    EXPECT_EQ (head.increment, (128.0f / rate) * 880.0f);

    head.startNote (220.0f, rate);
    head.next (rate, 0.0f);
    EXPECT_EQ (head.frequency, 220.0f);
    EXPECT_EQ (head.increment, (128.0f / rate) * 220.0f);
}

// The shortest glide at 22.05 kHz lasts 22.05 samples, so its 23rd step overshoots a falling
// target by most of a step: from note 127 to note 0 about -530 Hz for one sample, when the head
// moves back; then it lands on the target.
TEST (ReadHead, AGlideOvershootingBelowZeroMovesBackOnceAndWraps)
{
    constexpr auto rate = 22050.0f;
    const auto top = 440.0f * std::pow (2.0f, 58.0f / 12.0f), bottom = 440.0f * std::pow (2.0f, -69.0f / 12.0f);

    ReadHead head;
    head.startNote (top, rate);
    head.startNote (bottom, rate);

    auto samplesMovingBack = 0;
    for (int i = 0; i < 30; ++i)
    {
        head.position = 1.0f;     // a step back of more than one point leaves [0, 128)
        head.next (rate, 0.001f);
        samplesMovingBack += head.increment < -1.0f ? 1 : 0;
        EXPECT_TRUE (head.position >= 0.0f && head.position < 128.0f) << head.position;
    }

    EXPECT_EQ (samplesMovingBack, 1);
    EXPECT_EQ (head.frequency, bottom);
}

// The bend scales the increment, not the frequency the glide moves.
TEST (ReadHead, BendScalesTheIncrement)
{
    ReadHead head;
    head.startNote (440.0f, 44100.0f);
    const auto unbent = head.increment;
    head.setBend (2.0f, 44100.0f);
    EXPECT_EQ (head.frequency, 440.0f);
    EXPECT_EQ (head.increment, 2.0f * unbent);
    head.setBend (1.0f, 44100.0f);
    EXPECT_EQ (head.increment, unbent);
}
