#pragma once

#include "Lists.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <complex>
#include <cstdint>
#include <functional>

/** Indices of Parameter::WAVE_TYPES, the shapes of Wavetable::generate. */
enum WaveType
{
    Gaussian = 0,
    Sine = 1,
    Cosine = 2,
    Parabola = 3,
    Barrier = 4,
    Sawtooth = 5,
    Square = 6
};

/** The snapshot of every host parameter with the constants derived from them, refreshed once per
    audio block. The engine and the voices read it; only the thread that owns it calls update.
*/
class Parameter
{
public:
    /** The 29 host parameters in host order; each identifier equals its display name. */
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    static const juce::StringArray WAVE_TYPES;
    static const juce::StringArray SAMPLE_TYPES;

    /** Re-reads every parameter (real, denormalised values) and recomputes every member for the
        given sample rate in Hz.
    */
    void update (const juce::AudioProcessorValueTreeState& tree, float sampleRate);

    /** The function turning one simulation value into one audio sample, chosen by sampleType. */
    std::function<float (std::complex<float>)> getSampleConverter() const;

    float gain = 0.0f;                  // linear output gain
    float numberOfVoices = 3.0f;        // whole number 1 ... 64
    float portamento = 0.5f;            // seconds
    float attack = 0.0f;                // per-sample attack growth
    float decay = 0.0f;                 // per-sample fraction of the gap to sustain
    float sustain = 0.0f;               // level 0 ... 1
    float release = 0.0f;               // per-sample release factor
    float filterFrequency = 500.0f;     // Hz
    float filterResonance = 1.0f;       // Q
    float filterEnvelopeAmount = 4.0f;
    int32_t waveType = 0;
    float waveShift = 0.0f;
    float waveScale = 0.0f;
    bool schroedinger = false;          // sounding voices keep advancing their simulation
    float samplesPerTimestep = 0.0f;    // audio samples per simulation step
    float timestep = 0.0f;              // simulated seconds per simulation step
    uint64_t preStartTimesteps = 0;     // simulation steps run before a note sounds
    list<float> potential;              // combined potential, one value per grid point
    uint32_t sampleType = 0;
    bool fft = false;                   // voices play and simulate in momentum space
    list<float> stereoGains;            // channel gains indexed by wavetable read position
    float reverbMix = 0.0f;             // 0 ... 1
};
