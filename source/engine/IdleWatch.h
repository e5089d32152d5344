#pragma once

#include "common/RelaxedAtomic.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

/** Decides when the engine may sleep: leave out blocks that would be silent, at no cost.

    The engine sleeps once it has stayed settled (no voice sounding, so that nothing enters the
    reverb; no setting gliding; the reverb's gains and the simulation's operator in place) for as
    long as the reverb's tail takes to decay from the loudest output (+6 dBFS) to below
    `resolution`, and at least `quietSeconds`, its output having stayed below `leftoverCeiling`
    for the last `quietSeconds` of that time. What the reverb then holds is below the output's resolution, plus its own floor:
    its guard against denormal numbers leaves its feedback a residue that never decays (some
    -141 dBFS at the default mix, -107 dBFS at a mix of 100), and that is all the output still
    carries. Whoever puts the engine to sleep clears the reverb, so that waking starts from
    exact silence. A sleeping engine's blocks are exact zeros; any block that brings MIDI or a
    changed setting wakes it, and is processed as if it had never slept.

    Audio thread, except prepare, which the host calls while no audio runs; any thread may read
    skippedBlocks.
*/
class IdleWatch
{
public:
    /** 2^-24 full scale, half the last bit of a 24-bit output: the tail must decay below this. */
    static constexpr float resolution = 1.0f / 16777216.0f;

    /** 2^-16 full scale (-96 dBFS): well above the reverb's floor at any mix. Output at or above
        it keeps the engine awake, whatever the time: something sounds that should have ended
        (a state that stopped being finite, say).
    */
    static constexpr float leftoverCeiling = 1.0f / 65536.0f;

    /** The shortest time the engine stays settled before it sleeps. */
    static constexpr double quietSeconds = 0.1;

    /** For sampleRate (Hz): awake, with nothing settled counted yet. */
    void prepare (float sampleRate) noexcept
    {
        rate = (double) sampleRate;
        settledSamples = quietSamples = 0;
        asleep = false;
    }

    bool isAsleep() const noexcept { return asleep; }

    /** A block was left out while asleep. */
    void skipBlock() noexcept { skipped = skipped.load() + 1; }

    /** A block is processed: the engine is awake, until observe finds it quiet again. */
    void wake() noexcept { asleep = false; }

    /** After a processed block of numSamples samples, `left` and `right` its output, `settled`
        whether the engine was settled at its end, and `tailSeconds` how long the reverb's tail
        takes to decay from +6 dBFS to below `resolution` (0 where it is out of use or holds nothing): true where
        the engine falls asleep with this block, and the caller must clear the reverb.
    */
    bool observe (const float* left, const float* right, int numSamples, bool settled, double tailSeconds) noexcept
    {
        if (! settled)
        {
            settledSamples = quietSamples = 0;
            return false;
        }

        settledSamples += numSamples;
        quietSamples = isBelowCeiling (left, numSamples) && isBelowCeiling (right, numSamples) ? quietSamples + numSamples : 0;

        if (asleep || ! sleepAllowed || (double) quietSamples < quietSeconds * rate
            || (double) settledSamples < std::max (quietSeconds, tailSeconds) * rate)
            return false;

        asleep = true;
        return true;
    }

    /** True (the default) where the engine may sleep; tests and benchmarks turn it off to hear
        what an engine that never sleeps plays. Set it while no audio runs.
    */
    void allowSleep (bool allowed) noexcept { sleepAllowed = allowed; }

    /** Any thread: blocks left out since construction. */
    uint64_t skippedBlocks() const noexcept { return skipped.load(); }

    /** Every sample's magnitude is below leftoverCeiling (NaN is not). */
    static bool isBelowCeiling (const float* samples, int numSamples) noexcept
    {
        auto below = true;

        for (int i = 0; i < numSamples; ++i)
            below &= std::abs (samples[i]) < leftoverCeiling;

        return below;
    }

private:
    double rate = 44100.0;          // Hz
    int64_t settledSamples = 0;     // processed since the engine last was unsettled
    int64_t quietSamples = 0;       // of those, since the output last reached leftoverCeiling
    bool asleep = false;
    bool sleepAllowed = true;
    RelaxedAtomic<uint64_t> skipped { 0 };
};
