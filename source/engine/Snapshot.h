#pragma once

#include "common/Lists.h"
#include "engine/ModulationMatrix.h"
#include "engine/ParameterTable.h"
#include "physics/Grid.h"
#include "physics/InitialShapes.h"
#include "voice/VoiceSettings.h"

#include <array>
#include <atomic>
#include <cmath>
#include <complex>
#include <limits>
#include <cstdint>
#include <functional>
#include <vector>

/** The snapshot of every host parameter with the constants derived from them, refreshed once per
    audio block: the voices' settings, and those of the pool and the master bus. The engine and the
    voices read it; only the thread that owns it calls update.
*/
class Snapshot : public VoiceSettings
{
public:
    /** Where the host parameters' current values live, one per row of ParameterTable, in its
        order: real (denormalised) values, written by any thread.
    */
    using HostValues = std::array<const std::atomic<float>*, ParameterTable::size>;

    /** Re-reads every parameter and recomputes every member for the given sample rate in Hz. */
    void update (const HostValues& values, float sampleRate);

    /** Whether update would change nothing: every value holds the bits the last update read, and
        the rate is the same. A read of each value, without the work of update.
    */
    bool isCurrent (const HostValues& values, float sampleRate) const noexcept;

    float gain = 0.0f;                  // linear output gain
    float numberOfVoices = 3.0f;        // whole number 1 ... 64
    float reverbMix = 0.0f;             // 0 ... 1
    float pitchBendRange = 2.0f;        // semitones of a full bend

    float simulationSpeed = 0.0f;       // "Simulated sec / Real sec"
    float stepsPerSimulatedSecond = 0.0f;

    ModulationMatrix modulation;        // the six slots
    int lfoShape = 0;                   // a "LFO Shape" choice
    float lfoRate = 1.0f;               // Hz, free-running
    int lfoSync = 0;                    // a "LFO Sync" choice, 0 for none
    bool lfoRetrigger = false;
    bool mpe = false;
    float mpeBendRange = 48.0f;         // semitones of a member channel's full bend

    /** The global modulation of the potentials' amounts (units of the destination's full effect)
        that the next update builds the potential with; 0 leaves them as set.
    */
    std::array<float, 2> potentialModulation {};

    /** The potentials' amounts the potential was last built with, modulation included. */
    float builtPotentialAmount (int which) const noexcept { return builtPotentialFrom[which == 0 ? 3u : 7u]; }

    /** The samples a step lasts at `speed` "Simulated sec / Real sec" in place of the setting,
        worked out as the snapshot works it out for the setting.
    */
    float samplesPerTimestepAt (float speed, float sampleRate) const noexcept { return sampleRate / (speed * stepsPerSimulatedSecond); }

private:
    // The host's values (their bits) and the rate the last update read.
    std::array<uint32_t, ParameterTable::size> readValues {};
    uint32_t readRate = 0;

    // The settings the potential and the stereo gains were last built from.
    std::array<float, 8> builtPotentialFrom { std::numeric_limits<float>::quiet_NaN() };
    float builtStereoGainsFrom = std::numeric_limits<float>::quiet_NaN();
    bool built = false;
};
