// Everything a host does at once, from its many threads, built under ThreadSanitizer in the test
// command: one thread per instance processes blocks of random sizes with notes (and goes through
// releaseResources and prepareToPlay at new rates and block sizes between runs), while others
// automate every parameter, restore states, ask for the parameters' texts and build a second and
// a third instance, and the message thread opens, resizes, draws and closes the editor and reads
// the wave display. The editor runs under a virtual X display.

#include "editor/PluginEditor.h"

#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <cmath>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace
{
/** A host's audio thread for one instance. */
class AudioThread
{
public:
    AudioThread (VorneloAudioProcessor& processorToRun, unsigned seed)
        : processor (processorToRun), random (seed), thread ([this] { run(); })
    {
    }

    ~AudioThread()
    {
        running = false;
        thread.join();
    }

    /** Blocks processed so far; every one finite and within +6 dBFS if `allSafe`. */
    std::atomic<int> blocks { 0 };
    std::atomic<bool> allSafe { true };

private:
    void run()
    {
        constexpr double rates[] { 22050.0, 44100.0, 48000.0, 96000.0 };
        constexpr int largestBlocks[] { 64, 512, 2048 };
        juce::AudioBuffer<float> buffer (2, 2048);
        juce::MidiBuffer midi;

        while (running)
        {
            // A run: the host prepares, processes for a while and releases.
            const auto rate = rates[random() % std::size (rates)];
            const auto largest = largestBlocks[random() % std::size (largestBlocks)];
            processor.setRateAndBufferSizeDetails (rate, largest);
            processor.prepareToPlay (rate, largest);

            for (int block = 0; block < 40 && running; ++block)
            {
                const auto size = 1 + (int) (random() % (unsigned) largest);
                buffer.setSize (2, size, false, false, true);
                midi.clear();

                if (random() % 3 == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 36 + (int) (random() % 48), (juce::uint8) (1 + random() % 127)), (int) (random() % (unsigned) size));
                if (random() % 3 == 0)
                    midi.addEvent (juce::MidiMessage::noteOff (1, 36 + (int) (random() % 48)), (int) (random() % (unsigned) size));
                if (random() % 50 == 0)
                    midi.addEvent (juce::MidiMessage::pitchWheel (1, (int) (random() % 16384)), 0);

                processor.processBlock (buffer, midi);

                for (int channel = 0; channel < 2; ++channel)
                    for (int i = 0; i < size; ++i)
                        if (! (std::abs (buffer.getSample (channel, i)) <= 2.0f))
                            allSafe = false;

                ++blocks;
            }

            processor.releaseResources();
        }
    }

    VorneloAudioProcessor& processor;
    std::minstd_rand random;
    std::atomic<bool> running { true };
    std::thread thread;
};

/** Runs `work` over and over on its own thread until destroyed. */
class Repeating
{
public:
    explicit Repeating (std::function<void()> workToRepeat)
        : work (std::move (workToRepeat)), thread ([this] { while (running) work(); })
    {
    }

    ~Repeating()
    {
        running = false;
        thread.join();
    }

private:
    std::function<void()> work;
    std::atomic<bool> running { true };
    std::thread thread;
};

/** States with every parameter at a random value, as a host's sessions would hold them. */
std::vector<juce::MemoryBlock> randomStates (int count, std::minstd_rand& random)
{
    std::vector<juce::MemoryBlock> states;

    for (int i = 0; i < count; ++i)
    {
        VorneloAudioProcessor source;
        for (auto* parameter : source.getParameters())
            parameter->setValueNotifyingHost ((float) (random() % 1001) / 1000.0f);

        states.push_back (stateOf (source));
    }

    return states;
}

double stressSeconds()
{
    const auto text = juce::SystemStats::getEnvironmentVariable ("VORNELO_STRESS_SECONDS", "4");
    return juce::jlimit (0.5, 3600.0, text.getDoubleValue());
}
} // namespace

