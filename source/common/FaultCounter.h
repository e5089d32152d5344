#pragma once

#include <atomic>
#include <cstdint>

/** Faults counted where the output safety stage cannot hide them: samples that are not finite
    when they reach the stage, voices whose filter state stopped being finite, and blocks in
    which the stage had to limit. Counts only grow.

    The audio thread adds, and only when there is something to add: a block without a fault
    costs one pass over its samples and no atomic write. Any thread reads. Relaxed ordering:
    readers want the counts, not the memory around them. Every count also goes into one total
    for the whole module (the plug-in's shared object, or the program the engine is linked into),
    which a host that loads the plug-in can read through the module's exported function.
*/
class FaultCounter
{
public:
    struct Counts
    {
        uint64_t nonFiniteSamples = 0;       // NaN or +-Inf samples reaching the safety stage
        uint64_t nonFiniteFilterStates = 0;  // rendered spans after which a voice's filter state was not finite
        uint64_t limitedBlocks = 0;          // blocks with a sample whose magnitude exceeds the stage's threshold

        uint64_t nonFinite() const noexcept { return nonFiniteSamples + nonFiniteFilterStates; }
    };

    /** Audio thread: counts what the safety stage, whose threshold is `threshold`, is about to
        receive in samples 0 <= i < numSamples of each channel. Call before it runs.
    */
    void countBlock (const float* const* channels, int numChannels, int numSamples, float threshold) noexcept;

    /** Audio thread: a voice's filter state is not finite after a rendered span. */
    void countNonFiniteFilterState() noexcept;

    /** Any thread: what this counter has counted. */
    Counts counts() const noexcept;

    /** Any thread: what every counter of this module has counted. */
    static Counts moduleTotal() noexcept;

    struct Tally
    {
        std::atomic<uint64_t> nonFiniteSamples { 0 }, nonFiniteFilterStates { 0 }, limitedBlocks { 0 };

        Counts read() const noexcept;
    };

private:
    Tally own;
};
