#pragma once

#include "physics/Grid.h"

#include <cmath>

/** Where a voice reads its single-cycle wave and how fast it moves: the note's pitch with its
    glide (portamento) and the pitch wheel's bend. The cycle is the grid, so a position is in
    grid points, 0 <= position < Grid::size, and the increment is grid points a sample.

    A value type: a voice copies it into a local for a run of samples and writes it back. Audio
    thread.
*/
struct ReadHead
{
    /** Grid points a cycle, as the positions wrap. */
    static constexpr float cycle = (float) Grid::size;

    /** The frequency in Hz of MIDI key `key` in twelve equal steps an octave at A = 440 Hz. */
    static float equalTempered (int key) noexcept { return 440.0f * std::pow (2.0f, (float) (key - 69) / 12.0f); }

    /** Starts a note of `noteFrequency` Hz: the first note of a voice starts on pitch, later ones
        glide from where the voice is. `rate` is the sample rate in Hz.
    */
    void startNote (float noteFrequency, float rate) noexcept
    {
        target = noteFrequency;

        if (frequency == 0.0f)
            frequency = noteFrequency;

        glideStart = frequency;
        increment = ((cycle / rate) * bend) * frequency;
    }

    /** The pitch-wheel factor (1 for none) from now on. */
    void setBend (float ratio, float rate) noexcept
    {
        bend = ratio;
        increment = ((cycle / rate) * bend) * frequency;
    }

    /** The position of this sample; moves on to the next, gliding by 1 / glideTime of the
        glide's span a second (glideTime in seconds, 0 for a jump), `rate` in Hz.
    */
    inline float next (float rate, float glideTime) noexcept
    {
        const auto at = position;

        if (target != frequency)
        {
            const auto stillGliding = (target > frequency && target > glideStart) || (target < frequency && target < glideStart);

            if (glideTime != 0.0f && stillGliding)
                frequency += ((target - glideStart) / glideTime) / rate;
            else
                frequency = target;

            increment = ((cycle / rate) * bend) * frequency;
        }

        // fmod (position + increment, cycle), which is a subtraction for any pitch below Nyquist.
        position = increment + position;
        if (position >= cycle)
            position = position - cycle < cycle ? position - cycle : std::fmod (position, cycle);
        else if (position < 0.0f)
            position = wrapNegative (position);

        return at;
    }

    /** A falling glide's last step may overshoot its target below 0 Hz, so that the position
        moves back for one sample: it wraps into [0, cycle) like any other.
    */
    static float wrapNegative (float position) noexcept
    {
        const auto wrapped = std::fmod (position, cycle) + cycle;
        return wrapped < cycle ? wrapped : 0.0f;   // a tiny negative rounds up to the cycle
    }

    /** The grid point mirroring `at` (read left to right for one channel, right to left for
        the other): cycle - 1 - at, truncated.
    */
    static int mirrored (float at) noexcept
    {
        return (int) ((cycle - 1.0f) - at);
    }

    float glideStart = 0.0f;   // Hz, where the current glide started
    float target = 0.0f;       // Hz, pitch of the current note
    float frequency = 0.0f;    // Hz, 0 until the voice has played a note
    float position = 0.0f;     // grid points, 0 <= position < cycle
    float increment = 0.0f;    // grid points per sample
    float bend = 1.0f;         // frequency factor of the pitch wheel
};
