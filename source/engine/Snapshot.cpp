#include "engine/Snapshot.h"

#include "physics/GridTransform.h"
#include "physics/InitialShapes.h"
#include "voice/StereoPlacement.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace
{
/** The place of each parameter the snapshot reads in the host's values. Each is worked out when
    compiling; an identifier without a row in the table fails to compile.
*/
namespace Index
{
constexpr auto gain = ParameterTable::indexOf ("Gain");
constexpr auto voices = ParameterTable::indexOf ("Number of Voices");
constexpr auto portamento = ParameterTable::indexOf ("Portamento");
constexpr auto attack = ParameterTable::indexOf ("Attack");
constexpr auto decay = ParameterTable::indexOf ("Decay");
constexpr auto release = ParameterTable::indexOf ("Release");
constexpr auto sustain = ParameterTable::indexOf ("Sustain");
constexpr auto waveType = ParameterTable::indexOf ("Wave Type");
constexpr auto waveShift = ParameterTable::indexOf ("Wave Shift");
constexpr auto waveScale = ParameterTable::indexOf ("Wave Scale");
constexpr auto schroedinger = ParameterTable::indexOf ("Schroedinger");
constexpr auto stepsPerSecond = ParameterTable::indexOf ("Timesteps / Simulated sec");
constexpr auto speed = ParameterTable::indexOf ("Simulated sec / Real sec");
constexpr auto preStart = ParameterTable::indexOf ("Pre-start simulated sec");
constexpr auto potentialType1 = ParameterTable::indexOf ("Potential Type 1");
constexpr auto potentialShift1 = ParameterTable::indexOf ("Potential Shift 1");
constexpr auto potentialScale1 = ParameterTable::indexOf ("Potential Scale 1");
constexpr auto potentialAmount1 = ParameterTable::indexOf ("Potential Amount 1");
constexpr auto potentialType2 = ParameterTable::indexOf ("Potential Type 2");
constexpr auto potentialShift2 = ParameterTable::indexOf ("Potential Shift 2");
constexpr auto potentialScale2 = ParameterTable::indexOf ("Potential Scale 2");
constexpr auto potentialAmount2 = ParameterTable::indexOf ("Potential Amount 2");
constexpr auto sampleType = ParameterTable::indexOf ("Sample Type");
constexpr auto fft = ParameterTable::indexOf ("FFT");
constexpr auto filterFrequency = ParameterTable::indexOf ("Filter Frequency");
constexpr auto filterResonance = ParameterTable::indexOf ("Filter Resonance");
constexpr auto filterEnvelope = ParameterTable::indexOf ("Filter Envelope Amount");
constexpr auto stereoize = ParameterTable::indexOf ("Stereoize");
constexpr auto reverbMix = ParameterTable::indexOf ("Reverb Mix");
constexpr auto antiAliasing = ParameterTable::indexOf ("Anti-Aliasing");
constexpr auto pitchBendRange = ParameterTable::indexOf ("Pitch Bend Range");
constexpr auto firstSlot = ParameterTable::indexOf ("Mod 1 Source");
constexpr auto lfoShape = ParameterTable::indexOf ("LFO Shape");
constexpr auto lfoRate = ParameterTable::indexOf ("LFO Rate");
constexpr auto lfoSync = ParameterTable::indexOf ("LFO Sync");
constexpr auto lfoRetrigger = ParameterTable::indexOf ("LFO Retrigger");
constexpr auto mpe = ParameterTable::indexOf ("MPE");
constexpr auto mpeBendRange = ParameterTable::indexOf ("MPE Bend Range");

// A slot's rows follow each other: source, destination, amount.
static_assert (ParameterTable::indexOf ("Mod 6 Amount") == firstSlot + 3 * ModulationMatrix::numSlots - 1);
} // namespace Index

/** The choice a value names among `count`, or 0 ("Off") for one that names none. */
int choiceNamed (float value, int count) noexcept
{
    return value >= 0.0f && value < (float) count ? (int) value : 0;
}

/** The number of the shape a choice's value names; a value that is not a number, or names no
    shape, gives a number that names none (casting it unguarded would be undefined).
*/
unsigned long shapeNamed (float choice) noexcept
{
    return choice > -1.0f && choice < 1024.0f ? (unsigned long) choice : 1024ul;
}
} // namespace

namespace
{
uint32_t bitsOf (float value) noexcept
{
    uint32_t bits;
    std::memcpy (&bits, &value, sizeof (bits));
    return bits;
}
} // namespace

bool Snapshot::isCurrent (const HostValues& values, float sampleRate) const noexcept
{
    // Compared as bits: a value that is not a number is current while it stays the same.
    auto same = bitsOf (sampleRate) == readRate;

    for (size_t i = 0; i < values.size(); ++i)
        same &= bitsOf (values[i]->load (std::memory_order_relaxed)) == readValues[i];

    return same && built;
}

