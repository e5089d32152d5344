#pragma once

/** A run of samples read from band-limited tables in one pass, once the per-sample chains (the
    read position, the envelope, the crossfade's weight) have run ahead and left their values for
    each sample. Every sample is then independent of the others, so the reads, the placement and
    the envelope's gain go several samples at a time; each computes exactly what the voice's
    sample-by-sample loop computes.

    The buffers are a voice's FilterInput: on the way in they hold what the chains left, on the
    way out the filter's input and the channel gains. Audio thread; nothing here allocates.
*/
namespace BandLimitedRuns
{
    /** For n < count: on the way in, input[n] is the envelope's level for sample n and
        gainLeft[n] its read position; on the way out input[n] = level * gain * the table's value
        at the position, and the channel gains from `gains` (StereoPlacement::fixed).
    */
    void read (const float* table, const float* gains, float gain, float* input, float* gainLeft, float* gainRight, int count) noexcept;

    /** The same for the spectral form's crossfade: gainRight[n] holds the fade's weight w on the
        way in, and the value read is from + w (to - from), from and to read from `older` and
        `newer`.
    */
    void fade (const float* older, const float* newer, const float* gains, float gain, float* input, float* gainLeft, float* gainRight, int count) noexcept;
}
