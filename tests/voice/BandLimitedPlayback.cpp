#include "voice/BandLimitedPlayback.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
/** Grid::size samples of a cosine of `harmonic` cycles and amplitude `amplitude`. */
std::array<float, Grid::size> cosine (int harmonic, float amplitude)
{
    std::array<float, Grid::size> samples {};
    for (size_t j = 0; j < samples.size(); ++j)
        samples[j] = amplitude * (float) std::cos (6.283185307179586 * harmonic * (double) j / Grid::size);
    return samples;
}
} // namespace

// The harmonics follow the played frequency (with its bend) and report a change only where
// another number of them fits below Nyquist; an unmoved pitch is not worked out again.
TEST (BandLimitedPlayback, HarmonicsChangeOnlyWhereThePitchCrossesToAnotherCount)
{
    BandLimitedPlayback playback;
    EXPECT_TRUE (playback.update (1000.0f, 1.0f, 48000.0f));
    EXPECT_EQ (playback.wanted, 23);                       // 23 * 1000 < 24000 <= 24 * 1000
    EXPECT_FALSE (playback.pitchMoved (1000.0f, 1.0f, 48000.0f));
    EXPECT_FALSE (playback.pitchMoved (1001.0f, 1.0f, 48000.0f)) << "still 23";
    EXPECT_TRUE (playback.pitchMoved (1001.0f * 2.0f, 1.0f, 48000.0f));
    EXPECT_EQ (playback.wanted, 11);

    // A pitch the harmonics were already taken for is passed over, until the bend changes.
    EXPECT_FALSE (playback.pitchMoved (2002.0f, 0.5f, 48000.0f));
    playback.forgetPitch();
    EXPECT_TRUE (playback.pitchMoved (2002.0f, 0.5f, 48000.0f));
    EXPECT_EQ (playback.wanted, 23);
}

// A segment's start makes the wave now the newer table and the previous newer one the older;
// a wave met afresh is both.
TEST (BandLimitedPlayback, SegmentsFadeFromThePreviousWave)
{
    BandLimitedPlayback playback;
    playback.update (100.0f, 1.0f, 48000.0f);

    const auto first = cosine (1, 1.0f), second = cosine (2, 0.5f);
    playback.segmentSample = 17;
    playback.startSegment (first.data(), true);
    EXPECT_EQ (playback.segmentSample, 0);
    EXPECT_NEAR (playback.newer().read (0.0f), 1.0f, 1.0e-3f);
    EXPECT_NEAR (playback.older().read (0.0f), 1.0f, 1.0e-3f);

    playback.startSegment (second.data(), false);
    EXPECT_NEAR (playback.newer().read (0.0f), 0.5f, 1.0e-3f);
    EXPECT_NEAR (playback.newer().read (32.0f), -0.5f, 1.0e-3f);
    EXPECT_NEAR (playback.older().read (0.0f), 1.0f, 1.0e-3f);
    EXPECT_NEAR (playback.older().read (32.0f), 0.0f, 1.0e-3f);

    // Fewer harmonics than the wave holds drop the ones above.
    playback.update (12000.0f, 1.0f, 48000.0f);
    EXPECT_EQ (playback.wanted, 1);
    playback.rebuildBoth();
    EXPECT_NEAR (playback.newer().read (0.0f), 0.0f, 1.0e-3f) << "the second harmonic is gone";
    EXPECT_NEAR (playback.older().read (0.0f), 1.0f, 1.0e-3f);
}
