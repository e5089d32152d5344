#include "engine/LinearGlide.h"

#include <gtest/gtest.h>

#include <limits>

TEST (LinearGlide, MovesInAStraightLineAndLandsOnTheTarget)
{
    LinearGlide glide;
    glide.setLength (4);
    glide.snapTo (1.0f);
    EXPECT_FALSE (glide.isMoving());
    EXPECT_EQ (glide.next(), 1.0f);

    glide.setTarget (3.0f);
    EXPECT_TRUE (glide.isMoving());
    EXPECT_EQ (glide.remainingSamples(), 4);

    const float expected[] = { 1.5f, 2.0f, 2.5f, 3.0f, 3.0f };
    for (const auto value : expected)
        EXPECT_EQ (glide.next(), value);

    EXPECT_FALSE (glide.isMoving());
}

// A new target midway starts a new glide from where the value is; the same target changes nothing.
TEST (LinearGlide, RetargetsFromWhereItIs)
{
    LinearGlide glide;
    glide.setLength (4);
    glide.snapTo (0.0f);
    glide.setTarget (4.0f);
    glide.next();
    glide.next();

    glide.setTarget (4.0f);
    EXPECT_EQ (glide.remainingSamples(), 2);

    glide.setTarget (0.0f);
    EXPECT_EQ (glide.remainingSamples(), 4);
    EXPECT_EQ (glide.next(), 1.5f);
}

// What cannot glide jumps: a value that is not a finite number, or a glide from one.
TEST (LinearGlide, ValuesThatAreNotNumbersJump)
{
    LinearGlide glide;
    glide.setLength (10);
    glide.snapTo (2.0f);

    glide.setTarget (std::numeric_limits<float>::infinity());
    EXPECT_FALSE (glide.isMoving());
    EXPECT_EQ (glide.next(), std::numeric_limits<float>::infinity());

    glide.setTarget (5.0f);
    EXPECT_FALSE (glide.isMoving());
    EXPECT_EQ (glide.next(), 5.0f);
}
