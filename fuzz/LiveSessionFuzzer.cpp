// A byte stream decoded into a session (SessionPlayer.h), played live: the simulation's operators
// are built on the builder thread and handed over through its atomic pointer while blocks go on,
// and potentials change and change back within a few blocks, so that stale operators are dropped
// under the sanitizers. Every input starts from a simulation fast enough for the spectral form.
// The audio stays finite and within +6 dBFS, nothing before the safety stage stops being finite,
// and the state still round-trips; none of it depends on when an operator arrives.

#include "SessionPlayer.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    initialiseJuceOnce();

    // Not offline: the processor asks the builder thread for its operators. It lives for the run.
    static auto* processor = new VorneloAudioProcessor();

    // 10 steps a simulated second at 1200 simulated seconds a second: a step every 3.7 samples
    // at 44.1 kHz, where voices run in spectral form once the operator is there.
    static const juce::MemoryBlock fast = []
    {
        VorneloAudioProcessor source;
        source.valueTreeState.getParameter ("Simulated sec / Real sec")->setValueNotifyingHost (
            source.valueTreeState.getParameter ("Simulated sec / Real sec")->convertTo0to1 (1200.0f));
        juce::MemoryBlock block;
        source.getStateInformation (block);
        return block;
    }();

    FuzzInput input (data, size);
    startAfresh (*processor, 44100.0, 512, static_cast<const uint8_t*> (fast.getData()), fast.getSize());
    playSession (*processor, input, 16384, true);

    VORNELO_FUZZ_CHECK (stateRoundTrips (*processor));
    return 0;
}
