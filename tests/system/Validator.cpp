// What strict plug-in validators check, run on every build: states restore byte for byte after
// random settings, every common rate and block size (fixed and varying) plays without NaN, Inf
// or denormal samples, parameter texts survive a round trip, and bypass and the editor work
// while audio runs. The editor runs under a virtual X display.
//
// The output safety stage silences NaN and bounds infinities, so the samples alone would pass
// whatever the voices did: the processor's fault counts, taken before that stage, must show
// nothing that is not finite, and at the default settings nothing the stage had to limit.

#include "editor/PluginEditor.h"

#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <random>
#include <thread>

namespace
{
void setRandomValues (juce::AudioProcessor& processor, std::minstd_rand& random)
{
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (std::uniform_real_distribution<float> (0.0f, 1.0f) (random));
}

/** The first sample that is NaN, infinite or denormal, or -1 if there is none. */
int firstUnfitSample (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const auto sample = buffer.getSample (channel, i);
            if (! std::isfinite (sample) || (sample != 0.0f && std::abs (sample) < std::numeric_limits<float>::min()))
                return i;
        }
    }

    return -1;
}
} // namespace

//==============================================================================
TEST (Validator, StatesRestoreByteForByteAfterRandomValues)
{
    std::minstd_rand random (7);

    for (int round = 0; round < 20; ++round)
    {
        VorneloAudioProcessor source;
        setRandomValues (source, random);
        const auto saved = stateOf (source);

        // Into a new instance and into one that held other values, and saved again from there.
        VorneloAudioProcessor fresh, used;
        setRandomValues (used, random);
        fresh.setStateInformation (saved.getData(), (int) saved.getSize());
        used.setStateInformation (saved.getData(), (int) saved.getSize());

        EXPECT_TRUE (stateOf (fresh) == saved) << "round " << round;
        EXPECT_TRUE (stateOf (used) == saved) << "round " << round;

        // Every setting as it was (a switch or a choice holds whatever a host sent, but means
        // the step it is nearest).
        for (int i = 0; i < source.getParameters().size(); ++i)
        {
            const auto* expected = dynamic_cast<juce::RangedAudioParameter*> (source.getParameters()[i]);
            const auto* restored = dynamic_cast<juce::RangedAudioParameter*> (used.getParameters()[i]);
            ASSERT_TRUE (expected != nullptr && restored != nullptr);
            EXPECT_EQ (restored->convertFrom0to1 (restored->getValue()), expected->convertFrom0to1 (expected->getValue()))
                << expected->paramID << ", round " << round;
        }
    }
}

//==============================================================================
struct Playing
{
    double sampleRate;
    std::vector<int> blockSizes;    // used in turn
    const char* name;               // the test's name
};

class ValidatorPlaying : public ::testing::TestWithParam<Playing>
{
};

