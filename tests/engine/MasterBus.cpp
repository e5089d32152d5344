#include "engine/MasterBus.h"

#include "engine/OutputSafety.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
juce::AudioBuffer<float> filled (int numSamples, float value)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    for (int channel = 0; channel < 2; ++channel)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), value, numSamples);
    return buffer;
}

/** Prepares `bus` for `rate` and begins a first block at a gain of 1 and a reverb mix of `mix` (0 ... 1). */
void prepare (MasterBus& bus, float rate, float mix)
{
    bus.prepare (rate);
    bus.beginBlock (1.0f, mix);
}
} // namespace

// A gain change glides over 20 ms (882 samples at 44.1 kHz, 1920 at 96 kHz) in a straight line
// (summed steps in single precision, so within 1e-4), lands on the new gain with its last sample
// and holds it; where the spans end changes no bit.
TEST (MasterBus, GainGlidesInAStraightLineWhereverTheSpansEnd)
{
    struct Case { float rate; std::vector<int> spans; };
    const Case cases[] = {
        { 44100.0f, { 3000 } },
        { 44100.0f, { 1, 63, 64, 500, 700, 1, 1671 } },
        { 96000.0f, { 3000 } },
        { 96000.0f, { 1919, 1, 1080 } },
    };

    for (const auto& c : cases)
    {
        MasterBus bus;
        prepare (bus, c.rate, 0.0f);
        bus.beginBlock (0.25f, 0.0f);
        auto buffer = filled (3000, 1.0f);
        EXPECT_EQ (bus.gainGlideSamples(), (int) std::lround (0.02 * c.rate));

        auto start = 0;
        for (const auto span : c.spans)
        {
            bus.applyGain (buffer, start, start + span);
            start += span;
        }

        const auto length = (int) std::lround (0.02 * c.rate);
        EXPECT_EQ (bus.gainGlideSamples(), 0);

        MasterBus whole;
        prepare (whole, c.rate, 0.0f);
        whole.beginBlock (0.25f, 0.0f);
        auto reference = filled (3000, 1.0f);
        whole.applyGain (reference, 0, 3000);
        for (int i = 0; i < 3000; ++i)
            ASSERT_EQ (buffer.getSample (0, i), reference.getSample (0, i)) << c.rate << " Hz, sample " << i;

        for (int i = 0; i < 3000; ++i)
        {
            const auto expected = i + 1 < length ? 1.0f - 0.75f * (float) (i + 1) / (float) length : 0.25f;
            ASSERT_NEAR (buffer.getSample (0, i), expected, 1.0e-4f) << c.rate << " Hz, sample " << i;
            ASSERT_EQ (buffer.getSample (1, i), buffer.getSample (0, i));
        }

        EXPECT_EQ (buffer.getSample (0, length - 1), 0.25f) << c.rate;
    }
}

// The first block after prepare takes its gain at once; samples outside the span are left alone.
TEST (MasterBus, TheFirstGainIsTakenAtOnceAndOnlyTheSpanIsScaled)
{
    MasterBus bus;
    bus.prepare (48000.0f);
    bus.beginBlock (0.5f, 0.0f);
    EXPECT_EQ (bus.gainGlideSamples(), 0);

    auto buffer = filled (16, 3.0f);
    bus.applyGain (buffer, 4, 8);

    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (buffer.getSample (0, i), i >= 4 && i < 8 ? 1.5f : 3.0f) << i;

    // An empty span touches no channel: a buffer narrower than stereo, as a host may pass, or a
    // cleared one, which stays marked clear.
    juce::AudioBuffer<float> mono (1, 16);
    mono.clear();
    bus.applyGain (mono, 0, 0);
    bus.applyGain (mono, 16, 16);
    EXPECT_TRUE (mono.hasBeenCleared());
}

TEST (MasterBus, ReverbSettingsFollowTheMix)
{
    MasterBus bus;
    prepare (bus, 44100.0f, 1.0f);
    const auto reverb = bus.getReverb().getParameters();
    EXPECT_FLOAT_EQ (reverb.roomSize, 0.9f);
    EXPECT_EQ (reverb.damping, 0.4f);
    EXPECT_FLOAT_EQ (reverb.wetLevel, 0.35f);
    EXPECT_EQ (reverb.dryLevel, 0.0f);
    EXPECT_EQ (reverb.width, 0.8f);
    EXPECT_EQ (reverb.freezeMode, 0.0f);
}

