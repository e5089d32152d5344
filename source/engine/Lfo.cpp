/*
 * Keeps a phase within one cycle and a count of whole cycles, and reads a shape from the phase on
 * request. advance and lockTo move both, and draw a new held value through startCycle when the
 * cycle number changes. Reading a value changes nothing, so it can be repeated.
 */
#include "engine/Lfo.h"

#include <cmath>

double Lfo::beatsPerCycle (int syncChoice) noexcept
{
    // "4 Bars", "2 Bars", "1 Bar", then 1/2 to 1/32, each dotted, straight and triplet.
    if (syncChoice >= 1 && syncChoice <= 3)
        return 4.0 * (double) (1 << (3 - syncChoice));

    if (syncChoice < 4 || syncChoice > 18)
        return 0.0;

    // Choice 9 gives note 1 and kind 2: a straight length of 1 quarter note, as a triplet 2/3.
    const auto note = (syncChoice - 4) / 3;                // 0: 1/2 ... 4: 1/32
    const auto straight = 2.0 / (double) (1 << note);
    const auto kind = (syncChoice - 4) % 3;                 // dotted, straight, triplet
    return kind == 0 ? straight * 1.5 : (kind == 1 ? straight : straight * 2.0 / 3.0);
}

double Lfo::cyclesPerSecond (float rateHz, int syncChoice, double beatsPerMinute) noexcept
{
    const auto beats = beatsPerCycle (syncChoice);

    if (beats > 0.0 && beatsPerMinute > 0.0 && std::isfinite (beatsPerMinute))
        return beatsPerMinute / 60.0 / beats;

    return std::isfinite (rateHz) && rateHz > 0.0f ? (double) rateHz : 0.0;
}

void Lfo::restart (uint32_t seed) noexcept
{
    phase = 0.0;
    cycle = 0;
    // Xorshift never leaves 0, so a zero seed would hold -1 for good.
    state = seed != 0 ? seed : 0x9e3779b9u;
    startCycle();
}

void Lfo::advance (double cycles) noexcept
{
    if (! (cycles > 0.0) || ! std::isfinite (cycles))
        return;

    phase += cycles;

    if (phase >= 1.0)
    {
        // One step may span several cycles but draws once: 0.75 + 2.5 leaves phase 0.25 and adds 3
        // cycles.
        const auto whole = std::floor (phase);
        phase -= whole;
        cycle += (int64_t) whole;
        startCycle();
    }
}

void Lfo::lockTo (double cycles) noexcept
{
    if (! std::isfinite (cycles) || std::abs (cycles) > 1.0e15)
        return;

    // Rounds down, not towards zero, so -0.25 becomes cycle -1 at phase 0.75.
    const auto whole = std::floor (cycles);
    phase = cycles - whole;

    if ((int64_t) whole != cycle)
    {
        cycle = (int64_t) whole;
        startCycle();
    }
}

void Lfo::startCycle() noexcept
{
    // xorshift32: a fresh held value for the cycle, -1 ... 1.
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    held = (float) ((double) state / 2147483647.5 - 1.0);
}

float Lfo::value (Shape shape) const noexcept
{
    const auto p = (float) phase;

    switch (shape)
    {
        case Shape::sine:          return std::sin (6.2831855f * p);
        case Shape::triangle:      return p < 0.25f ? 4.0f * p : (p < 0.75f ? 2.0f - 4.0f * p : 4.0f * p - 4.0f);
        case Shape::sawUp:         return 2.0f * p - 1.0f;
        case Shape::square:        return p < 0.5f ? 1.0f : -1.0f;
        case Shape::sampleAndHold: return held;
    }

    return 0.0f;
}