// Two seconds of notes, bends and controller moves with the settings at their defaults and at
// random values, block after block in the given sizes.
TEST_P (ValidatorPlaying, NoNaNInfinityOrDenormal)
{
    const auto& playing = GetParam();
    const auto largest = *std::max_element (playing.blockSizes.begin(), playing.blockSizes.end());
    std::minstd_rand random (11);

    for (const auto randomSettings : { false, true })
    {
        VorneloAudioProcessor processor;
        if (randomSettings)
            setRandomValues (processor, random);

        processor.setRateAndBufferSizeDetails (playing.sampleRate, largest);
        processor.prepareToPlay (playing.sampleRate, largest);

        juce::AudioBuffer<float> buffer (2, largest);
        const auto total = (int) (2.0 * playing.sampleRate);
        int rendered = 0, note = 0;

        for (size_t block = 0; rendered < total; ++block)
        {
            const auto size = std::min (playing.blockSizes[block % playing.blockSizes.size()], total - rendered);
            juce::MidiBuffer midi;

            // A new event every 4096 samples or so, wherever it falls in the block.
            for (int position = 0; position < size; ++position)
            {
                const auto at = rendered + position;
                if (at % 4096 != 0)
                    continue;

                switch ((at / 4096) % 5)
                {
                    case 0: midi.addEvent (juce::MidiMessage::noteOn (1, 40 + (note++ * 7) % 48, (juce::uint8) 100), position); break;
                    case 1: midi.addEvent (juce::MidiMessage::pitchWheel (1, (at / 4096) % 2 == 0 ? 0 : 16383), position); break;
                    case 2: midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, (at / 4096) % 3 == 0 ? 127 : 0), position); break;
                    case 3: midi.addEvent (juce::MidiMessage::noteOff (1, 40 + ((note - 2) * 7 + 96) % 48), position); break;
                    default: midi.addEvent (juce::MidiMessage::pitchWheel (1, 8192), position); break;
                }
            }

            buffer.setSize (2, size, false, false, true);
            processor.processBlock (buffer, midi);
            const auto unfit = firstUnfitSample (buffer, size);
            ASSERT_EQ (unfit, -1) << playing.name << (randomSettings ? ", random settings" : ", defaults")
                                  << ": sample " << rendered + unfit;
            rendered += size;
        }

        // Random settings may be extreme enough to be limited; the defaults never are.
        const auto faults = processor.faults();
        const auto settings = randomSettings ? ", random settings" : ", defaults";
        EXPECT_EQ (faults.nonFiniteSamples, 0u) << playing.name << settings;
        EXPECT_EQ (faults.nonFiniteFilterStates, 0u) << playing.name << settings;
        if (! randomSettings)
        {
            EXPECT_EQ (faults.limitedBlocks, 0u) << playing.name << settings;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (RatesAndBlockSizes, ValidatorPlaying, ::testing::Values (
    Playing { 44100.0, { 512 }, "At44100HzIn512" },
    Playing { 48000.0, { 1 }, "At48000HzIn1" },
    Playing { 96000.0, { 8192 }, "At96000HzIn8192" },
    Playing { 192000.0, { 64 }, "At192000HzIn64" },
    Playing { 44100.0, { 1, 8192, 17, 1024, 3, 4096, 256, 2 }, "At44100HzVarying" },
    Playing { 48000.0, { 333, 1, 8192, 64, 7 }, "At48000HzVarying" },
    Playing { 96000.0, { 8192, 1, 100, 2048, 5 }, "At96000HzVarying" },
    Playing { 192000.0, { 2, 8192, 480, 1, 4095 }, "At192000HzVarying" }),
    [] (const ::testing::TestParamInfo<Playing>& test) { return std::string (test.param.name); });

//==============================================================================
// A value's text, read back, gives a value with the same text: what a host shows and what a user
// types mean the same setting.
TEST (Validator, ParameterTextsRoundTrip)
{
    VorneloAudioProcessor processor;

    for (auto* parameter : processor.getParameters())
    {
        const auto steps = juce::jlimit (2, 101, parameter->getNumSteps());

        for (int step = 0; step < steps; ++step)
        {
            const auto value = (float) step / (float) (steps - 1);
            const auto text = parameter->getText (value, 1024);
            const auto readBack = parameter->getValueForText (text);

            EXPECT_GE (readBack, 0.0f);
            EXPECT_LE (readBack, 1.0f);
            EXPECT_EQ (parameter->getText (readBack, 1024), text) << parameter->getName (64) << " at " << value;
        }
    }
}

//==============================================================================
// The host bypasses and resumes while notes sound and the editor is open: bypassed blocks are
// silent, the rest fit, and playing resumes after a bypass.
TEST (Validator, BypassAndTheEditorWhileProcessing)
{
    VorneloAudioProcessorEditor::registerAsEditor();
    VorneloAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 256);
    processor.prepareToPlay (48000.0, 256);

    std::atomic<bool> running { true }, allFit { true }, bypassedSilent { true };
    std::atomic<int> soundingAfterBypass { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);

        for (int block = 0; running || block < 400; ++block)
        {
            juce::MidiBuffer midi;
            if (block % 50 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 48 + block % 24, (juce::uint8) 100), 10);

            const auto bypassed = (block / 40) % 2 == 1;

            if (bypassed)
            {
                processor.processBlockBypassed (buffer, midi);
                if (buffer.getMagnitude (0, 256) != 0.0f)
                    bypassedSilent = false;
            }
            else
            {
                processor.processBlock (buffer, midi);
                if (firstUnfitSample (buffer, 256) != -1)
                    allFit = false;
                if (block >= 80 && buffer.getMagnitude (0, 256) > 0.0f)
                    ++soundingAfterBypass;
            }
        }
    });

    for (int i = 0; i < 10; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        ASSERT_NE (editor, nullptr);
        editor->setSize (850 + i * 20, 650 + i * 15);
        editor->createComponentSnapshot (editor->getLocalBounds());
        juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    }

    running = false;
    audio.join();

    EXPECT_TRUE (allFit);
    EXPECT_TRUE (bypassedSilent);
    EXPECT_GT (soundingAfterBypass.load(), 0);
    EXPECT_EQ (processor.faults().nonFinite(), 0u);
    EXPECT_EQ (processor.faults().limitedBlocks, 0u);
}

