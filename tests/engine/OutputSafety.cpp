#include "engine/OutputSafety.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

// Within -1 dBFS every sample passes bit for bit, the smallest and the signed zeros included.
TEST (OutputSafety, TransparentWithinMinusOneDecibel)
{
    const float values[] = { 0.0f, -0.0f, 1.0e-30f, -1.0e-30f, 0.25f, -0.5f, 0.891f, OutputSafety::threshold, -OutputSafety::threshold };

    for (const auto x : values)
    {
        const auto y = OutputSafety::process (x);
        EXPECT_EQ (std::memcmp (&x, &y, sizeof (float)), 0) << x;
    }
}

// Above it the level bends smoothly, keeps its order and sign, and never passes +6 dBFS; what is
// not a number is silence.
TEST (OutputSafety, BendsTowardsSixDecibelsAndNeverPassesIt)
{
    const auto infinity = std::numeric_limits<float>::infinity();
    const float rising[] = { OutputSafety::threshold, 0.9f, 1.0f, 1.5f, 2.0f, 4.0f, 37.6f, 1284.0f, 3.7e20f, 3.4e38f, infinity };
    auto previous = 0.0f;

    for (const auto x : rising)
    {
        const auto y = OutputSafety::process (x);
        EXPECT_GE (y, previous) << x;
        EXPECT_LE (y, 2.0f) << x;
        EXPECT_LE (y, x) << x;
        EXPECT_EQ (OutputSafety::process (-x), -y) << x;
        previous = y;
    }

    // Slope 1 where the knee starts: no corner.
    const auto just = OutputSafety::threshold + 1.0e-3f;
    EXPECT_NEAR (OutputSafety::process (just), just, 1.0e-6f);
    EXPECT_EQ (OutputSafety::process (infinity), 2.0f);
    EXPECT_EQ (OutputSafety::process (std::numeric_limits<float>::quiet_NaN()), 0.0f);
}
