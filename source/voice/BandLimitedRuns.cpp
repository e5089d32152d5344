#include "voice/BandLimitedRuns.h"

#include "voice/BandLimitedTable.h"
#include "voice/ReadHead.h"
#include "common/Vectorised.h"

namespace
{
VORNELO_VECTORISED
void readKernel (const float* __restrict table, const float* __restrict gains, float gain,
                 float* __restrict input, float* __restrict gainLeft, float* __restrict gainRight, int count) noexcept
{
    for (int n = 0; n < count; ++n)
    {
        const auto at = gainLeft[n];
        const auto sample = BandLimitedTable::read (table, at);
        gainLeft[n] = gains[(int) at];
        gainRight[n] = gains[ReadHead::mirrored (at)];
        input[n] = input[n] * gain * sample;
    }
}

VORNELO_VECTORISED
void fadeKernel (const float* __restrict older, const float* __restrict newer, const float* __restrict gains, float gain,
                 float* __restrict input, float* __restrict gainLeft, float* __restrict gainRight, int count) noexcept
{
    for (int n = 0; n < count; ++n)
    {
        const auto at = gainLeft[n];
        const auto weight = gainRight[n];
        const auto from = BandLimitedTable::read (older, at);
        const auto to = BandLimitedTable::read (newer, at);
        gainLeft[n] = gains[(int) at];
        gainRight[n] = gains[ReadHead::mirrored (at)];
        input[n] = input[n] * gain * (from + weight * (to - from));
    }
}
} // namespace

void BandLimitedRuns::read (const float* table, const float* gains, float gain, float* input, float* gainLeft, float* gainRight, int count) noexcept
{
    readKernel (table, gains, gain, input, gainLeft, gainRight, count);
}

void BandLimitedRuns::fade (const float* older, const float* newer, const float* gains, float gain, float* input, float* gainLeft, float* gainRight, int count) noexcept
{
    fadeKernel (older, newer, gains, gain, input, gainLeft, gainRight, count);
}
