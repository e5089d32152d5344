// The host parameters made from ParameterTable, as the host sees them.

#include "plugin/HostParameters.h"

#include "plugin/PluginProcessor.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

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
    VorneloAudioProcessor processor;
    auto& tree = processor.valueTreeState;
    const auto waveTypes = juce::StringArray ({ "Gaussian", "Sine", "Cosine", "Parabola", "Barrier", "Sawtooth", "Square" });
    const auto sampleTypes = juce::StringArray ({ "Real Value", "Imaginary Value", "Squared Absolute" });

    for (auto* id : { "Wave Type", "Potential Type 1", "Potential Type 2" })
        EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice&> (*tree.getParameter (id)).choices, waveTypes) << id;

    EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice&> (*tree.getParameter ("Sample Type")).choices, sampleTypes);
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
