#include "engine/Snapshot.h"

#include "physics/GridTransform.h"
#include "physics/InitialShapes.h"

#include <cmath>
#include <limits>
#include <memory>

const juce::StringArray Snapshot::WAVE_TYPES { "Gaussian", "Sine", "Cosine", "Parabola", "Barrier", "Sawtooth", "Square" };
const juce::StringArray Snapshot::SAMPLE_TYPES { "Real Value", "Imaginary Value", "Squared Absolute" };

namespace
{
void addFloat (juce::AudioProcessorValueTreeState::ParameterLayout& layout, const juce::String& id,
               float start, float end, float interval, float skew, bool symmetric, float defaultValue)
{
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, id,
                                                             juce::NormalisableRange<float> (start, end, interval, skew, symmetric),
                                                             defaultValue));
}

void addChoice (juce::AudioProcessorValueTreeState::ParameterLayout& layout, const juce::String& id,
                const juce::StringArray& choices, int defaultIndex)
{
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 1 }, id, choices, defaultIndex));
}

void addSwitch (juce::AudioProcessorValueTreeState::ParameterLayout& layout, const juce::String& id, bool defaultValue)
{
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 }, id, defaultValue));
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout Snapshot::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    addFloat (layout, "Gain", -64.0f, 0.0f, 0.1f, 0.9f, true, -24.0f);
    addFloat (layout, "Number of Voices", 1.0f, 64.0f, 1.0f, 0.4f, false, 16.0f);
    addFloat (layout, "Portamento", 0.0f, 5.0f, 0.001f, 0.25f, false, 0.0f);
    addFloat (layout, "Attack", 0.001f, 16.0f, 0.001f, 0.3f, false, 0.08f);
    addFloat (layout, "Decay", 0.001f, 16.0f, 0.001f, 0.3f, false, 0.5f);
    addFloat (layout, "Release", 0.001f, 16.0f, 0.001f, 0.3f, false, 0.5f);
    addFloat (layout, "Sustain", 0.0f, 1.0f, 0.01f, 0.4f, false, 0.25f);
    addChoice (layout, "Wave Type", WAVE_TYPES, 0);
    addFloat (layout, "Wave Shift", -1.0f, 1.0f, 0.01f, 1.0f, true, 0.0f);
    addFloat (layout, "Wave Scale", -1.0f, 1.0f, 0.01f, 1.0f, true, 0.0f);
    addSwitch (layout, "Schroedinger", true);
    addFloat (layout, "Timesteps / Simulated sec", 0.01f, 100.0f, 0.01f, 0.25f, false, 10.0f);
    addFloat (layout, "Simulated sec / Real sec", 0.0f, 10000.0f, 0.1f, 0.15f, false, 42.0f);
    addFloat (layout, "Pre-start simulated sec", 0.0f, 1000.0f, 1.0f, 1.0f, false, 0.0f);
    addChoice (layout, "Potential Type 1", WAVE_TYPES, WaveType::Parabola);
    addFloat (layout, "Potential Shift 1", -1.0f, 1.0f, 0.01f, 1.0f, true, 0.0f);
    addFloat (layout, "Potential Scale 1", -1.0f, 1.0f, 0.01f, 1.0f, true, 0.0f);
    addFloat (layout, "Potential Amount 1", -100.0f, 100.0f, 0.01f, 0.25f, true, 0.0f);
    addChoice (layout, "Potential Type 2", WAVE_TYPES, WaveType::Barrier);
    addFloat (layout, "Potential Shift 2", -1.0f, 1.0f, 0.01f, 1.0f, true, 0.0f);
    addFloat (layout, "Potential Scale 2", -1.0f, 1.0f, 0.01f, 1.0f, true, 0.0f);
    addFloat (layout, "Potential Amount 2", -100.0f, 100.0f, 0.01f, 0.25f, true, 0.0f);
    addChoice (layout, "Sample Type", SAMPLE_TYPES, 2);
    addSwitch (layout, "FFT", false);
    addFloat (layout, "Filter Frequency", 30.0f, 20000.0f, 1.0f, 0.25f, false, 20000.0f);
    addFloat (layout, "Filter Resonance", 0.1f, 100.0f, 0.01f, 0.15f, false, 0.71f);
    addFloat (layout, "Filter Envelope Amount", 0.0f, 10.0f, 0.1f, 0.25f, false, 0.0f);
    addFloat (layout, "Stereoize", 0.0f, 100.0f, 1.0f, 1.0f, true, 0.0f);
    addFloat (layout, "Reverb Mix", 0.0f, 100.0f, 1.0f, 0.9f, false, 15.0f);
    addSwitch (layout, "Anti-Aliasing", true);
    addFloat (layout, "Pitch Bend Range", 0.0f, 24.0f, 1.0f, 1.0f, false, 2.0f);

    return layout;
}

