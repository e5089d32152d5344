// A session file's state, as a host hands it to setStateInformation, then a block with notes:
// nothing crashes, the audio stays finite and within +6 dBFS, nothing before the safety stage
// stops being finite, and the state the processor then holds saves and restores to itself byte
// for byte.

#include "FuzzHelpers.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    initialiseJuceOnce();
    auto& processor = reusedProcessor (0);
    startAfresh (processor, 48000.0, 256, data, size);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    for (const auto note : { 48, 60, 67 })
        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 110), 0);

    for (int block = 0; block < 4; ++block)
    {
        processor.processBlock (buffer, midi);
        VORNELO_FUZZ_CHECK (isSafeAudio (buffer));
        VORNELO_FUZZ_CHECK (processor.faults().nonFinite() == 0);
        midi.clear();
    }

    VORNELO_FUZZ_CHECK (stateRoundTrips (processor));
    return 0;
}
