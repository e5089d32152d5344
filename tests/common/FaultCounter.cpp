#include "common/FaultCounter.h"

#include "engine/OutputSafety.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// What reaches the safety stage, block by block: samples that are not finite, and blocks with a
// sample beyond the threshold (an infinity is one; a NaN is not, it is silenced). Both channels
// count; the counts add up over blocks, and the module's total grows with them.
TEST (FaultCounter, CountsWhatReachesTheSafetyStage)
{
    constexpr auto threshold = OutputSafety::threshold;
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    constexpr auto infinity = std::numeric_limits<float>::infinity();
    const auto justAbove = std::nextafter (threshold, 1.0f);

    struct Case { const char* name; std::vector<float> left, right; uint64_t nonFinite, limited; };
    const Case cases[] = {
        { "quiet", { 0.0f, 0.5f, -0.5f }, { 1.0e-30f, -0.0f, 0.25f }, 0, 0 },
        { "at the threshold", { threshold, -threshold }, { threshold, 0.0f }, 0, 0 },
        { "just above it", { 0.0f, justAbove }, { 0.0f, 0.0f }, 0, 1 },
        { "loud on the right only", { 0.0f, 0.0f }, { 0.0f, -37.6f }, 0, 1 },
        { "NaN", { nan, 0.0f }, { 0.0f, 0.0f }, 1, 0 },
        { "infinities", { infinity, 0.0f }, { -infinity, 0.1f }, 2, 1 },
        { "NaNs and a loud sample", { nan, nan }, { 3.0f, 0.0f }, 2, 1 },
        { "empty", {}, {}, 0, 0 },
    };

    FaultCounter all;
    const auto moduleBefore = FaultCounter::moduleTotal();
    uint64_t nonFinite = 0, limited = 0;

    for (const auto& c : cases)
    {
        FaultCounter counter;
        const float* channels[] { c.left.data(), c.right.data() };
        counter.countBlock (channels, 2, (int) c.left.size(), threshold);
        all.countBlock (channels, 2, (int) c.left.size(), threshold);
        nonFinite += c.nonFinite;
        limited += c.limited;

        EXPECT_EQ (counter.counts().nonFiniteSamples, c.nonFinite) << c.name;
        EXPECT_EQ (counter.counts().limitedBlocks, c.limited) << c.name;
        EXPECT_EQ (counter.counts().nonFiniteFilterStates, 0u) << c.name;
        EXPECT_EQ (all.counts().nonFiniteSamples, nonFinite) << c.name;
        EXPECT_EQ (all.counts().limitedBlocks, limited) << c.name;
    }

    const auto moduleAfter = FaultCounter::moduleTotal();
    EXPECT_EQ (moduleAfter.nonFiniteSamples - moduleBefore.nonFiniteSamples, 2 * nonFinite);
    EXPECT_EQ (moduleAfter.limitedBlocks - moduleBefore.limitedBlocks, 2 * limited);
}

// A voice whose filter state turned NaN falls silent: its output reads as zero and the safety
// stage has nothing to mend, so only the voice's own check shows the fault, once every rendered
// span, while the voices beside it play on.
TEST (FaultCounter, AVoiceWithANonFiniteFilterStateIsCountedThoughItFallsSilent)
{
    VorneloAudioProcessor processor;
    setParameter (processor, "Anti-Aliasing", 0.0f);
    setParameter (processor, "Reverb Mix", 0.0f);
    processor.setRateAndBufferSizeDetails (44100.0, 256);
    processor.prepareToPlay (44100.0, 256);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    midi.addEvent (juce::MidiMessage::noteOn (1, 67, (juce::uint8) 100), 0);
    processor.processBlock (buffer, midi);
    midi.clear();

    ASSERT_GT (buffer.getMagnitude (0, 256), 0.0f);
    ASSERT_EQ (processor.voicePool.activeVoices.size(), 2u);
    EXPECT_EQ (processor.faults().nonFinite(), 0u);

    // The first note's voice only: its wave, then its filter, turn NaN.
    auto& poisoned = *processor.voicePool.activeVoices[0];
    poisoned.setWave (std::vector<std::complex<float>> (128, std::numeric_limits<float>::quiet_NaN()), poisoned.getWave().isInMomentumSpace());

    for (int block = 1; block <= 3; ++block)
    {
        processor.processBlock (buffer, midi);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 256; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (channel, i))) << "block " << block;

        EXPECT_GT (buffer.getMagnitude (0, 256), 0.0f) << "block " << block;
        EXPECT_EQ (processor.faults().nonFiniteFilterStates, (uint64_t) block);
        EXPECT_EQ (processor.faults().nonFiniteSamples, 0u);
    }
}

// Limiting is what extreme settings do, and normal ones never: a chord at the defaults reaches the
// stage untouched, while a resonant filter far below the rate at full gain has to be limited.
// Neither meets a sample that is not finite.
TEST (FaultCounter, LimitedBlocksAtNormalAndExtremeSettings)
{
    struct Case { const char* name; double rate; std::vector<std::pair<const char*, float>> settings; bool limited; };
    const Case cases[] = {
        { "defaults", 44100.0, {}, false },
        { "defaults at 8 kHz", 8000.0, {}, false },
        { "resonant at 44.1 kHz", 44100.0, { { "Filter Frequency", 30.0f }, { "Filter Resonance", 100.0f }, { "Gain", 0.0f } }, true },
        { "resonant at 384 kHz", 384000.0, { { "Filter Frequency", 30.0f }, { "Filter Resonance", 100.0f }, { "Gain", 0.0f } }, true },
    };

    for (const auto& c : cases)
    {
        VorneloAudioProcessor processor;
        for (const auto& [id, value] : c.settings)
            setParameter (processor, id, value);

        juce::MidiMessageSequence chord;
        for (const auto note : { 0, 48, 55, 64, 127 })
            chord.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 127), 0.0);

        const auto output = OfflineRenderer::render (processor, chord, (int) (0.5 * c.rate), c.rate, 512);
        EXPECT_GT (output.getMagnitude (0, output.getNumSamples()), 0.0f) << c.name;
        EXPECT_EQ (processor.faults().limitedBlocks > 0, c.limited) << c.name << ": " << processor.faults().limitedBlocks;
        EXPECT_EQ (processor.faults().nonFinite(), 0u) << c.name;
    }
}