// Seconds until the reverb has decayed by 100 dB: none without reverb, or for a mix that is not a number.
TEST (MasterBus, ReverbDecayTimes)
{
    struct Case { float mix; double seconds; };
    const Case cases[] = {
        { 0.0f, 0.0 },
        { -0.5f, 0.0 },
        { std::numeric_limits<float>::quiet_NaN(), 0.0 },
        { 0.01f, 2.05604 },
        { 0.15f, 2.09482 },
        { 1.0f, 8.70386 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (MasterBus::reverbDecaySeconds (c.mix), c.seconds, 1.0e-5) << c.mix;
}

// At a mix of 0 the reverb is skipped and its dry path is left: exactly twice the input. With
// some mix an impulse rings on after it, until the tail is cleared.
TEST (MasterBus, ReverbPassesTheDryPathAtZeroAndItsTailEndsWhenCleared)
{
    MasterBus dry;
    prepare (dry, 44100.0f, 0.0f);
    auto ramp = filled (64, 0.0f);
    for (int i = 0; i < 64; ++i)
        ramp.setSample (0, i, 0.01f * (float) i - 0.3f);
    auto doubled = ramp;
    dry.applyReverb (doubled, 0, 64);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ (doubled.getSample (0, i), 2.0f * ramp.getSample (0, i)) << i;

    for (const auto clear : { false, true })
    {
        MasterBus wet;
        prepare (wet, 44100.0f, 0.6f);
        auto impulse = filled (512, 0.0f);
        impulse.setSample (0, 0, 1.0f);
        impulse.setSample (1, 0, 1.0f);
        wet.applyReverb (impulse, 0, 512);

        if (clear)
            wet.clearReverb();

        auto after = filled (8192, 0.0f);
        wet.applyReverb (after, 0, 8192);
        EXPECT_EQ (after.getMagnitude (0, 8192) > 1.0e-4f, ! clear) << (clear ? "cleared" : "ringing");
        EXPECT_EQ (after.getMagnitude (0, 8192) == 0.0f, clear) << (clear ? "cleared" : "ringing");
    }
}

// The block's end counts what reaches the safety stage, before the stage hides it: two samples
// that are not finite, one block limited. Then nothing passes +6 dBFS and a NaN is silence.
TEST (MasterBus, FinishBlockCountsFaultsBeforeTheSafetyStageHidesThem)
{
    FaultCounter faults;
    auto buffer = filled (4, 0.5f);
    buffer.setSample (0, 1, 1.5f);
    buffer.setSample (0, 2, std::numeric_limits<float>::quiet_NaN());
    buffer.setSample (1, 3, -std::numeric_limits<float>::infinity());

    MasterBus::finishBlock (buffer, 0, faults);
    EXPECT_EQ (faults.counts().limitedBlocks, 0u);
    EXPECT_TRUE (std::isnan (buffer.getSample (0, 2)));

    MasterBus::finishBlock (buffer, 4, faults);
    EXPECT_EQ (faults.counts().nonFiniteSamples, 2u);
    EXPECT_EQ (faults.counts().limitedBlocks, 1u);

    EXPECT_EQ (buffer.getSample (0, 0), 0.5f);
    EXPECT_EQ (buffer.getSample (0, 1), OutputSafety::process (1.5f));
    EXPECT_EQ (buffer.getSample (0, 2), 0.0f);
    EXPECT_EQ (buffer.getSample (1, 3), -OutputSafety::ceiling);
}

// Settled: the gain holds (its glide takes 882 samples at 44.1 kHz) and the reverb's own gains
// have glided to a new mix (441 samples), or the reverb is out of use at a mix of 0. The tail to
// wait for is the reverb's decay by 150 dB, none at a mix of 0 or while it holds nothing.
TEST (MasterBus, SettlesOnceTheGainAndTheReverbHaveGlided)
{
    struct Case { float gain, mix; int settlesAfter; };
    const Case cases[] = {
        { 1.0f, 0.15f, 441 },   // the reverb's gains glide from its first settings
        { 0.5f, 0.15f, 882 },   // and the gain too
        { 1.0f, 0.0f, 0 },      // out of use
        { 0.5f, 0.0f, 882 },
    };

    for (const auto& c : cases)
    {
        MasterBus bus;
        prepare (bus, 44100.0f, 0.0f);
        EXPECT_TRUE (bus.isSettled());
        bus.beginBlock (c.gain, c.mix);

        auto buffer = filled (1000, 0.0f);
        for (int k = 0; k < 1000; ++k)
        {
            EXPECT_EQ (bus.isSettled(), k >= c.settlesAfter) << c.gain << ", " << c.mix << " at " << k;
            bus.applyGain (buffer, k, k + 1);
            bus.applyReverb (buffer, k, k + 1);
        }
    }
}

TEST (MasterBus, TheTailToWaitForIsTheReverbsDecayOnceItHasTakenSound)
{
    MasterBus bus;
    prepare (bus, 44100.0f, 0.3f);
    auto silence = filled (512, 0.0f), impulse = filled (512, 0.0f);
    impulse.setSample (0, 0, 1.0f);

    bus.applyReverb (silence, 0, 512);
    EXPECT_EQ (bus.tailSeconds(), 0.0);
    bus.applyReverb (impulse, 0, 512);
    EXPECT_DOUBLE_EQ (bus.tailSeconds(), 1.5 * MasterBus::reverbDecaySeconds (0.3f));

    bus.beginBlock (1.0f, 0.0f);
    EXPECT_EQ (bus.tailSeconds(), 0.0);
    bus.beginBlock (1.0f, 0.3f);
    EXPECT_GT (bus.tailSeconds(), 0.0);
    bus.clearReverb();
    EXPECT_EQ (bus.tailSeconds(), 0.0);
}

// Before a sleep the reverb is cleared where it runs; at a mix of 0 it keeps what it holds, which
// plays once the mix is raised again.
TEST (MasterBus, ClearsTheReverbBeforeASleepOnlyWhereItRuns)
{
    for (const auto sleepAtMix : { 0.3f, 0.0f })
    {
        MasterBus bus;
        prepare (bus, 44100.0f, 0.3f);
        auto impulse = filled (512, 0.0f);
        impulse.setSample (0, 0, 1.0f);
        bus.applyReverb (impulse, 0, 512);

        bus.beginBlock (1.0f, sleepAtMix);
        bus.clearLeftover();
        bus.beginBlock (1.0f, 0.3f);

        auto after = filled (4096, 0.0f);
        bus.applyReverb (after, 0, 4096);
        EXPECT_EQ (after.getMagnitude (0, 4096) > 0.0f, sleepAtMix == 0.0f) << sleepAtMix;
    }
}
