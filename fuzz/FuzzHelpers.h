#pragma once

#include "PluginProcessor.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstdio>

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

/** Every sample finite and within +6 dBFS. */
inline bool isSafeAudio (const juce::AudioBuffer<float>& buffer)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! (std::abs (buffer.getSample (channel, i)) <= 2.0f))
                return false;

    return true;
}

/** The processor's state saves, restores into a new instance and saves again byte for byte. */
inline bool stateRoundTrips (VorneloAudioProcessor& processor)
{
    juce::MemoryBlock saved, again;
    processor.getStateInformation (saved);
    VorneloAudioProcessor restored;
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