namespace
{
/** The host parameters in layout order; `sources` holds their values in the same order. */
const char* const parameterNames[] = {
    "Gain", "Number of Voices", "Portamento", "Attack", "Decay", "Release", "Sustain",
    "Wave Type", "Wave Shift", "Wave Scale", "Schroedinger", "Timesteps / Simulated sec",
    "Simulated sec / Real sec", "Pre-start simulated sec",
    "Potential Type 1", "Potential Shift 1", "Potential Scale 1", "Potential Amount 1",
    "Potential Type 2", "Potential Shift 2", "Potential Scale 2", "Potential Amount 2",
    "Sample Type", "FFT", "Filter Frequency", "Filter Resonance", "Filter Envelope Amount",
    "Stereoize", "Reverb Mix", "Anti-Aliasing", "Pitch Bend Range"
};

enum Source
{
    gainSource, voicesSource, portamentoSource, attackSource, decaySource, releaseSource, sustainSource,
    waveTypeSource, waveShiftSource, waveScaleSource, schroedingerSource, stepsPerSecondSource,
    speedSource, preStartSource,
    potentialType1Source, potentialShift1Source, potentialScale1Source, potentialAmount1Source,
    potentialType2Source, potentialShift2Source, potentialScale2Source, potentialAmount2Source,
    sampleTypeSource, fftSource, filterFrequencySource, filterResonanceSource, filterEnvelopeSource,
    stereoizeSource, reverbMixSource, antiAliasingSource, pitchBendRangeSource
};
} // namespace

void Snapshot::update (const juce::AudioProcessorValueTreeState& tree, float sampleRate)
{
    if (sourceTree != &tree)
    {
        for (size_t i = 0; i < sources.size(); ++i)
            sources[i] = tree.getRawParameterValue (parameterNames[i]);

        sourceTree = &tree;
    }

    const auto g = [this] (Source source) { return sources[(size_t) source]->load (std::memory_order_relaxed); };

    gain = juce::Decibels::decibelsToGain (g (gainSource));
    numberOfVoices = g (voicesSource);
    portamento = g (portamentoSource);

    // Attack grows by 1 + attack per sample, from 0.01 to 1 in "Attack" seconds; decay and
    // release close all but 1e-5 of their distance in their time.
    attack = 1.0f - std::pow (0.01f, 1.0f / (g (attackSource) * sampleRate));
    decay = 1.0f - std::pow (0.00001f, 1.0f / (g (decaySource) * sampleRate));
    release = std::pow (0.00001f, 1.0f / (g (releaseSource) * sampleRate));
    sustain = g (sustainSource);

    waveType = (int32_t) g (waveTypeSource);
    waveShift = g (waveShiftSource);
    waveScale = g (waveScaleSource);
    schroedinger = g (schroedingerSource) != 0.0f;

    const auto stepsPerSimulatedSecond = g (stepsPerSecondSource);
    const auto simulationSpeed = g (speedSource);

    // The potential and the step's phase factors are rebuilt only when what they depend on has
    // changed; they come out the same either way.
    const std::array<float, 8> potentialSettings { g (potentialType1Source), g (potentialShift1Source), g (potentialScale1Source), g (potentialAmount1Source),
                                                   g (potentialType2Source), g (potentialShift2Source), g (potentialScale2Source), g (potentialAmount2Source) };
    const auto newTimestep = 1.0f / stepsPerSimulatedSecond;
    const auto potentialChanged = potentialSettings != builtPotentialFrom || ! built;

    if (potentialChanged)
    {
        float shape1[Grid::size] {}, shape2[Grid::size] {};
        const auto has1 = InitialShapes::fill ((unsigned long) potentialSettings[0], potentialSettings[1], potentialSettings[2], shape1);
        const auto has2 = InitialShapes::fill ((unsigned long) potentialSettings[4], potentialSettings[5], potentialSettings[6], shape2);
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
    timestep = newTimestep;
    preStartTimesteps = (uint64_t) std::round (stepsPerSimulatedSecond * g (preStartSource));

    sampleType = sampleTypeFromChoice (g (sampleTypeSource));
    fft = g (fftSource) != 0.0f;

    filterFrequency = g (filterFrequencySource);
    filterResonance = g (filterResonanceSource);
    filterEnvelopeAmount = g (filterEnvelopeSource);

    // Samples read from the first half of the wavetable lean left, those from the second half right.
    stereoize = g (stereoizeSource) * 0.01f;

    if (! (stereoize == builtStereoGainsFrom) || ! built)
    {
        for (size_t n = 0; n < stereoGains.size(); ++n)
        {
            const auto shape = std::tanh (((float) n * 0.0078125f - 0.5f) * 6.2831855f) + 1.0f;
            stereoShape[n] = shape;
            stereoGains[n] = 1.0f + (-0.5f * stereoize) * shape;
        }

        builtStereoGainsFrom = stereoize;
    }

    reverbMix = g (reverbMixSource) * 0.01f;
    antiAliasing = g (antiAliasingSource) != 0.0f;
    pitchBendRange = g (pitchBendRangeSource);
    built = true;
}
