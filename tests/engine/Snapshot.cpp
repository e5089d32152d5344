#include "engine/Snapshot.h"

#include "plugin/PluginProcessor.h"
#include "support/TestHelpers.h"
#include "physics/InitialShapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
struct ExpectedParameter
{
    const char* id;
    float start, end, interval, skew;
    bool symmetric;
    float defaultValue;
    const char* defaultText;
};

constexpr float choice = -1.0f; // marks choices and switches, whose range is not a float range

const ExpectedParameter expectedParameters[] = {
    { "Gain", -64.0f, 0.0f, 0.1f, 0.9f, true, -24.0f, "-24.0" },
    { "Number of Voices", 1.0f, 64.0f, 1.0f, 0.4f, false, 16.0f, "16" },
    { "Portamento", 0.0f, 5.0f, 0.001f, 0.25f, false, 0.0f, "0.000" },
    { "Attack", 0.001f, 16.0f, 0.001f, 0.3f, false, 0.08f, "0.080" },
    { "Decay", 0.001f, 16.0f, 0.001f, 0.3f, false, 0.5f, "0.500" },
    { "Release", 0.001f, 16.0f, 0.001f, 0.3f, false, 0.5f, "0.500" },
    { "Sustain", 0.0f, 1.0f, 0.01f, 0.4f, false, 0.25f, "0.25" },
    { "Wave Type", 0.0f, 6.0f, choice, choice, false, 0.0f, "Gaussian" },
    { "Wave Shift", -1.0f, 1.0f, 0.01f, 1.0f, true, 0.0f, "0.00" },
    { "Wave Scale", -1.0f, 1.0f, 0.01f, 1.0f, true, 0.0f, "0.00" },
    { "Schroedinger", 0.0f, 1.0f, choice, choice, false, 1.0f, "On" },
    { "Timesteps / Simulated sec", 0.01f, 100.0f, 0.01f, 0.25f, false, 10.0f, "10.00" },
    { "Simulated sec / Real sec", 0.0f, 10000.0f, 0.1f, 0.15f, false, 42.0f, "42.0" },
    { "Pre-start simulated sec", 0.0f, 1000.0f, 1.0f, 1.0f, false, 0.0f, "0" },
    { "Potential Type 1", 0.0f, 6.0f, choice, choice, false, 3.0f, "Parabola" },
    { "Potential Shift 1", -1.0f, 1.0f, 0.01f, 1.0f, true, 0.0f, "0.00" },
    { "Potential Scale 1", -1.0f, 1.0f, 0.01f, 1.0f, true, 0.0f, "0.00" },
    { "Potential Amount 1", -100.0f, 100.0f, 0.01f, 0.25f, true, 0.0f, "0.00" },
    { "Potential Type 2", 0.0f, 6.0f, choice, choice, false, 4.0f, "Barrier" },
    { "Potential Shift 2", -1.0f, 1.0f, 0.01f, 1.0f, true, 0.0f, "0.00" },
    { "Potential Scale 2", -1.0f, 1.0f, 0.01f, 1.0f, true, 0.0f, "0.00" },
    { "Potential Amount 2", -100.0f, 100.0f, 0.01f, 0.25f, true, 0.0f, "0.00" },
    { "Sample Type", 0.0f, 2.0f, choice, choice, false, 2.0f, "Squared Absolute" },
    { "FFT", 0.0f, 1.0f, choice, choice, false, 0.0f, "Off" },
    { "Filter Frequency", 30.0f, 20000.0f, 1.0f, 0.25f, false, 20000.0f, "20000" },
    { "Filter Resonance", 0.1f, 100.0f, 0.01f, 0.15f, false, 0.71f, "0.71" },
    { "Filter Envelope Amount", 0.0f, 10.0f, 0.1f, 0.25f, false, 0.0f, "0.0" },
    { "Stereoize", 0.0f, 100.0f, 1.0f, 1.0f, true, 0.0f, "0" },
    { "Reverb Mix", 0.0f, 100.0f, 1.0f, 0.9f, false, 15.0f, "15" },
    // Appended after the original 29, which keep their places.
    { "Anti-Aliasing", 0.0f, 1.0f, choice, choice, false, 1.0f, "On" },
    { "Pitch Bend Range", 0.0f, 24.0f, 1.0f, 1.0f, false, 2.0f, "2" },
};

