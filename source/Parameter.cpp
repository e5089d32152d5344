/*
 * Declares the synth's host parameters and turns their current values into the numbers the engine
 * works with. createParameterLayout fixes each parameter's id, range and default, and update reads
 * the values back by the same ids, deriving envelope coefficients, step timing, the potential and
 * the stereo gains. The costlier tables are kept between calls along with the settings they were
 * built from, so an update with unchanged settings leaves them alone. The phase factors depend on
 * the potential, which therefore has to be built first. getSampleConverter goes by the sample type
 * stored by the last update.
 */
#include "Parameter.h"

#include "Wavetable.h"

#include <cmath>
#include <limits>
#include <memory>

// The position in this list is the value update hands to Wavetable::generate, and WaveType
// constants serve as default positions below, so the order has to agree with both.
const juce::StringArray Parameter::WAVE_TYPES { "Gaussian", "Sine", "Cosine", "Parabola", "Barrier", "Sawtooth", "Square" };
// The positions match the cases in getSampleConverter: 0 real, 1 imaginary, 2 squared absolute.
const juce::StringArray Parameter::SAMPLE_TYPES { "Real Value", "Imaginary Value", "Squared Absolute" };

namespace
{
// The id doubles as the displayed name. A skew below 1 gives low values more of the control's
// travel, or, when symmetric, values near the centre: "Number of Voices" (1 to 64, skew 0.4)
// stands at about 12 halfway.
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

juce::AudioProcessorValueTreeState::ParameterLayout Parameter::createParameterLayout()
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

    return layout;
}

void Parameter::update (const juce::AudioProcessorValueTreeState& tree, float sampleRate)
{
    // Gives the plain value, not the normalised one; a choice comes as its index. An id that is
    // not in the layout yields a null pointer here, so the strings must match exactly.
    const auto g = [&tree] (const char* id) { return tree.getRawParameterValue (id)->load(); };

    gain = juce::Decibels::decibelsToGain (g ("Gain"));
    numberOfVoices = g ("Number of Voices");
    portamento = g ("Portamento");

    // Attack grows by 1 + attack per sample, from 0.01 to 1 in "Attack" seconds; decay and
    // release close all but 1e-5 of their distance in their time.
    attack = 1.0f - std::pow (0.01f, 1.0f / (g ("Attack") * sampleRate));
    // The share of the remaining distance closed in each sample: 0.5 s at 48 kHz is 24000 samples,
    // giving about 0.00048.
    decay = 1.0f - std::pow (0.00001f, 1.0f / (g ("Decay") * sampleRate));
    // Kept as the share that remains after a sample, about 0.99952 for the same time, so it is not
    // interchangeable with decay.
    release = std::pow (0.00001f, 1.0f / (g ("Release") * sampleRate));
    sustain = g ("Sustain");

    waveType = (int32_t) g ("Wave Type");
    waveShift = g ("Wave Shift");
    waveScale = g ("Wave Scale");
    schroedinger = g ("Schroedinger") != 0.0f;

    const auto stepsPerSimulatedSecond = g ("Timesteps / Simulated sec");
    const auto simulationSpeed = g ("Simulated sec / Real sec");
    const auto amount1 = g ("Potential Amount 1");
    const auto amount2 = g ("Potential Amount 2");

    // The potential and the step's phase factors are rebuilt only when what they depend on has
    // changed; they come out the same either way.
    const std::array<float, 8> potentialSettings { g ("Potential Type 1"), g ("Potential Shift 1"), g ("Potential Scale 1"), amount1,
                                                   g ("Potential Type 2"), g ("Potential Shift 2"), g ("Potential Scale 2"), amount2 };
    const auto newTimestep = 1.0f / stepsPerSimulatedSecond;
    // The size test forces the first build even if the settings happen to equal the initial
    // contents of builtPotentialFrom.
    const auto potentialChanged = potentialSettings != builtPotentialFrom || potential.size() == 0;

    if (potentialChanged)
    {
        const auto shape1 = Wavetable::generate ((unsigned long) potentialSettings[0], potentialSettings[1], potentialSettings[2]);
        const auto shape2 = Wavetable::generate ((unsigned long) potentialSettings[4], potentialSettings[5], potentialSettings[6]);

        using Complex = std::complex<float>;
        // Only the real parts count: amounts 2 and -1 over shape values 0.5 and 0.25 give 0.75.
        potential = list<Complex>::pair_list<Complex, Complex> (shape1, shape2)
                        .map<float> ([amount1, amount2] (Complex a, Complex b) { return amount1 * a.real() + amount2 * b.real(); });
        builtPotentialFrom = potentialSettings;
    }

    // Must come after the potential's rebuild and before timestep is overwritten below, or a
    // changed step length would go unnoticed.
    if (potentialChanged || ! (newTimestep == timestep))
        buildPhaseFactors (newTimestep);

    // Steps per real second are the product of the two rates: 44100 / (42 * 10) is 105 samples a
    // step. The result falls below 1 when several steps fit in a sample, and is infinite at speed
    // 0.
    samplesPerTimestep = sampleRate / (simulationSpeed * stepsPerSimulatedSecond);
    timestep = newTimestep;
    // Whole steps only: 0.25 steps a second over 10 seconds is 2.5, rounded to 3.
    preStartTimesteps = (uint64_t) std::round (stepsPerSimulatedSecond * g ("Pre-start simulated sec"));

    sampleType = (uint32_t) g ("Sample Type");
    fft = g ("FFT") != 0.0f;

    filterFrequency = g ("Filter Frequency");
    filterResonance = g ("Filter Resonance");
    filterEnvelopeAmount = g ("Filter Envelope Amount");

    // Samples read from the first half of the wavetable lean left, those from the second half right.
    const auto stereoize = g ("Stereoize") * 0.01f;

    if (! (stereoize == builtStereoGainsFrom) || stereoGains.size() == 0)
    {
        stereoGains = list<float> (128, [stereoize] (size_t n)
        {
            // The tanh argument runs from -pi to almost pi over the 128 entries. At full stereoize
            // the gain falls from about 0.998 through 0.5 at entry 64 to about 0.002; at 0 every
            // gain is 1.
            return 1.0f + (-0.5f * stereoize) * (std::tanh (((float) n * 0.0078125f - 0.5f) * 6.2831855f) + 1.0f);
        });
        builtStereoGainsFrom = stereoize;
    }

    reverbMix = g ("Reverb Mix") * 0.01f;
}

