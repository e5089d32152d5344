#pragma once

#include "common/Lists.h"
#include "engine/ParameterTable.h"
#include "physics/Grid.h"
#include "physics/InitialShapes.h"
#include "physics/StepPhases.h"
#include "voice/SampleType.h"

#include <array>
#include <atomic>
#include <cmath>
#include <complex>
#include <limits>
#include <cstdint>
#include <functional>
#include <vector>

/** The snapshot of every host parameter with the constants derived from them, refreshed once per
    audio block. The engine and the voices read it; only the thread that owns it calls update.
*/
class Snapshot
{
public:
    /** Where the host parameters' current values live, one per row of ParameterTable, in its
        order: real (denormalised) values, written by any thread.
    */
    using HostValues = std::array<const std::atomic<float>*, ParameterTable::size>;

    /** Re-reads every parameter and recomputes every member for the given sample rate in Hz. */
    void update (const HostValues& values, float sampleRate);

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
    std::array<float, (size_t) Grid::size> potential {};    // combined potential, one value per grid point
    SampleType sampleType = SampleType::real;
    bool fft = false;                   // voices play and simulate in momentum space
    std::array<float, (size_t) Grid::size> stereoGains {};  // channel gains indexed by wavetable read position

    /** The stereo gains' shape: gain n is 1 + (-stereoize / 2) * stereoShape[n], stereoize 0 ... 1.
        Built beside the gains, so that a gliding stereoize lands on exactly the same gains.
    */
    std::array<float, (size_t) Grid::size> stereoShape {};
    float reverbMix = 0.0f;             // 0 ... 1
    float stereoize = 0.0f;             // 0 ... 1, what stereoGains are built from
    bool antiAliasing = false;          // voices play their wave band-limited, without DC
    float pitchBendRange = 2.0f;        // semitones of a full bend

    StepPhases stepPhases;

private:
    // The settings the potential and the stereo gains were last built from.
    std::array<float, 8> builtPotentialFrom { std::numeric_limits<float>::quiet_NaN() };
    float builtStereoGainsFrom = std::numeric_limits<float>::quiet_NaN();
    bool built = false;
};