class SnapshotTest : public ::testing::Test
{
protected:
    Snapshot snapshotAt (float sampleRate)
    {
        Snapshot snapshot;
        snapshot.update (processor.valueTreeState, sampleRate);
        return snapshot;
    }

    VorneloAudioProcessor processor;
};
} // namespace

TEST (ParameterLayout, ParametersInHostOrderTheOriginalTwentyNineFirst)
{
    VorneloAudioProcessor processor;
    const auto& hostParameters = processor.getParameters();
    ASSERT_EQ (hostParameters.size(), (int) std::size (expectedParameters));

    for (int i = 0; i < hostParameters.size(); ++i)
    {
        const auto& expected = expectedParameters[i];
        SCOPED_TRACE (expected.id);

        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (hostParameters[i]);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getParameterID(), expected.id);
        EXPECT_EQ (parameter->getName (100), expected.id);
        EXPECT_EQ (parameter->getVersionHint(), 1);
        EXPECT_TRUE (parameter->isAutomatable());

        const auto& range = parameter->getNormalisableRange();
        EXPECT_EQ (range.start, expected.start);
        EXPECT_EQ (range.end, expected.end);

        if (expected.interval != choice)
        {
            EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (parameter), nullptr);
            EXPECT_EQ (range.interval, expected.interval);
            EXPECT_EQ (range.skew, expected.skew);
            EXPECT_EQ (range.symmetricSkew, expected.symmetric);
        }

        // Defaults pass through the range's snapping, so 0.08 may come back one ulp away.
        EXPECT_FLOAT_EQ (parameter->convertFrom0to1 (parameter->getDefaultValue()), expected.defaultValue);
        EXPECT_FLOAT_EQ (getParameter (processor, expected.id), expected.defaultValue);
        EXPECT_EQ (parameter->getCurrentValueAsText(), expected.defaultText);
    }
}

TEST (ParameterLayout, ChoiceListsAndKinds)
{
    EXPECT_EQ (Snapshot::WAVE_TYPES, juce::StringArray ({ "Gaussian", "Sine", "Cosine", "Parabola", "Barrier", "Sawtooth", "Square" }));
    EXPECT_EQ (Snapshot::SAMPLE_TYPES, juce::StringArray ({ "Real Value", "Imaginary Value", "Squared Absolute" }));

    VorneloAudioProcessor processor;
    auto& tree = processor.valueTreeState;
    EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (tree.getParameter ("Schroedinger")), nullptr);
    EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (tree.getParameter ("FFT")), nullptr);

    for (auto* id : { "Wave Type", "Potential Type 1", "Potential Type 2", "Sample Type" })
        EXPECT_NE (dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter (id)), nullptr) << id;

    // The last entry of each choice reads as its index; voices snap to whole numbers.
    setParameter (processor, "Wave Type", 6.0f);
    setParameter (processor, "Sample Type", 2.0f);
    setParameter (processor, "Number of Voices", 7.4f);
    setParameter (processor, "Simulated sec / Real sec", 0.0f);
    setParameter (processor, "Timesteps / Simulated sec", 0.0f);
    EXPECT_EQ (getParameter (processor, "Wave Type"), 6.0f);
    EXPECT_EQ (getParameter (processor, "Sample Type"), 2.0f);
    EXPECT_EQ (getParameter (processor, "Number of Voices"), 7.0f);
    EXPECT_EQ (getParameter (processor, "Simulated sec / Real sec"), 0.0f);
    EXPECT_EQ (getParameter (processor, "Timesteps / Simulated sec"), 0.01f);
}

