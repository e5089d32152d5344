// A knob turned while the simulation plays fast, live: the builder's thread supplies operators for
// the moving potential and the voices carry their waves over without leaving the spectral form.

#include "plugin/PluginProcessor.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace
{
double relativeDistance (const std::vector<std::complex<float>>& a, const std::vector<std::complex<float>>& b)
{
    double difference = 0.0, reference = 0.0;
    for (size_t i = 0; i < b.size(); ++i)
    {
        difference += std::norm (std::complex<double> (a[i]) - std::complex<double> (b[i]));
        reference += std::norm (std::complex<double> (b[i]));
    }
    return reference > 0.0 ? std::sqrt (difference / reference) : std::sqrt (difference);
}

/** Prepares `processor` to play live at 48 kHz in blocks of `blockSize`, at `simulationSpeed`
    with 100 steps a simulated second and the other `settings` applied first, and returns a
    block's MIDI holding note-ons for `notes`.
*/
juce::MidiBuffer prepareLive (VorneloAudioProcessor& processor, int blockSize, float simulationSpeed,
                              std::initializer_list<std::pair<const char*, float>> settings, std::initializer_list<int> notes)
{
    for (const auto& [id, value] : settings)
        setParameter (processor, id, value);

    setParameter (processor, "Simulated sec / Real sec", simulationSpeed);
    setParameter (processor, "Timesteps / Simulated sec", 100.0f);
    setParameter (processor, "Sustain", 1.0f);
    processor.setNonRealtime (false);
    processor.setRateAndBufferSizeDetails (48000.0, blockSize);
    processor.prepareToPlay (48000.0, blockSize);

    juce::MidiBuffer midi;
    for (const auto note : notes)
        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
    return midi;
}

struct LiveSweep
{
    std::vector<float> left;
    std::vector<int> handOverStarts;   // first samples of the blocks that took a new operator
    int voicesCarried = 0;
    double worstCarry = 0.0;           // relative distance of a voice's wave before and after
    uint64_t steppingSpansWhileSweeping = 0;
    uint64_t spectralSpans = 0;
};

/** A four-note chord at `simulationSpeed` (10000 is 20 steps a sample, 120 a step every 4
    samples, both in spectral form), live in blocks of 256 at 48 kHz, with "Potential Amount 1" swept 0 -> 100 -> 0 over 2 s, a new value every block; a short pause after each block
    gives the builder's thread time as a real device's pace would. Anti-aliasing is off: its
    segments fade from one table to the next and would hide a jump of the wave itself.
*/
LiveSweep sweepPotentialLive (float simulationSpeed)
{
    constexpr int blockSize = 256, blocks = 375;
    VorneloAudioProcessor processor;
    auto midi = prepareLive (processor, blockSize, simulationSpeed, { { "Reverb Mix", 0.0f }, { "Attack", 0.001f }, { "Anti-Aliasing", 0.0f } },
                             { 48, 55, 64, 71 });
    juce::AudioBuffer<float> buffer (2, blockSize);

    LiveSweep sweep;
    auto handedOver = processor.voicePool.getActivity().operatorsHandedOver;

    for (int b = 0; b < blocks + 40; ++b)
    {
        // 20 blocks to settle, then the sweep, then 20 blocks more.
        if (b == 20)
            sweep.steppingSpansWhileSweeping = processor.voicePool.getActivity().steppingSpans;

        if (b >= 20 && b < blocks + 20)
        {
            const auto phase = (double) (b - 20) / blocks;
            setParameter (processor, "Potential Amount 1", (float) (100.0 * (phase < 0.5 ? 2.0 * phase : 2.0 - 2.0 * phase)));
        }

        // The hand-over the block would start with, watched: each voice's wave right before and
        // right after it is carried into the new basis.
        auto& pool = processor.voicePool;
        std::vector<std::vector<std::complex<float>>> before;
        std::vector<const SpectralOperator*> heldBefore;
        pool.voices.forEach ([&] (Voice& voice)
        {
            before.push_back (voice.currentWave());
            heldBefore.push_back (voice.getOperator());
        });

        pool.updateOperator (false, blockSize);
        size_t v = 0;

        pool.voices.forEach ([&] (Voice& voice)
        {
            const auto index = v++;
            if (voice.getOperator() == heldBefore[index] || ! voice.isSpectral())
                return;

            ++sweep.voicesCarried;
            sweep.worstCarry = std::max (sweep.worstCarry, relativeDistance (voice.currentWave(), before[index]));
        });

        buffer.clear();
        processor.processBlock (buffer, midi);
        midi.clear();

        const auto activity = processor.voicePool.getActivity();
        if (activity.operatorsHandedOver != handedOver && b >= 20)
            sweep.handOverStarts.push_back ((int) sweep.left.size());
        handedOver = activity.operatorsHandedOver;

        sweep.left.insert (sweep.left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
        std::this_thread::sleep_for (std::chrono::milliseconds (3));
    }

    const auto activity = processor.voicePool.getActivity();
    sweep.steppingSpansWhileSweeping = activity.steppingSpans - sweep.steppingSpansWhileSweeping;
    sweep.spectralSpans = activity.spectralSpans;
    processor.releaseResources();
    return sweep;
}
} // namespace

// Every hand-over during the sweep keeps each voice's wave as it was, to the single-precision
// reading on either side, and is inaudible as such: the output's step from the last sample
// of the old operator to the first of the new is no larger than the steps the music itself takes
// around it (within a period of the lowest note). At the top speed the wave moves so fast that
// any step would hide among its own; a step every 4 samples shows one. And no voice ever leaves
// the spectral form for stepping.
TEST (LiveChanges, PotentialSweepIsContinuousAndNeverSteps)
{
    for (const auto speed : { 120.0f, 10000.0f })
    {
        const auto sweep = sweepPotentialLive (speed);
        const auto where = ::testing::Message() << "at " << speed << " simulated seconds a second";

        EXPECT_GE (sweep.handOverStarts.size(), 5u) << "the builder's thread kept up with too few values " << where;
        EXPECT_GE (sweep.voicesCarried, 20) << where;
        EXPECT_LT (sweep.worstCarry, 3.0e-6) << where;
        EXPECT_EQ (sweep.steppingSpansWhileSweeping, 0u) << where;
        EXPECT_GT (sweep.spectralSpans, 0u) << where;

        const auto& y = sweep.left;
        auto worstRatio = 0.0;

        auto compared = 0;

        for (const auto start : sweep.handOverStarts)
        {
            // A hand-over in the last blocks (a slow build, in a sanitizer's build) has too little
            // music after it to compare with.
            if (start < 400 || start + 400 >= (int) y.size())
                continue;

            ++compared;

            auto ownSteps = 0.0f;
            for (int i = start - 400; i < start + 400; ++i)
                if (i != start)
                    ownSteps = std::max (ownSteps, std::abs (y[(size_t) i] - y[(size_t) i - 1]));

            const auto step = std::abs (y[(size_t) start] - y[(size_t) start - 1]);
            ASSERT_GT (ownSteps, 0.0f) << where;
            worstRatio = std::max (worstRatio, (double) (step / ownSteps));
            EXPECT_LE (step, 1.5f * ownSteps) << "at sample " << start << " " << where;
        }

        EXPECT_GE (compared, 5) << where;
        std::cout << sweep.handOverStarts.size() << " hand-overs " << where << ", " << sweep.voicesCarried << " voices carried, worst "
                  << sweep.worstCarry << "; the largest step at one is " << worstRatio
                  << " of the largest around it" << std::endl;
    }
}

// However many voices play, a block carries only as many as its length allows (one per
// samplesPerCarry samples, at least one); the rest follow in the next blocks, and the operator they
// come from is held until the last has left it.
TEST (LiveChanges, VoicesAreCarriedOverAFewPerBlock)
{
    constexpr int blockSize = 16;
    const auto perBlock = VoicePool::carriesPerBlock (blockSize);
    ASSERT_EQ (perBlock, 3);

    VorneloAudioProcessor processor;
    auto midi = prepareLive (processor, blockSize, 10000.0f, { { "Number of Voices", 16.0f } },
                             { 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63 });
    juce::AudioBuffer<float> buffer (2, blockSize);
    processor.processBlock (buffer, midi);
    midi.clear();

    auto& pool = processor.voicePool;
    const auto* before = pool.operators.current();
    const auto onOperator = [&pool] (const SpectralOperator* op)
    {
        auto count = 0;
        for (size_t v = 0; v < pool.getNumberOfVoices(); ++v)
            if (pool.voices[v].isSpectral() && pool.voices[v].getOperator() == op)
                ++count;
        return count;
    };
    ASSERT_EQ (onOperator (before), 16);

    // The new potential is taken in with the next block; the builder's thread then has all the
    // time it needs before the block after.
    setParameter (processor, "Potential Amount 1", 40.0f);
    processor.processBlock (buffer, midi);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    while (pool.operators.operatorsBuilt() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    ASSERT_EQ (pool.operators.operatorsBuilt(), 1u);

    for (int block = 1; block <= 6; ++block)
    {
        processor.processBlock (buffer, midi);
        const auto* after = pool.operators.current();
        ASSERT_NE (after, before);

        const auto moved = std::min (16, block * perBlock);
        EXPECT_EQ (onOperator (after), moved) << "after block " << block;
        EXPECT_EQ (onOperator (before), 16 - moved) << "after block " << block;
        EXPECT_EQ (pool.operators.isReplacing(), moved < 16) << "after block " << block;
    }
}
