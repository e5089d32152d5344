#include "voice/StereoPlacement.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

// The left gain is the gain at the read position, the right one the gain mirrored across the
// cycle; a gliding stereoize that arrives at the amount the gains were built for lands on them
// bit for bit (the gains built as the snapshot builds them).
TEST (StereoPlacement, MirroredGainsAndAGlideLandingOnThem)
{
    std::array<float, 128> shape {}, gains {};
    constexpr auto stereoize = 0.7f;

    for (size_t n = 0; n < shape.size(); ++n)
    {
        shape[n] = std::tanh (((float) n * 0.0078125f - 0.5f) * 6.2831855f) + 1.0f;
        gains[n] = 1.0f + (-0.5f * stereoize) * shape[n];
    }

    const StereoPlacement placement { gains.data(), shape.data() };

    struct Case
    {
        float at;
        size_t leftIndex, rightIndex;
    };

    for (const auto& c : { Case { 0.0f, 0, 127 }, Case { 0.5f, 0, 126 }, Case { 63.9f, 63, 63 }, Case { 64.0f, 64, 63 }, Case { 127.99f, 127, 0 } })
    {
        float left, right, glidingLeft, glidingRight;
        placement.fixed (c.at, left, right);
        EXPECT_EQ (left, gains[c.leftIndex]) << c.at;
        EXPECT_EQ (right, gains[c.rightIndex]) << c.at;

        placement.gliding (c.at, stereoize, glidingLeft, glidingRight);
        EXPECT_EQ (glidingLeft, left) << c.at;
        EXPECT_EQ (glidingRight, right) << c.at;

        placement.gliding (c.at, 0.0f, glidingLeft, glidingRight);
        EXPECT_EQ (glidingLeft, 1.0f) << "no stereoize, no placement";
        EXPECT_EQ (glidingRight, 1.0f);
    }
}