// Takes the step length as an argument because timestep still holds the old value when update
// calls this. Both tables get the potential's size.
void Parameter::buildPhaseFactors (float stepLength)
{
    const auto n = potential.size();
    potentialPhases.resize (n);
    kineticPhases.resize (n);

    for (size_t j = 0; j < n; ++j)
        potentialPhases[j] = potentialPhase (potential[j], stepLength);

    for (size_t q = 0; q < n; ++q)
        kineticPhases[q] = kineticPhase (n, q, stepLength);
}

// A factor of magnitude 1, exp (i V dt): multiplying by it turns a value's phase and leaves its
// magnitude alone.
std::complex<float> Parameter::potentialPhase (float potentialValue, float stepLength)
{
    const auto theta = potentialValue * stepLength;
    return { std::cos (theta), std::sin (theta) };
}

// The angle is (2 pi m / n) squared times the step length. With n = 128 and a step of 0.1, index
// 64 gives about 0.987, and indices 1 and 127 share m = 1 and so the same phase. Needs index < n,
// which also rules out n = 0.
std::complex<float> Parameter::kineticPhase (size_t n, size_t index, float stepLength)
{
    // Index q holds wavenumber q below n / 2 and q - n from there on; the phase needs only |m|.
    const auto m = (float) (index < n / 2 ? index : n - index);
    const auto unit = 6.2831855f / (float) n;
    const auto k0 = unit * unit * stepLength;
    const auto theta = (k0 * m) * m;
    return { std::cos (theta), std::sin (theta) };
}

// The type is chosen once, at the call. The returned function captures nothing, so a later update
// does not alter it and it may outlive this object.
std::function<float (std::complex<float>)> Parameter::getSampleConverter() const
{
    switch (sampleType)
    {
        case 0:  return [] (std::complex<float> z) { return convertSample (0, z); };
        case 1:  return [] (std::complex<float> z) { return convertSample (1, z); };
        case 2:  return [] (std::complex<float> z) { return convertSample (2, z); };
        default: return [] (std::complex<float>) { return 0.0f; };
    }
}
