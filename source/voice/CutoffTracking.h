#pragma once

#include "voice/LowPassFilter.h"

#include <algorithm>
#include <cmath>

/** A voice's low-pass, its cutoff following the envelope around the sustain level: the set
    frequency plus (level - sustain) times the envelope amount times the set frequency, kept
    between a quarter of the set frequency and 1 Hz below Nyquist. Where the two bounds cross
    (a set frequency above twice Nyquist, at low sample rates) Nyquist wins: a filter tuned
    above it is unstable. The coefficients are made again only when the cutoff, resonance or
    rate changed.

    A value type: a voice copies it into a local for a run of samples and writes it back. Audio
    thread.
*/
struct CutoffTracking
{
    float frequency = 0.0f;        // Hz, the set frequency
    float range = 0.0f;            // Hz of cutoff a unit of envelope level moves
    float lowest = 0.0f;           // Hz
    float nyquistBound = 0.0f;     // Hz
    float resonance = 0.0f;        // Q
    float rate = 0.0f;             // Hz
    float envelopeAmount = 0.0f;
    bool moves = false;            // the cutoff follows the envelope sample by sample

    LowPassFilter filter;
    float madeForCutoff = -1.0f, madeForResonance = -1.0f, madeForRate = -1.0f;

    /** The settings for a run of samples at `sampleRate` Hz; the filter and what it was made
        for stay.
    */
    void set (float setFrequency, float q, float amount, float sampleRate) noexcept
    {
        frequency = setFrequency;
        envelopeAmount = amount;
        range = amount * setFrequency;
        lowest = setFrequency * 0.25f;
        rate = sampleRate;
        nyquistBound = sampleRate * 0.5f - 1.0f;
        resonance = q;
        moves = follows (amount, setFrequency);
    }

    /** Takes a set frequency (Hz) for the samples from now on. */
    void follow (float setFrequency) noexcept
    {
        frequency = setFrequency;
        range = envelopeAmount * setFrequency;
        lowest = setFrequency * 0.25f;
    }

    /** `x` filtered at the cutoff for envelope `level` (sustain level `sustain`). Without
        envelope amount the cutoff is worked out only where `retune` asks (a run's first sample,
        or each one while the set frequency glides). What is within 1e-8 of zero comes out as
        zero: a voice's silence is exact.
    */
    inline float next (float x, float level, float sustain, bool retune) noexcept
    {
        if (moves || retune)
            tuneFor (level, sustain);

        return output (filter.process ((double) x));
    }

    /** The filter made for the cutoff at envelope `level` (sustain level `sustain`), where that
        differs from what it was made for.
    */
    inline void tuneFor (float level, float sustain) noexcept
    {
        auto cutoff = frequency + (level - sustain) * range;
        cutoff = std::max (lowest, cutoff);
        cutoff = std::min (nyquistBound, cutoff);

        if (! (cutoff == madeForCutoff && resonance == madeForResonance && rate == madeForRate))
        {
            filter.tune ((double) rate, (double) cutoff, (double) resonance);
            madeForCutoff = cutoff;
            madeForResonance = resonance;
            madeForRate = rate;
        }
    }

    /** The filter's output as a sample: within 1e-8 of zero it is zero. */
    static inline float output (double y) noexcept
    {
        return std::abs (y) > 1.0e-8 ? (float) y : 0.0f;
    }

    /** Whether the cutoff follows the envelope with `amount` (the filter envelope amount) at set
        frequency `setFrequency`, as set() decides it.
    */
    static bool follows (float amount, float setFrequency) noexcept { return amount * setFrequency != 0.0f; }

    /** Silent from now on: the filter forgets its past, and keeps its coefficients. */
    void clear() noexcept { filter.s1 = filter.s2 = 0.0; }

    /** The filter's state is a number; once it is not, it stays so and the output reads as
        silence.
    */
    bool isFinite() const noexcept { return std::isfinite (filter.s1) && std::isfinite (filter.s2); }
};
