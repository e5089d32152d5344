#include "voice/StepSchedule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
/** The steps due before each of `samples` samples after the one that takes the setting, with
    the schedule settled after every `settleEvery` samples (0: never), as a voice settles it at
    the end of each run of samples.
*/
std::vector<int> stepsOver (double samplesPerStep, int samples, int settleEvery, StepSchedule& schedule)
{
    schedule.next (samplesPerStep, true);
    std::vector<int> steps;

    for (int i = 1; i <= samples; ++i)
    {
        steps.push_back (schedule.next (samplesPerStep, true));

        if (settleEvery > 0 && i % settleEvery == 0)
            schedule.settle();
    }

    return steps;
}
} // namespace

TEST (StepSchedule, StepsPerSampleFromAZeroAccumulator)
{
    struct Case
    {
        double samplesPerStep;
        std::vector<int> steps; // for the samples after the one that takes the setting
    };

    const Case cases[] = {
        { 0.30000001192092896, { 4, 3, 3, 4, 3, 3, 4, 3, 3, 4 } },
        { 1.0, { 1, 1, 1, 1, 1 } },
        { 0.99000000953674316, { 2, 1, 1, 1, 1, 1 } },
        { 2.5, { 0, 0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1, 0, 1 } },
        { HUGE_VAL, { 0, 0, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        StepSchedule schedule;
        EXPECT_EQ (schedule.next (c.samplesPerStep, true), 0) << "a new setting runs no step";

        std::vector<int> steps;
        for (size_t i = 0; i < c.steps.size(); ++i)
            steps.push_back (schedule.next (c.samplesPerStep, true));

        EXPECT_EQ (steps, c.steps) << "samples per step " << c.samplesPerStep;
    }
}

TEST (StepSchedule, CarriesAndAverages)
{
    StepSchedule schedule;
    schedule.next (0.30000001192092896, true);
    auto total = 0;
    for (int i = 0; i < 10; ++i)
        total += schedule.next (0.30000001192092896, true);
    EXPECT_EQ (total, 34);
    EXPECT_NEAR (schedule.counted(), 0.2, 1.0e-5);

    StepSchedule slow;
    slow.next (105.0, true);
    std::vector<int> stepSamples;
    for (int sample = 1; sample <= 320; ++sample)
        if (slow.next (105.0, true) > 0)
            stepSamples.push_back (sample);
    EXPECT_EQ (stepSamples, (std::vector<int> { 105, 210, 315 }));

    StepSchedule nearlyOne;
    nearlyOne.next (0.99000000953674316, true);
    total = 0;
    for (int i = 0; i < 9900; ++i)
        total += nearlyOne.next (0.99000000953674316, true);
    EXPECT_NEAR (total, 10000, 1);
}

TEST (StepSchedule, SwitchedOffOrChangedSetting)
{
    StepSchedule schedule;
    schedule.next (2.0, true);
    schedule.next (2.0, true);
    EXPECT_EQ (schedule.counted(), 1.0);

    EXPECT_EQ (schedule.next (2.0, false), 0);
    EXPECT_EQ (schedule.counted(), 1.0);

    EXPECT_EQ (schedule.next (3.0, true), 0);
    EXPECT_EQ (schedule.counted(), 0.0);

    EXPECT_EQ (schedule.next (std::nan (""), true), 0);
    EXPECT_EQ (schedule.next (std::nan (""), true), 0);
}

// The steps over one second at 48 kHz for settings the snapshot makes (samples a step as a
// float, widened), from either side of one step a sample to one step in many blocks: the total
// and the carry left at the end, exact, and the samples they cover.
TEST (StepSchedule, GoldenCountsOverASecond)
{
    struct Case
    {
        float samplesPerStep;
        int total;
        double counted;
    };

    const Case cases[] = {
        { 0.001f, 47999998, 0.0002798775676637888 },
        { 0.3f, 160000, 0.0019073486328125 },
        { 0.99f, 48485, 0.15046238899230957 },
        { 1.0f, 48000, 0.0 },
        { 1.01f, 47524, 0.76045322418212891 },
        { 2.5f, 19200, 0.0 },
        { 7.999f, 6000, 5.9995651245117188 },
        { 48000.0f / 4200.0f, 4199, 11.427427291870117 },
        { 105.0f, 457, 15.0 },
        { 30000.0f, 1, 18000.0 },
    };

    for (const auto& c : cases)
    {
        const auto samplesPerStep = (double) c.samplesPerStep;
        StepSchedule schedule;
        const auto steps = stepsOver (samplesPerStep, 48000, 0, schedule);

        auto total = 0;
        for (const auto n : steps)
            total += n;

        EXPECT_EQ (total, c.total) << samplesPerStep;
        EXPECT_EQ (schedule.counted(), c.counted) << samplesPerStep;

        // Samples covered by the steps: the steps' length and the samples counted toward the
        // next (one step a sample at most), less the reach of the last into the next sample.
        const auto covered = samplesPerStep < 1.0 ? total * samplesPerStep - schedule.counted() : total * samplesPerStep + schedule.counted();
        EXPECT_NEAR (covered, 48000.0, 1.0e-3) << samplesPerStep;
    }
}

// A voice settles its schedule at the end of every run of samples, wherever the host's blocks
// end: the steps, and the carry they leave, are the same as in one unbroken run.
TEST (StepSchedule, SettlingBetweenRunsChangesNothing)
{
    for (const auto samplesPerStep : { 0.3f, 0.99f, 1.0f, 2.5f, 7.999f, 48000.0f / 4200.0f, 105.0f })
    {
        StepSchedule unbroken;
        const auto expected = stepsOver ((double) samplesPerStep, 5000, 0, unbroken);

        for (const auto runLength : { 1, 7, 64, 512 })
        {
            StepSchedule settled;
            EXPECT_EQ (stepsOver ((double) samplesPerStep, 5000, runLength, settled), expected) << samplesPerStep << ", runs of " << runLength;
            settled.settle();
            EXPECT_EQ (settled.counted(), unbroken.counted()) << samplesPerStep << ", runs of " << runLength;
        }
    }
}

// A setting moved run by run (modulation retimes the schedule every 32 samples) keeps the steps
// coming at the moving rate. Left to next(), each new setting would restart the count, and at
// more than 32 samples a step no step would ever come.
TEST (StepSchedule, RetimedRunByRunStepsAtTheMovingRate)
{
    struct Case
    {
        double from, to;       // samples a step, moved in a straight line over the runs
    };

    const Case cases[] = { { 100.0, 100.0 }, { 100.0, 50.0 }, { 40.0, 160.0 }, { 3.0, 0.25 }, { 0.5, 2.0 } };

    for (const auto& c : cases)
    {
        StepSchedule schedule;
        constexpr int runs = 400, run = 32;
        auto steps = 0.0, expected = 0.0;

        for (int r = 0; r < runs; ++r)
        {
            // A tiny wobble makes each run's setting new even where the line is flat.
            const auto setting = c.from + (c.to - c.from) * r / (runs - 1) + (r % 2 == 0 ? 0.0 : 1.0e-9);

            if (r > 0)
                schedule.retime (setting);

            for (int i = 0; i < run; ++i)
                steps += schedule.next (setting, true);

            expected += run / setting;
        }

        EXPECT_NEAR (steps, expected, 2.0 + 0.002 * expected) << c.from << " to " << c.to;
    }
}

// Quiet stretches taken in one go (quietSamples, then skip) leave the steps where sample-by-sample
// counting puts them: the samples it promises step nothing, the sample after a stretch is asked
// as any other, and a changed setting, two steps a sample or the simulation switched off are told
// apart.
TEST (StepSchedule, QuietStretchesTakenInOneGoStepAsSampleBySample)
{
    struct Case
    {
        double samplesPerStep;
        bool simulating;
        int longestStretch; // a caller may take fewer than promised
    };

    const Case cases[] = {
        { 114.28571428571429, true, 1000 }, // the defaults at 48 kHz
        { 114.28571428571429, true, 7 },
        { 2.4, true, 1000 },
        { 1.0, true, 1000 },
        { 0.5, true, 1000 },                // two steps a sample: never quiet
        { 37.0, false, 1000 },              // switched off: quiet for good
    };

    for (const auto& c : cases)
    {
        StepSchedule bySample, byStretch;
        std::vector<int> expected, taken;

        for (int i = 0; i < 2000; ++i)
            expected.push_back (bySample.next (c.samplesPerStep, c.simulating));

        while ((int) taken.size() < 2000)
        {
            const auto quiet = std::min ({ byStretch.quietSamples (c.samplesPerStep, c.simulating), c.longestStretch, 2000 - (int) taken.size() });
            taken.insert (taken.end(), (size_t) quiet, 0);
            byStretch.skip (quiet, c.simulating);

            if ((int) taken.size() < 2000)
                taken.push_back (byStretch.next (c.samplesPerStep, c.simulating));
        }

        EXPECT_EQ (taken, expected) << c.samplesPerStep << (c.simulating ? "" : ", switched off");
        EXPECT_EQ (byStretch.counted(), bySample.counted()) << c.samplesPerStep;
    }

    // The first sample takes the setting: nothing is promised before it.
    StepSchedule fresh;
    EXPECT_EQ (fresh.quietSamples (10.0, true), 0);
}