//==============================================================================
// Bypass mutes the output and nothing else: the processor keeps time and takes the events while
// bypassed, so that a note released during a bypass does not sound on after it, a tail runs its
// course, and a note played during it sounds when the bypass ends if it is still held. After a
// bypass the output is, sample for sample, what it would have been without one.
TEST (Validator, BypassMutesTheOutputButKeepsTime)
{
    struct Block
    {
        bool bypassed;
        std::vector<juce::MidiMessage> events;    // at sample 10
    };

    struct Case
    {
        const char* name;
        std::vector<Block> script;
        bool soundingAtTheEnd;
    };

    const auto on = juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100);
    const auto off = juce::MidiMessage::noteOff (1, 60);
    const auto normal = Block { false, {} }, bypassed = Block { true, {} };
    const auto repeat = [] (Block block, int count) { return std::vector<Block> ((size_t) count, block); };
    const auto join = [] (std::initializer_list<std::vector<Block>> parts)
    {
        std::vector<Block> script;
        for (const auto& part : parts)
            script.insert (script.end(), part.begin(), part.end());
        return script;
    };

    // 256 samples a block at 48 kHz; the release takes 50 ms, some 10 blocks.
    const Case cases[] = {
        { "a note held across a bypass", join ({ { { false, { on } } }, repeat (bypassed, 40), repeat (normal, 20) }), true },
        { "a note released during a bypass", join ({ { { false, { on } } }, repeat (bypassed, 5), { { true, { off } } }, repeat (bypassed, 34), repeat (normal, 20) }), false },
        { "a tail from before a bypass", join ({ { { false, { on } } }, repeat (normal, 5), { { false, { off } } }, repeat (bypassed, 40), repeat (normal, 20) }), false },
        { "a note played during a bypass", join ({ repeat (bypassed, 5), { { true, { on } } }, repeat (bypassed, 34), repeat (normal, 20) }), true },
    };

    for (const auto& c : cases)
    {
        VorneloAudioProcessor processor, reference;

        for (auto* p : { &processor, &reference })
        {
            setParameter (*p, "Reverb Mix", 0.0f);
            setParameter (*p, "Attack", 0.001f);
            setParameter (*p, "Release", 0.05f);
            p->setRateAndBufferSizeDetails (48000.0, 256);
            p->prepareToPlay (48000.0, 256);
        }

        juce::AudioBuffer<float> buffer (2, 256), expected (2, 256);
        auto soundingAtTheEnd = false;
        auto wasBypassed = false;
        auto firstDifferentBlock = -1;

        for (size_t b = 0; b < c.script.size(); ++b)
        {
            const auto& block = c.script[b];
            juce::MidiBuffer midi, referenceMidi;
            for (const auto& message : block.events)
            {
                midi.addEvent (message, 10);
                referenceMidi.addEvent (message, 10);
            }

            reference.processBlock (expected, referenceMidi);

            if (block.bypassed)
            {
                processor.processBlockBypassed (buffer, midi);
                ASSERT_EQ (buffer.getMagnitude (0, 256), 0.0f) << c.name << ", block " << b;
                wasBypassed = true;
            }
            else
            {
                processor.processBlock (buffer, midi);

                if (wasBypassed && firstDifferentBlock < 0 && ! identical (buffer, expected))
                    firstDifferentBlock = (int) b;

                soundingAtTheEnd = buffer.getMagnitude (0, 256) > 0.0f;
            }
        }

        EXPECT_EQ (firstDifferentBlock, -1) << c.name << ": the output after the bypass is not what it would have been without";
        EXPECT_EQ (soundingAtTheEnd, c.soundingAtTheEnd) << c.name;
    }
}
