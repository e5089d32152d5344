#pragma once

#include <cstdint>

/** A low-frequency oscillator: a phase in cycles and the shape read at it, -1 ... 1. The phase
    moves by whole runs of samples (advance) or is set from the host's transport (lockTo); the
    sample-and-hold shape draws a new value each time the phase starts a new cycle, from its own
    generator, so the same start gives the same values.

    A value type. Audio thread; nothing here allocates.
*/
class Lfo
{
public:
    /** In the order of the "LFO Shape" choices. */
    enum class Shape
    {
        sine,
        triangle,
        sawUp,
        square,
        sampleAndHold
    };

    /** The quarter notes a cycle lasts for an "LFO Sync" choice (4/4 bars), 0 for "Off" or a
        choice that names no length.
    */
    static double beatsPerCycle (int syncChoice) noexcept;

    /** Cycles a second: from the tempo (quarter notes a minute) where the choice names a length
        and the tempo is known and positive, otherwise the free rate (Hz).
    */
    static double cyclesPerSecond (float rateHz, int syncChoice, double beatsPerMinute) noexcept;

    /** Phase 0, the held value drawn afresh from `seed`. */
    void restart (uint32_t seed) noexcept;

    /** Moves the phase on by `cycles` (0 or more). */
    void advance (double cycles) noexcept;

    /** Sets the phase to `cycles` counted from the transport's start: its fractional part. A
        new cycle number draws a new held value.
    */
    void lockTo (double cycles) noexcept;

    /** The shape at the phase, -1 ... 1. */
    float value (Shape shape) const noexcept;

    double getPhase() const noexcept { return phase; }

private:
    void startCycle() noexcept;

    double phase = 0.0;       // cycles, 0 <= phase < 1
    int64_t cycle = 0;        // whole cycles since the start
    uint32_t state = 1;       // the held values' generator
    float held = 0.0f;
};
