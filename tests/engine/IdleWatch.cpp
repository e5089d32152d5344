#include "engine/IdleWatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
enum class Op
{
    block,      // a processed block of `samples` samples at `level`, settled or not
    wake,       // a block that wakes the engine begins
    prepare     // the host prepares again
};

struct Step
{
    Op op;
    int samples = 0;
    float level = 0.0f;
    bool settled = true;
    bool fallsAsleep = false;   // what observe answers
    bool asleep = false;        // isAsleep afterwards
};

Step quiet (int samples, bool fallsAsleep = false, bool asleep = false) { return { Op::block, samples, 0.0f, true, fallsAsleep, asleep }; }
Step at (float level, int samples, bool fallsAsleep = false, bool asleep = false) { return { Op::block, samples, level, true, fallsAsleep, asleep }; }
Step unsettled (int samples) { return { Op::block, samples, 0.0f, false, false, false }; }
Step wake() { return { Op::wake }; }
Step prepare() { return { Op::prepare }; }

struct Script
{
    const char* name;
    double tailSeconds;
    bool sleepAllowed;
    std::vector<Step> steps;
};

const auto belowCeiling = std::nextafter (IdleWatch::leftoverCeiling, 0.0f);
const auto notANumber = std::numeric_limits<float>::quiet_NaN();
} // namespace

// At 1000 Hz: 0.1 s is 100 samples. The engine falls asleep with the block that completes both
// the time settled (the longer of 0.1 s and the reverb's tail time) and the last 0.1 s below the
// ceiling, once; a block that is not settled starts both counts again, one that reaches the
// ceiling (or is not a number) the second; a wake leaves the counts, so a quiet block after it
// sleeps at once; a preparation starts afresh.
TEST (IdleWatch, FallsAsleepAfterTheLongerOfItsQuietTimeAndTheTail)
{
    const Script scripts[] = {
        { "quiet time", 0.0, true, { quiet (50), quiet (49), quiet (1, true, true), quiet (50, false, true) } },
        { "tail time", 0.3, true, { quiet (100), quiet (100), quiet (99), quiet (1, true, true) } },
        { "unsettled", 0.0, true, { quiet (90), unsettled (10), quiet (90), quiet (10, true, true) } },
        { "at the ceiling", 0.0, true, { quiet (90), at (IdleWatch::leftoverCeiling, 10), at (-IdleWatch::leftoverCeiling, 100), quiet (99), quiet (1, true, true) } },
        { "loud within the tail", 0.3, true, { quiet (100), at (IdleWatch::leftoverCeiling, 100), quiet (99), quiet (1, true, true) } },
        { "quiet after the tail", 0.2, true, { quiet (150), at (IdleWatch::leftoverCeiling, 50), quiet (50), quiet (50, true, true) } },
        { "just below", 0.0, true, { at (belowCeiling, 60), at (-belowCeiling, 40, true, true) } },
        { "not a number", 0.0, true, { quiet (90), at (notANumber, 10), quiet (100, true, true) } },
        { "wake", 0.0, true, { quiet (100, true, true), wake(), quiet (1, true, true), wake(), unsettled (1), quiet (99), quiet (1, true, true) } },
        { "prepare", 0.0, true, { quiet (100, true, true), prepare(), quiet (99), quiet (1, true, true) } },
        { "not allowed", 0.0, false, { quiet (1000), quiet (1000) } },
    };

    for (const auto& script : scripts)
    {
        IdleWatch watch;
        watch.prepare (1000.0f);
        watch.allowSleep (script.sleepAllowed);

        for (size_t i = 0; i < script.steps.size(); ++i)
        {
            const auto& step = script.steps[i];
            const auto where = std::string (script.name) + ", step " + std::to_string (i);

            if (step.op == Op::wake)
            {
                watch.wake();
                EXPECT_FALSE (watch.isAsleep()) << where;
                continue;
            }

            if (step.op == Op::prepare)
            {
                watch.prepare (1000.0f);
                EXPECT_FALSE (watch.isAsleep()) << where;
                continue;
            }

            std::vector<float> left ((size_t) step.samples, 0.0f), right ((size_t) step.samples, 0.0f);
            right.back() = step.level;   // the last sample of one channel
            EXPECT_EQ (watch.observe (left.data(), right.data(), step.samples, step.settled, script.tailSeconds), step.fallsAsleep) << where;
            EXPECT_EQ (watch.isAsleep(), step.asleep) << where;
        }
    }
}

TEST (IdleWatch, CountsSkippedBlocks)
{
    IdleWatch watch;
    EXPECT_EQ (watch.skippedBlocks(), 0u);
    watch.skipBlock();
    watch.skipBlock();
    EXPECT_EQ (watch.skippedBlocks(), 2u);
}
