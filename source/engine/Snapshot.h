#pragma once

#include "common/Lists.h"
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
    float stereoize = 0.0f;             // 0 ... 1, what stereoGains are built from
    float pitchBendRange = 2.0f;        // semitones of a full bend

private:
    // The host's values (their bits) and the rate the last update read.
    std::array<uint32_t, ParameterTable::size> readValues {};
    uint32_t readRate = 0;

    // The settings the potential and the stereo gains were last built from.
    std::array<float, 8> builtPotentialFrom { std::numeric_limits<float>::quiet_NaN() };
    float builtStereoGainsFrom = std::numeric_limits<float>::quiet_NaN();
    bool built = false;
};
