#pragma once

#include "common/TripleBuffer.h"

#include <atomic>
#include <complex>
#include <vector>

/** Hands the latest copy of a wave function from the audio thread to one reader on another
    thread, with neither side ever waiting, through a triple buffer. The reader asks for a copy
    each time it reads; the audio thread forms and publishes one only when asked.
*/
class WaveMailbox
{
public:
    using Wave = std::vector<std::complex<float>>;

    /** Slots ready for waves of `length` values. */
    explicit WaveMailbox (size_t length);

    /** Audio thread. Never allocates once the slots have the wave's length. */
    void publish (const Wave& wave) noexcept;

    /** Reader thread (one at a time). Copies the latest published wave into destination;
        returns false, leaving destination empty, while nothing has been published. Each read
        asks the writer for a fresh copy.
    */
    bool read (Wave& destination);

    /** Audio thread: whether a reader has asked for a copy since the last publish. Forming the
        wave costs a voice in spectral form some work, so it publishes only when asked.
    */
    bool isWanted() const noexcept { return wanted.load (std::memory_order_relaxed); }

private:
    std::atomic<bool> wanted { false };
    TripleBuffer<Wave> waves;
};
