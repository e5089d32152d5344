#pragma once

#include "voice/BandLimitedTable.h"

#include <array>
#include <cstddef>
#include <cstdint>

/** Anti-aliased playback of a voice's converted wave: a pair of band-limited tables and the
    number of harmonics that fit below Nyquist at the pitch played. The stepping form reads the
    newer table, rebuilt as the wave steps; the spectral form crossfades over each segment of
    `segment` samples from the older table (the wave at the segment's start) to the newer (the
    wave at its end), one segment late, its steps taken in one go as the segment ends.

    Audio thread; nothing here allocates.
*/
struct BandLimitedPlayback
{
    /** Samples a spectral segment lasts. */
    static constexpr int segment = 64;

    /** Takes the harmonics for `frequency` Hz played with `bend` at `rate` Hz; true where they
        changed, and the tables are then to be built again.
    */
    bool update (float frequency, float bend, float rate) noexcept
    {
        harmonicsFor = frequency;
        const auto played = (double) frequency * (double) bend;

        // A pitch that moved a little (a modulated or bent note, run by run) mostly keeps its
        // harmonics: the count still fits where it is below Nyquist and one more is not.
        if (BandLimitedTable::stillFits (wanted, played, (double) rate))
            return false;

        const auto harmonics = BandLimitedTable::harmonicsBelowNyquist (played, (double) rate);

        if (harmonics == wanted)
            return false;

        wanted = harmonics;
        return true;
    }

    /** update() where the frequency moved since the last one; false where it did not. */
    inline bool pitchMoved (float frequency, float bend, float rate) noexcept
    {
        return frequency != harmonicsFor && update (frequency, bend, rate);
    }

    /** The harmonics are worked out afresh at the next update (the bend changed). */
    void forgetPitch() noexcept { harmonicsFor = -1.0f; }

    BandLimitedTable& newer() noexcept { return tables[(size_t) current]; }
    BandLimitedTable& older() noexcept { return tables[(size_t) (1 - current)]; }

    /** The stepping form: the table follows Grid::size converted samples of the wave now. */
    void follow (const float* samples) noexcept
    {
        newer().analyse (samples);
        newer().build (wanted);
    }

    /** The spectral form: Grid::size converted samples of the wave as a segment starts become
        the newer table, the previous newer the older one; a wave met afresh (`fromScratch`) has
        no past to fade from, so both tables are it.
    */
    void startSegment (const float* samples, bool fromScratch) noexcept
    {
        current = 1 - current;
        follow (samples);

        if (fromScratch)
            older() = newer();

        segmentSample = 0;
    }

    /** Both tables built again for the wanted harmonics. */
    void rebuildBoth() noexcept
    {
        for (auto& t : tables)
            t.build (wanted);
    }

    /** Back to no pitch and no segment; the tables stay as they are until built. */
    void reset() noexcept
    {
        wanted = BandLimitedTable::highestHarmonic;
        harmonicsFor = -1.0f;
        segmentSample = 0;
        segmentSteps = 0;
    }

    std::array<BandLimitedTable, 2> tables;
    int current = 0;
    int wanted = BandLimitedTable::highestHarmonic;
    float harmonicsFor = -1.0f;     // Hz, the played frequency `wanted` is for
    int segmentSample = 0;          // samples into the spectral segment
    uint64_t segmentSteps = 0;      // steps taken in it and not yet applied to the coefficients
};
