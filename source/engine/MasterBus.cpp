#include "engine/MasterBus.h"

#include "engine/OutputSafety.h"

#include <algorithm>
#include <cmath>

void MasterBus::prepare (float sampleRate)
{
    reverb.setSampleRate ((double) sampleRate);
    clearReverb();
    gainGlide.setLength ((int) std::lround (glideSeconds * (double) sampleRate));
    snapGain = true;

    // As the framework's reverb works out the length of its gains' glide.
    reverbGlideLength = (int) std::floor (0.01 * (double) sampleRate);
    reverbGlideSamples = 0;
    reverbSetFor = -1.0f;
}

void MasterBus::beginBlock (float gain, float reverbMix)
{
    if (snapGain)
        gainGlide.snapTo (gain);
    else
        gainGlide.setTarget (gain);

    snapGain = false;
    blockGain = gain;
    mix = reverbMix;
    reverb.setParameters (reverbSettings (mix));

    // Any other mix changes the reverb's settings, and its gains glide to them anew.
    if (! (mix == reverbSetFor))
    {
        reverbSetFor = mix;
        reverbGlideSamples = reverbGlideLength;
        tailDecaySeconds = mix != 0.0f ? 1.5 * reverbDecaySeconds (mix) : 0.0;
    }
}

void MasterBus::applyGain (juce::AudioBuffer<float>& buffer, int start, int end) noexcept
{
    if (start >= end)
        return;

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);
    auto k = start;

    for (; k < end && gainGlide.isMoving(); ++k)
    {
        const auto gain = gainGlide.next();
        left[k] *= gain;
        right[k] *= gain;
    }

    // A glide lands on its target exactly, and the target is the block's gain.
    const auto gain = blockGain;

    for (; k < end; ++k)
    {
        left[k] *= gain;
        right[k] *= gain;
    }
}

void MasterBus::applyReverb (juce::AudioBuffer<float>& buffer, int start, int end) noexcept
{
    if (start >= end)
        return;

    auto* left = buffer.getWritePointer (0, start);
    auto* right = buffer.getWritePointer (1, start);

    // Without reverb only its dry path is left, at the same gain: turning the mix down to 0 is as
    // smooth as any other turn.
    if (mix != 0.0f)
    {
        // Zeros into zeros leave every value zero; only while that holds is it worth a look.
        if (reverbEmpty)
            reverbEmpty = isSilence (left, end - start) && isSilence (right, end - start);

        reverb.processStereo (left, right, end - start);
        reverbGlideSamples = std::max (0, reverbGlideSamples - (end - start));
    }
    else
    {
        juce::FloatVectorOperations::multiply (left, reverbDryScale, end - start);
        juce::FloatVectorOperations::multiply (right, reverbDryScale, end - start);
    }
}

bool MasterBus::isSilence (const float* samples, int count) noexcept
{
    auto silent = true;

    for (int i = 0; i < count; ++i)
        silent &= samples[i] == 0.0f;

    return silent;
}

void MasterBus::finishBlock (juce::AudioBuffer<float>& buffer, int numSamples, FaultCounter& faults) noexcept
{
    if (numSamples <= 0)
        return;

    // Counted first: the safety stage turns what it counts into something harmless.
    faults.countBlock (buffer.getArrayOfReadPointers(), 2, numSamples, OutputSafety::threshold);

    for (int channel = 0; channel < 2; ++channel)
        OutputSafety::process (buffer.getWritePointer (channel), numSamples);
}

juce::Reverb::Parameters MasterBus::reverbSettings (float mix) noexcept
{
    juce::Reverb::Parameters settings;
    settings.roomSize = 0.5f * mix * mix + 0.4f;
    settings.damping = 0.4f;
    settings.wetLevel = 0.35f * mix;
    settings.dryLevel = 1.0f - mix;
    settings.width = 0.8f;
    settings.freezeMode = 0.0f;
    return settings;
}

double MasterBus::reverbDecaySeconds (float mix)
{
    // As a voice's release does in its time: the longest comb (1640 samples at 44.1 kHz,
    // whatever the rate) feeds back 0.28 room size + 0.7 a pass; the damping leaves the lowest
    // frequencies, which last longest, untouched.
    if (! (mix > 0.0f))
        return 0.0;

    const auto feedback = (double) reverbSettings (mix).roomSize * 0.28 + 0.7;
    const auto passes = std::log (1.0e-5) / std::log (feedback);
    return passes * 1640.0 / 44100.0;
}