TEST_F (SnapshotTest, DefaultsAt44100)
{
    const auto p = snapshotAt (44100.0f);

    EXPECT_NEAR (p.gain, 0.0630957f, 1.0e-6f);
    EXPECT_EQ (p.numberOfVoices, 16.0f);
    EXPECT_EQ (p.portamento, 0.0f);
    EXPECT_NEAR (p.attack, 0.001304f, 1.0e-6f);
    EXPECT_NEAR (p.decay, 0.000522f, 1.0e-6f);
    EXPECT_NEAR (p.release, 0.999478f, 1.0e-6f);
    EXPECT_EQ (p.sustain, 0.25f);
    EXPECT_EQ (p.samplesPerTimestep, 105.0f);
    EXPECT_EQ (p.timestep, 0.1f);
    EXPECT_EQ (p.preStartTimesteps, 0u);
    EXPECT_EQ (p.sampleType, SampleType::squaredMagnitude);
    EXPECT_TRUE (p.schroedinger);
    EXPECT_FALSE (p.fft);
    EXPECT_FLOAT_EQ (p.reverbMix, 0.15f);
    EXPECT_EQ (p.filterFrequency, 20000.0f);
    EXPECT_FLOAT_EQ (p.filterResonance, 0.71f);
    EXPECT_EQ (p.filterEnvelopeAmount, 0.0f);
    EXPECT_EQ (p.waveType, 0);

    ASSERT_EQ (p.potential.size(), Grid::size);
    for (size_t i = 0; i < p.potential.size(); ++i)
        EXPECT_EQ (p.potential[i], 0.0f);
}

TEST_F (SnapshotTest, GainEnds)
{
    setParameter (processor, "Gain", -64.0f);
    EXPECT_NEAR (snapshotAt (44100.0f).gain, 0.000631f, 1.0e-6f);
    setParameter (processor, "Gain", 0.0f);
    EXPECT_EQ (snapshotAt (44100.0f).gain, 1.0f);
}

TEST_F (SnapshotTest, StereoGains)
{
    struct Case
    {
        float stereoize;
        size_t index;
        float expected, tolerance;
    };

    const Case cases[] = {
        { 100.0f, 0, 0.99814f, 1.0e-5f },
        { 100.0f, 64, 0.5f, 0.0f },
        { 100.0f, 127, 0.00206f, 1.0e-5f },
        { 50.0f, 64, 0.75f, 0.0f },
        { 50.0f, 127, 0.50103f, 1.0e-5f },
    };

    for (const auto& c : cases)
    {
        setParameter (processor, "Stereoize", c.stereoize);
        const auto p = snapshotAt (44100.0f);
        ASSERT_EQ (p.stereoGains.size(), 128u);
        EXPECT_NEAR (p.stereoGains[c.index], c.expected, c.tolerance) << "stereoize " << c.stereoize << " entry " << c.index;
    }

    setParameter (processor, "Stereoize", 0.0f);
    const auto flat = snapshotAt (44100.0f);
    for (size_t i = 0; i < 128; ++i)
        EXPECT_EQ (flat.stereoGains[i], 1.0f);
}

TEST_F (SnapshotTest, PotentialCombinesBothShapesByAmount)
{
    setParameter (processor, "Potential Type 1", 3.0f);
    setParameter (processor, "Potential Amount 1", 2.0f);
    setParameter (processor, "Potential Type 2", 4.0f);
    setParameter (processor, "Potential Scale 2", 1.0f);
    setParameter (processor, "Potential Amount 2", -0.5f);

    const auto p = snapshotAt (44100.0f);
    const auto parabola = InitialShapes::generate (3, 0.0f, 0.0f);
    const auto barrier = InitialShapes::generate (4, 0.0f, 1.0f);

    ASSERT_EQ (p.potential.size(), Grid::size);
    for (size_t i = 0; i < Grid::size; ++i)
        EXPECT_EQ (p.potential[i], 2.0f * parabola[i].real() + -0.5f * barrier[i].real()) << "point " << i;

    EXPECT_EQ (p.potential[64], -49.5f);
}

TEST_F (SnapshotTest, SimulationTiming)
{
    setParameter (processor, "Pre-start simulated sec", 1000.0f);
    setParameter (processor, "Timesteps / Simulated sec", 100.0f);
    auto p = snapshotAt (48000.0f);
    EXPECT_EQ (p.preStartTimesteps, 100000u);
    EXPECT_EQ (p.timestep, 0.01f);
    EXPECT_EQ (p.samplesPerTimestep, 48000.0f / (42.0f * 100.0f));

    setParameter (processor, "Simulated sec / Real sec", 0.0f);
    p = snapshotAt (48000.0f);
    EXPECT_TRUE (std::isinf (p.samplesPerTimestep));
}
