#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

/** How many simulation steps are due before each audio sample, for a setting of L audio samples
    a step (the snapshot's samplesPerTimestep).

    The schedule counts samples toward the next step and keeps what is left over as a carry, so
    that the steps average 1 / L a sample over any stretch:
    - L >= 1, at most one step a sample: it counts down the whole samples to the next step, so a
      sample costs one comparison; the carry only moves by whole samples, which adds exactly;
    - L < 1, several steps a sample: the count is ceil (1 / L) or one less, decided by one
      comparison of the carry against constants worked out once per setting.
    A changed setting (or a NaN) restarts the count and runs no step for that sample; with the
    simulation off nothing is counted.

    A value type: a voice copies it into a local for a run of samples, calls settle() and writes
    it back. Audio thread.
*/
class StepSchedule
{
public:
    /** The steps due before the next sample under `samplesPerStep`, counting that sample. */
    inline int next (double samplesPerStep, bool simulating) noexcept
    {
        if (! (samplesPerStep == setting))
        {
            setting = samplesPerStep;
            carry = 0.0;
            elapsed = 0;
            untilStep = -1;
            several = SeveralASample (samplesPerStep);
            return 0;
        }

        if (! simulating)
            return 0;

        if (samplesPerStep >= 1.0)
        {
            if (untilStep < 0)
            {
                untilStep = samplesUntilStep (carry, samplesPerStep);
                elapsed = 0;
            }

            if (++elapsed != untilStep)
                return 0;

            carry = (carry + (double) elapsed) - samplesPerStep;
            untilStep = samplesUntilStep (carry, samplesPerStep);
            elapsed = 0;
            return 1;
        }

        return several.next (carry);
    }

    /** Takes `samplesPerStep` in place of the setting counted for without restarting the count:
        the share of a step already counted carries over, so that a setting moved run by run
        (modulation) keeps the steps coming at the moving rate. Values that are not positive
        numbers are left to next(), which restarts.
    */
    void retime (double samplesPerStep) noexcept
    {
        if (samplesPerStep == setting || ! (samplesPerStep > 0.0 && samplesPerStep < 1.0e18) || ! (setting > 0.0 && setting < 1.0e18))
            return;

        settle();
        const auto share = std::clamp (carry / setting, 0.0, 1.0);
        carry = share * samplesPerStep;

        // At several steps a sample the carry stays below one step.
        if (samplesPerStep < 1.0 && carry >= samplesPerStep)
            carry = 0.0;

        setting = samplesPerStep;
        several = SeveralASample (samplesPerStep);
    }

    /** How many of the next calls of next (samplesPerStep, simulating) are sure to return no
        step and to change nothing but the count, so that a caller may take them in one go with
        skip(): 0 where the next call restarts the count or may step (and always at several
        steps a sample).
    */
    int quietSamples (double samplesPerStep, bool simulating) noexcept
    {
        if (! (samplesPerStep == setting))
            return 0;

        if (! simulating)
            return std::numeric_limits<int>::max();

        if (samplesPerStep < 1.0)
            return 0;

        // As next() would set it on its first call.
        if (untilStep < 0)
        {
            untilStep = samplesUntilStep (carry, samplesPerStep);
            elapsed = 0;
        }

        return untilStep - elapsed - 1;
    }

    /** Counts `samples` calls of next that quietSamples promised would return no step. */
    void skip (int samples, bool simulating) noexcept
    {
        if (simulating)
            elapsed += samples;
    }

    /** Folds the samples counted since the last step into the carry, as at the end of a run of
        samples. The counts that follow are the same either way.
    */
    void settle() noexcept
    {
        carry = carry + (double) elapsed;
        elapsed = 0;
        untilStep = -1;
    }

    /** Samples counted toward the next step (L >= 1), or how far the last step reached into
        the next sample (L < 1).
    */
    double counted() const noexcept { return carry + (double) elapsed; }

private:
    /** The samples from a carry t to the next step, L >= 1 samples a step apart: the smallest
        n >= 1 with t + n >= L, or the largest int where that never comes.
    */
    static int samplesUntilStep (double t, double samplesPerStep) noexcept
    {
        const auto gap = samplesPerStep - t;

        if (! (gap < 2.0e9))
            return std::numeric_limits<int>::max();

        auto n = std::max (1.0, std::ceil (gap));

        while (n > 1.0 && t + (n - 1.0) >= samplesPerStep)
            n -= 1.0;

        while (t + n < samplesPerStep)
            n += 1.0;

        return (int) n;
    }

    /** Several steps a sample (L < 1): from a carry t < L, the smallest count k with
        t + k L >= 1, which is ceil (1/L) or one less; the last step reaches into the next
        sample by t + k L - 1.
    */
    struct SeveralASample
    {
        SeveralASample() = default;

        explicit SeveralASample (double samplesPerStep) noexcept
        {
            if (! (samplesPerStep > 0.0 && samplesPerStep < 1.0))
                return;

            const auto most = std::ceil (1.0 / samplesPerStep);
            fewer = (int) most - 1;
            reachWithFewer = (most - 1.0) * samplesPerStep;
            carryWithFewer = reachWithFewer - 1.0;
            carryWithMore = most * samplesPerStep - 1.0;
        }

        int next (double& t) const noexcept
        {
            if (fewer < 0)
                return 0;

            if (t + reachWithFewer >= 1.0)
            {
                t += carryWithFewer;
                return fewer;
            }

            t += carryWithMore;
            return fewer + 1;
        }

        int fewer = -1;
        double reachWithFewer = 0.0, carryWithFewer = 0.0, carryWithMore = 0.0;
    };

    double carry = 0.0;        // samples: counted past the last step (L >= 1), or its reach (L < 1)
    double setting = 0.0;      // the samples a step the count is for
    SeveralASample several;
    int elapsed = 0;           // samples since `carry`, with one step a sample at most
    int untilStep = -1;        // samples from `carry` to the next step; -1: not counted yet
};
