#pragma once

#include "common/FaultCounter.h"
#include "engine/LinearGlide.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** What the summed voices go through on their way to the host, in this order: the master gain
    (gliding to a new value sample by sample), the reverb, and the output safety stage, whose
    faults are counted first.

    Everything runs on the audio thread, except prepare, which the host calls while no audio
    runs. Channels 0 and 1 of a buffer are the left and right outputs.
*/
class MasterBus
{
public:
    /** The gain glides over this long to a new value. */
    static constexpr double glideSeconds = 0.02;

    /** For sampleRate (Hz): the reverb is cleared and set for the rate, and the gain takes the
        next block's value without a glide.
    */
    void prepare (float sampleRate);

    /** At the start of a block: the gain heads for `gain` (linear), and the reverb takes the
        settings of `reverbMix` (0 ... 1).
    */
    void beginBlock (float gain, float reverbMix);

    /** Samples the gain still glides for; 0 once it holds the block's value. */
    int gainGlideSamples() const noexcept { return gainGlide.remainingSamples(); }

    /** Multiplies samples start <= k < end by the gain, each by its own value while it glides. */
    void applyGain (juce::AudioBuffer<float>& buffer, int start, int end) noexcept;

    /** The reverb over samples start <= k < end, which follow the samples it last took. */
    void applyReverb (juce::AudioBuffer<float>& buffer, int start, int end) noexcept;

    /** Clears the reverb's tail: what it took before sounds no more. */
    void clearReverb() noexcept
    {
        reverb.reset();
        reverbEmpty = true;
    }

    /** Seconds the reverb's tail takes to decay from +6 dBFS, the loudest the output gets, to
        below 2^-24 full scale (150 dB); 0 at a mix of 0, where it does not run, and while it
        holds nothing (cleared, and only exact silence taken since).
    */
    double tailSeconds() const noexcept { return reverbEmpty ? 0.0 : tailDecaySeconds; }

    /** Nothing on the bus changes from one silent block to the next: the gain holds the block's
        value, and the reverb's own gains have finished gliding to its settings (or it is out of
        use: at a mix of 0 it does not run, and nothing of it moves).
    */
    bool isSettled() const noexcept { return ! gainGlide.isMoving() && (mix == 0.0f || reverbGlideSamples == 0); }

    /** Before the engine sleeps, the reverb's tail having decayed (tailSeconds): what it holds
        is cleared, so that it wakes to exact silence. At a mix of 0 the reverb is left as it is:
        it does not run, and what it holds would play if the mix were raised.
    */
    void clearLeftover() noexcept
    {
        if (mix != 0.0f)
            clearReverb();
    }

    /** The end of a block of numSamples samples: counts into `faults` what the output safety stage
        is about to receive, then lets nothing beyond +6 dBFS through.
    */
    static void finishBlock (juce::AudioBuffer<float>& buffer, int numSamples, FaultCounter& faults) noexcept;

    /** The reverb's settings for a mix of 0 ... 1. */
    static juce::Reverb::Parameters reverbSettings (float mix) noexcept;

    /** Seconds until the reverb of a mix of 0 ... 1 has decayed by 100 dB. */
    static double reverbDecaySeconds (float mix);

    /** The reverb's dry path has this gain at any mix (its level times the reverb's own factor of 2). */
    static constexpr float reverbDryScale = 2.0f;

    const juce::Reverb& getReverb() const noexcept { return reverb; }

private:
    /** Every sample is zero. */
    static bool isSilence (const float* samples, int count) noexcept;

    LinearGlide gainGlide;
    bool snapGain = true;       // the next block's gain is taken without a glide
    float blockGain = 0.0f;     // the gain the block heads for
    float mix = 0.0f;           // the block's reverb mix, 0 ... 1

    // The reverb glides its own gains over 10 ms (reverbGlideLength samples) to new settings, a
    // sample each time it runs; samples it still glides for.
    int reverbGlideLength = 0;
    int reverbGlideSamples = 0;
    float reverbSetFor = -1.0f; // the mix the reverb's settings were last made for; -1 for none
    double tailDecaySeconds = 0.0;
    bool reverbEmpty = true;    // every value the reverb holds is zero

    juce::Reverb reverb;
};