TEST (ThreadStress, EverythingAHostDoesAtOnce)
{
    VorneloAudioProcessorEditor::registerAsEditor();
    std::minstd_rand random (20261216);
    const auto states = randomStates (6, random);

    VorneloAudioProcessor processor;
    auto audio = std::make_unique<AudioThread> (processor, 1u);

    std::atomic<int> automated { 0 }, restored { 0 }, texts { 0 }, tunings { 0 }, instancesBuilt { 0 };
    auto automation = std::make_unique<Repeating> ([&, random = std::minstd_rand (2)]() mutable
    {
        auto* parameter = processor.getParameters()[(int) (random() % (unsigned) processor.getParameters().size())];
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost ((float) (random() % 1001) / 1000.0f);
        parameter->endChangeGesture();
        ++automated;
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    });

    auto restoring = std::make_unique<Repeating> ([&, random = std::minstd_rand (3)]() mutable
    {
        const auto& state = states[random() % states.size()];
        processor.setStateInformation (state.getData(), (int) state.getSize());
        stateOf (processor);
        ++restored;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    });

    // Tunings loaded and dropped while notes play (a host restores states from one thread at a
    // time, so presets are left to the restoring thread's states).
    auto tuning = std::make_unique<Repeating> ([&, random = std::minstd_rand (4)]() mutable
    {
        switch (random() % 3)
        {
            case 0: processor.loadScale ("Just\n7\n9/8\n5/4\n4/3\n3/2\n5/3\n15/8\n2/1\n", "just.scl"); break;
            case 1: processor.loadMapping ("12\n0\n127\n60\n69\n432\n7\n0\nx\n1\nx\n2\n3\nx\n4\nx\n5\nx\n6\n", "white.kbm"); break;
            default: processor.resetTuning(); break;
        }

        processor.getTuning();
        ++tunings;
        std::this_thread::sleep_for (std::chrono::milliseconds (3));
    });

    auto textQueries = std::make_unique<Repeating> ([&]
    {
        for (auto* parameter : processor.getParameters())
        {
            const auto text = parameter->getText (parameter->getValue(), 64);
            parameter->getValueForText (text);
            parameter->getCurrentValueAsText();
        }

        ++texts;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    });

    // The second and third instance, built and played while the first runs.
    std::vector<std::unique_ptr<VorneloAudioProcessor>> others;
    std::vector<std::unique_ptr<AudioThread>> othersAudio;
    std::thread building ([&]
    {
        for (unsigned i = 0; i < 2; ++i)
        {
            auto other = std::make_unique<VorneloAudioProcessor>();
            const auto& state = states[i];
            other->setStateInformation (state.getData(), (int) state.getSize());
            othersAudio.push_back (std::make_unique<AudioThread> (*other, 10u + i));
            others.push_back (std::move (other));
            ++instancesBuilt;
        }
    });

    // This thread is the message thread: the editor comes and goes, changes size, draws and
    // reads the wave display.
    const auto end = juce::Time::getMillisecondCounterHiRes() + 1000.0 * stressSeconds();
    int editorsOpened = 0;
    uint64_t nonFiniteWhilePlaying = 0;    // read as a host's meter would, while the audio runs

    while (juce::Time::getMillisecondCounterHiRes() < end)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        ASSERT_NE (editor, nullptr);
        ++editorsOpened;

        for (int i = 0; i < 4; ++i)
        {
            editor->setSize (600 + (int) (random() % 600), 460 + (int) (random() % 460));
            editor->createComponentSnapshot (editor->getLocalBounds());

            if (auto* vornelo = dynamic_cast<VorneloAudioProcessorEditor*> (editor.get()))
                vornelo->waveDisplay.chooseWave();

            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
            nonFiniteWhilePlaying += processor.faults().nonFinite();
        }
    }

    building.join();
    automation.reset();
    restoring.reset();
    tuning.reset();
    textQueries.reset();

    // The last state restored while the audio still runs and the editor is open reads back byte
    // for byte: nothing in between took a part of it.
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        const auto& last = states.back();
        processor.setStateInformation (last.getData(), (int) last.getSize());
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        EXPECT_TRUE (stateOf (processor) == last);
    }

    // Everything actually happened, side by side, and every block was safe to hear.
    EXPECT_GT (audio->blocks.load(), 0);
    EXPECT_TRUE (audio->allSafe.load());
    for (const auto& other : othersAudio)
    {
        EXPECT_GT (other->blocks.load(), 0);
        EXPECT_TRUE (other->allSafe.load());
    }

    othersAudio.clear();
    audio.reset();

    // The safety stage alone would make every block look safe: before it, no sample and no
    // voice's filter may have stopped being finite (random states may be loud enough to be limited).
    EXPECT_EQ (nonFiniteWhilePlaying, 0u);
    EXPECT_EQ (processor.faults().nonFiniteSamples, 0u);
    EXPECT_EQ (processor.faults().nonFiniteFilterStates, 0u);
    for (const auto& other : others)
    {
        EXPECT_EQ (other->faults().nonFiniteSamples, 0u);
        EXPECT_EQ (other->faults().nonFiniteFilterStates, 0u);
    }

    EXPECT_GT (automated.load(), 0);
    EXPECT_GT (restored.load(), 0);
    EXPECT_GT (texts.load(), 0);
    EXPECT_GT (tunings.load(), 0);
    EXPECT_GT (editorsOpened, 0);
    EXPECT_EQ (instancesBuilt.load(), 2);
    EXPECT_EQ (others.size(), 2u);
}
