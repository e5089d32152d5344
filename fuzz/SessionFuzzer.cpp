// A byte stream decoded into a session (SessionPlayer.h), played offline, where the simulation's
// operators are built at once: the audio stays finite and within +6 dBFS, nothing before the
// safety stage stops being finite, and the state still round-trips.

#include "SessionPlayer.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    initialiseJuceOnce();

    FuzzInput input (data, size);
    auto& processor = reusedProcessor (0);
    startAfresh (processor, 44100.0, 512);
    playSession (processor, input, 32768, false);

    VORNELO_FUZZ_CHECK (stateRoundTrips (processor));
    return 0;
}
