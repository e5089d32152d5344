/*
 * Counts non-finite samples, limited blocks and non-finite filter states, adding each event both
 * to the counter's own tally and to one tally shared by the module. A cheap scan of the block
 * decides whether the detailed count runs at all. Reading takes a plain copy of either tally.
 */
#include "common/FaultCounter.h"

#include <cmath>

namespace
{
// Constant-initialised: the audio thread never meets a guard for it.
FaultCounter::Tally moduleTally;

void add (std::atomic<uint64_t>& count, uint64_t amount) noexcept
{
    count.fetch_add (amount, std::memory_order_relaxed);
}
} // namespace

void FaultCounter::countBlock (const float* const* channels, int numChannels, int numSamples, float threshold) noexcept
{
    // One pass that vectorises finds whether anything at all is unusual; NaN fails the comparison.
    auto unusual = 0;

    for (int channel = 0; channel < numChannels; ++channel)
    {
        const auto* samples = channels[channel];

        for (int i = 0; i < numSamples; ++i)
            unusual += std::abs (samples[i]) <= threshold ? 0 : 1;
    }

    // Leaving here keeps an ordinary block free of atomic writes.
    if (unusual == 0)
        return;

    uint64_t nonFinite = 0;
    auto limited = false;

    for (int channel = 0; channel < numChannels; ++channel)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const auto x = channels[channel][i];
            nonFinite += std::isfinite (x) ? 0u : 1u;
            // NaN fails this comparison and infinity passes it for a finite threshold. With
            // threshold 1, the samples 0.5, NaN, 2 and +Inf give two non-finite samples and one
            // limited block.
            limited = limited || std::abs (x) > threshold;
        }
    }

    if (nonFinite > 0)
    {
        add (own.nonFiniteSamples, nonFinite);
        add (moduleTally.nonFiniteSamples, nonFinite);
    }

    if (limited)
    {
        add (own.limitedBlocks, 1);
        add (moduleTally.limitedBlocks, 1);
    }
}

void FaultCounter::countNonFiniteFilterState() noexcept
{
    add (own.nonFiniteFilterStates, 1);
    add (moduleTally.nonFiniteFilterStates, 1);
}

FaultCounter::Counts FaultCounter::counts() const noexcept
{
    return own.read();
}

FaultCounter::Counts FaultCounter::moduleTotal() noexcept
{
    return moduleTally.read();
}

FaultCounter::Counts FaultCounter::Tally::read() const noexcept
{
    // The three loads are separate, so counts read during an update may come from slightly
    // different moments.
    Counts counts;
    counts.nonFiniteSamples = nonFiniteSamples.load (std::memory_order_relaxed);
    counts.nonFiniteFilterStates = nonFiniteFilterStates.load (std::memory_order_relaxed);
    counts.limitedBlocks = limitedBlocks.load (std::memory_order_relaxed);
    return counts;
}
