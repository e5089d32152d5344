#pragma once

#include "physics/Grid.h"
#include "physics/StepPhases.h"
#include "voice/SampleType.h"

#include <array>
#include <cstddef>
#include <cstdint>

/** What a voice plays with: the settings of the current block, in the units the voice uses,
    with the constants derived from them. The engine's per-block snapshot holds them and hands
    every voice a pointer to them; a voice only reads them, on the audio thread.
*/
struct VoiceSettings
{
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
    std::array<float, (size_t) Grid::size> potential {};    // combined potential, one value per grid point
    SampleType sampleType = SampleType::real;
    bool fft = false;                   // voices play and simulate in momentum space
    float stereoize = 0.0f;             // 0 ... 1, what stereoGains are built from
    std::array<float, (size_t) Grid::size> stereoGains {};  // channel gains indexed by wavetable read position

    /** The stereo gains' shape: gain n is 1 + (-stereoize / 2) * stereoShape[n], stereoize 0 ... 1.
        Built beside the gains, so that a gliding stereoize lands on exactly the same gains.
    */
    std::array<float, (size_t) Grid::size> stereoShape {};

    bool antiAliasing = false;          // voices play their wave band-limited, without DC

    StepPhases stepPhases;              // of a step of `timestep` under `potential`
};