void Snapshot::update (const HostValues& values, float sampleRate)
{
    // Each value is read once, and what was read is what isCurrent compares with.
    std::array<float, ParameterTable::size> read;

    for (size_t i = 0; i < values.size(); ++i)
    {
        read[i] = values[i]->load (std::memory_order_relaxed);
        readValues[i] = bitsOf (read[i]);
    }

    readRate = bitsOf (sampleRate);

    const auto g = [&read] (size_t index) { return read[index]; };

    gain = juce::Decibels::decibelsToGain (g (Index::gain));
    numberOfVoices = g (Index::voices);
    portamento = g (Index::portamento);

    // Attack grows by 1 + attack per sample, from 0.01 to 1 in "Attack" seconds; decay and
    // release close all but 1e-5 of their distance in their time.
    attack = 1.0f - std::pow (0.01f, 1.0f / (g (Index::attack) * sampleRate));
    decay = 1.0f - std::pow (0.00001f, 1.0f / (g (Index::decay) * sampleRate));
    release = std::pow (0.00001f, 1.0f / (g (Index::release) * sampleRate));
    sustain = g (Index::sustain);

    // A value that is not a number, or beyond any shape, names no shape: the note starts silent.
    const auto type = g (Index::waveType);
    waveType = std::abs (type) < 1024.0f ? (int32_t) type : -1;
    waveShift = g (Index::waveShift);
    waveScale = g (Index::waveScale);
    schroedinger = g (Index::schroedinger) != 0.0f;

    const auto stepsPerSimulatedSecond = g (Index::stepsPerSecond);
    const auto simulationSpeed = g (Index::speed);

    // The potential and the step's phase factors are rebuilt only when what they depend on has
    // changed; they come out the same either way.
    // Global modulation moves the amounts; unmodulated they are the settings, to the bit.
    const auto amount1 = potentialModulation[0] != 0.0f ? ModulationMatrix::potentialAmount (g (Index::potentialAmount1), potentialModulation[0]) : g (Index::potentialAmount1);
    const auto amount2 = potentialModulation[1] != 0.0f ? ModulationMatrix::potentialAmount (g (Index::potentialAmount2), potentialModulation[1]) : g (Index::potentialAmount2);
    const std::array<float, 8> potentialSettings { g (Index::potentialType1), g (Index::potentialShift1), g (Index::potentialScale1), amount1,
                                                   g (Index::potentialType2), g (Index::potentialShift2), g (Index::potentialScale2), amount2 };
    const auto newTimestep = 1.0f / stepsPerSimulatedSecond;
    const auto potentialChanged = potentialSettings != builtPotentialFrom || ! built;

    if (potentialChanged)
    {
        float shape1[Grid::size] {}, shape2[Grid::size] {};
        const auto has1 = InitialShapes::fill (shapeNamed (potentialSettings[0]), potentialSettings[1], potentialSettings[2], shape1);
        const auto has2 = InitialShapes::fill (shapeNamed (potentialSettings[4]), potentialSettings[5], potentialSettings[6], shape2);
        const auto amount1 = potentialSettings[3];
        const auto amount2 = potentialSettings[7];

        // Both shapes always exist for the layout's choices; a missing one leaves the grid flat.
        for (size_t i = 0; i < (size_t) Grid::size; ++i)
            potential[i] = has1 && has2 ? amount1 * shape1[i] + amount2 * shape2[i] : 0.0f;

        builtPotentialFrom = potentialSettings;
    }

    if (potentialChanged || ! (newTimestep == timestep))
        stepPhases.build (potential, newTimestep);

    samplesPerTimestep = sampleRate / (simulationSpeed * stepsPerSimulatedSecond);
    this->simulationSpeed = simulationSpeed;
    this->stepsPerSimulatedSecond = stepsPerSimulatedSecond;
    timestep = newTimestep;
    // A count that is not a number or not positive is no pre-start.
    const auto preStartSteps = std::round ((double) stepsPerSimulatedSecond * (double) g (Index::preStart));
    preStartTimesteps = preStartSteps > 0.0 && preStartSteps < 1.0e18 ? (uint64_t) preStartSteps : 0;

    sampleType = sampleTypeFromChoice (g (Index::sampleType));
    fft = g (Index::fft) != 0.0f;

    filterFrequency = g (Index::filterFrequency);
    filterResonance = g (Index::filterResonance);
    filterEnvelopeAmount = g (Index::filterEnvelope);

    // Samples read from the first half of the wavetable lean left, those from the second half right.
    stereoize = g (Index::stereoize) * 0.01f;

    if (! (stereoize == builtStereoGainsFrom) || ! built)
    {
        for (size_t n = 0; n < stereoGains.size(); ++n)
        {
            const auto shape = std::tanh (((float) n * 0.0078125f - 0.5f) * 6.2831855f) + 1.0f;
            stereoShape[n] = shape;
            stereoGains[n] = StereoPlacement::gainFor (stereoize, shape);
        }

        builtStereoGainsFrom = stereoize;
    }

    reverbMix = g (Index::reverbMix) * 0.01f;
    antiAliasing = g (Index::antiAliasing) != 0.0f;
    pitchBendRange = g (Index::pitchBendRange);

    for (size_t slot = 0; slot < (size_t) ModulationMatrix::numSlots; ++slot)
    {
        const auto first = Index::firstSlot + 3 * slot;
        auto& s = modulation.slots[slot];
        s.source = (ModulationSource) choiceNamed (g (first), (int) numModulationSources);
        s.destination = (ModulationDestination) choiceNamed (g (first + 1), (int) numModulationDestinations);
        const auto amount = g (first + 2);
        s.amount = std::isfinite (amount) ? juce::jlimit (-1.0f, 1.0f, amount * 0.01f) : 0.0f;
    }

    lfoShape = choiceNamed (g (Index::lfoShape), (int) ParameterTable::lfoShapes.size());
    lfoRate = g (Index::lfoRate);
    lfoSync = choiceNamed (g (Index::lfoSync), (int) ParameterTable::lfoSyncs.size());
    lfoRetrigger = g (Index::lfoRetrigger) != 0.0f;
    mpe = g (Index::mpe) != 0.0f;
    mpeBendRange = g (Index::mpeBendRange);
    built = true;
}
