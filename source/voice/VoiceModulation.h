#pragma once

/** What modulation does to one voice over its next run of samples, in the units the voice
    plays with. Each part applies only where its flag is set; unset, the voice plays its settings
    as they are, to the bit. The engine works the values out at its control rate and hands them
    to the voice (Voice::setModulation); the level is applied by the engine, after the voice.
*/
struct VoiceModulation
{
    bool pitch = false;
    float pitchRatio = 1.0f;              // on top of the pitch wheel's bend

    bool filterFrequency = false;
    float filterRatio = 1.0f;             // on the set (or gliding) frequency,
    float filterLowest = 0.0f;            // kept within these (Hz)
    float filterHighest = 0.0f;

    bool stereoize = false;
    float stereoizeOffset = 0.0f;         // added to the set (or gliding) stereoize, within 0 ... 1

    bool speed = false;
    float samplesPerTimestep = 0.0f;      // in place of the settings'

    bool waveShape = false;
    float waveShift = 0.0f;               // a note's initial wave, in place of the settings'
    float waveScale = 0.0f;

    /** The settings' filter frequency (Hz) moved by this modulation. */
    float filterFrequencyFrom (float setting) const noexcept
    {
        if (! filterFrequency)
            return setting;

        const auto value = setting * filterRatio;
        return value < filterLowest ? filterLowest : (value > filterHighest ? filterHighest : value);
    }

    /** The settings' stereoize (0 ... 1) moved by this modulation. */
    float stereoizeFrom (float setting) const noexcept
    {
        if (! stereoize)
            return setting;

        const auto value = setting + stereoizeOffset;
        return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
    }
};
