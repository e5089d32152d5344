#pragma once

#include "plugin/PluginProcessor.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <limits>

/** libFuzzer's entry point: one input, every call. */
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

/** Stops the run, so that libFuzzer keeps the input, when `condition` does not hold. */
#define VORNELO_FUZZ_CHECK(condition)                                              \
    do                                                                             \
    {                                                                              \
        if (! (condition))                                                         \
        {                                                                          \
            std::fprintf (stderr, "check failed: %s (%s:%d)\n", #condition,        \
                          __FILE__, __LINE__);                                     \
            std::abort();                                                          \
        }                                                                          \
    } while (false)

/** The framework's message manager, started once and never shut down: shutting it down from a
    static destructor at exit would run after the framework's own statics are gone.
*/
inline void initialiseJuceOnce()
{
    static const auto* initialiser = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (initialiser);
}

/** Every sample finite and within +6 dBFS. The output safety stage makes sure of that whatever
    the voices do: check the processor's fault counts beside it.
*/
inline bool isSafeAudio (const juce::AudioBuffer<float>& buffer)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! (std::abs (buffer.getSample (channel, i)) <= 2.0f))
                return false;

    return true;
}

/** Processors live for the whole run: building one (and its simulation step) costs far more than
    an input. `startAfresh` makes every input begin from the same place all the same.
*/
inline VorneloAudioProcessor& reusedProcessor (int which)
{
    static VorneloAudioProcessor* processors[2] {};
    auto*& processor = processors[which];

    if (processor == nullptr)
    {
        processor = new VorneloAudioProcessor();
        processor->setNonRealtime (true);
    }

    return *processor;
}

/** A new instance, prepared at `sampleRate`: no voice, no held controller, the defaults, then
    `state` if one is given. (Restoring before preparing builds the simulation step only for the
    state that plays.)
*/
inline void startAfresh (VorneloAudioProcessor& processor, double sampleRate, int blockSize,
                         const uint8_t* state = nullptr, size_t stateSize = 0)
{
    static const juce::MemoryBlock defaults = []
    {
        juce::MemoryBlock block;
        VorneloAudioProcessor().getStateInformation (block);
        return block;
    }();

    processor.setStateInformation (defaults.getData(), (int) defaults.getSize());
    if (state != nullptr)
        processor.setStateInformation (state, (int) std::min (stateSize, (size_t) std::numeric_limits<int>::max()));

    processor.releaseResources();
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> none (2, 0);
    juce::MidiBuffer reset;
    reset.addEvent (juce::MidiMessage::controllerEvent (1, 121, 0), 0);
    processor.processBlock (none, reset);
}

/** The processor's state saves, restores into another instance and saves again byte for byte. */
inline bool stateRoundTrips (VorneloAudioProcessor& processor)
{
    juce::MemoryBlock saved, again;
    processor.getStateInformation (saved);
    auto& restored = reusedProcessor (1);
    restored.setStateInformation (saved.getData(), (int) saved.getSize());
    restored.getStateInformation (again);
    return saved == again;
}

/** Bytes taken one by one from the fuzzer's input; zeros once it is used up. */
class FuzzInput
{
public:
    FuzzInput (const uint8_t* bytes, size_t size) : data (bytes), remaining (size) {}

    bool empty() const noexcept { return remaining == 0; }

    uint8_t byte() noexcept
    {
        if (remaining == 0)
            return 0;

        --remaining;
        return *data++;
    }

    uint16_t word() noexcept { return (uint16_t) (byte() | (byte() << 8)); }

private:
    const uint8_t* data;
    size_t remaining;
};
