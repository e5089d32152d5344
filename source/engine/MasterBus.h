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
    void clearReverb() noexcept { reverb.reset(); }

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
    LinearGlide gainGlide;
    bool snapGain = true;       // the next block's gain is taken without a glide
    float blockGain = 0.0f;     // the gain the block heads for
    float mix = 0.0f;           // the block's reverb mix, 0 ... 1

    juce::Reverb reverb;
};
