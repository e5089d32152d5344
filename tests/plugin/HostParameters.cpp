// The host parameters made from ParameterTable, as the host sees them.

#include "plugin/HostParameters.h"

#include "plugin/PluginProcessor.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Checks a processor's host parameters from two sides: against values written out here by hand,
// and against the rows of ParameterTable. The tests then follow the values onward, from the value
// tree through hostValues into a Snapshot, and through saving and restoring state. Each test
// builds its own processor, so values set in one do not reach another. Position matters
// throughout: index i means the same parameter in the host's list, the table and hostValues.
struct ExpectedParameter
{
    // Serves as both the parameter ID and the display name; the tests require the two to be equal.
    const char* id;
    // In the parameter's own units. For choices and switches, start and end are the first and last
    // index, and interval and skew hold the marker instead.
    float start, end, interval, skew;
    // True where the skew works outwards from the middle of the range in both directions, rather
    // than from its start.
    bool symmetric;
    // In the parameter's own units too, not the normalised 0 to 1 that the host works with.
    float defaultValue;
    const char* defaultText;
};

// No real interval or skew in the list is negative, so the marker cannot be mistaken for one.
constexpr float choice = -1.0f; // marks choices and switches, whose range is not a float range

// Entry i is compared with host parameter i, so a row inserted in the middle of the table fails
// here for the entries after it. Because these are literals, a changed ID, range or default in the
// table also shows here, while LayoutIsTheTableRowByRow, which reads the table itself, would still
// pass.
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
    ASSERT_EQ ((size_t) hostParameters.size(), ParameterTable::size);

    for (int i = 0; i < (int) std::size (expectedParameters); ++i)
    {
        const auto& expected = expectedParameters[i];
        SCOPED_TRACE (expected.id);

        // Null if the parameter is of another kind, and also if i is past the end, since
        // juce::Array returns a default value for an index out of range. The assertion below
        // covers both before anything is dereferenced.
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (hostParameters[i]);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getParameterID(), expected.id);
        // 100 is the longest name accepted; the longest here has 25 characters, so none is cut
        // short.
        EXPECT_EQ (parameter->getName (100), expected.id);
        EXPECT_EQ (parameter->getVersionHint(), 1);
        EXPECT_TRUE (parameter->isAutomatable());

        const auto& range = parameter->getNormalisableRange();
        EXPECT_EQ (range.start, expected.start);
        EXPECT_EQ (range.end, expected.end);

        // Choices and switches skip these four checks but have had their start and end compared
        // above: seven wave types give 0 to 6, a switch 0 to 1.
        if (expected.interval != choice)
        {
            EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (parameter), nullptr);
            EXPECT_EQ (range.interval, expected.interval);
            EXPECT_EQ (range.skew, expected.skew);
            EXPECT_EQ (range.symmetricSkew, expected.symmetric);
        }

        // Defaults pass through the range's snapping, so 0.08 may come back one ulp away.
        EXPECT_FLOAT_EQ (parameter->convertFrom0to1 (parameter->getDefaultValue()), expected.defaultValue);
        // Reads the value through the test helper as well, so the current value of a new processor
        // must agree with the declared default.
        EXPECT_FLOAT_EQ (getParameter (processor, expected.id), expected.defaultValue);
        // In the float rows the text has as many decimals as the interval: 0.001 gives "0.080" for
        // Attack, 0.1 gives "-24.0" for Gain, and 1 gives "16" for the voices.
        EXPECT_EQ (parameter->getCurrentValueAsText(), expected.defaultText);
    }
}

TEST (ParameterLayout, ChoiceListsAndKinds)
{
    VorneloAudioProcessor processor;
    auto& tree = processor.valueTreeState;
    const auto waveTypes = juce::StringArray ({ "Gaussian", "Sine", "Cosine", "Parabola", "Barrier", "Sawtooth", "Square" });
    const auto sampleTypes = juce::StringArray ({ "Real Value", "Imaginary Value", "Squared Absolute" });

    // The order of the entries counts as much as their names, because a value is an index into the
    // list. The length counts too: a normalised 0.5 is index 3 of 0 to 6, "Parabola", but would
    // fall elsewhere in a longer list.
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
    // Zero is below this range's start and comes back as 0.01, while for the parameter set just
    // before it zero is the start itself and stays.
    setParameter (processor, "Timesteps / Simulated sec", 0.0f);
    EXPECT_EQ (getParameter (processor, "Wave Type"), 6.0f);
    EXPECT_EQ (getParameter (processor, "Sample Type"), 2.0f);
    EXPECT_EQ (getParameter (processor, "Number of Voices"), 7.0f);
    EXPECT_EQ (getParameter (processor, "Simulated sec / Real sec"), 0.0f);
    EXPECT_EQ (getParameter (processor, "Timesteps / Simulated sec"), 0.01f);
}

namespace
{
/** The snapshot's members that follow the host parameters, as numbers. */
std::vector<double> fieldsOf (const Snapshot& s)
{
    // A row whose effect lands in a member absent from this list fails EveryRowReachesTheSnapshot,
    // so a new snapshot member fed by a parameter belongs here too. The casts are explicit because
    // brace initialisation refuses narrowing conversions to double; float members widen without
    // one.
    std::vector<double> fields { s.gain, s.numberOfVoices, s.portamento, s.attack, s.decay, s.sustain, s.release,
                                 s.filterFrequency, s.filterResonance, s.filterEnvelopeAmount, (double) s.waveType, s.waveShift,
                                 s.waveScale, (double) s.schroedinger, s.samplesPerTimestep, s.timestep, (double) s.preStartTimesteps,
                                 (double) s.sampleType, (double) s.fft, s.reverbMix, s.stereoize, (double) s.antiAliasing, s.pitchBendRange,
                                 (double) s.lfoShape, s.lfoRate, (double) s.lfoSync, (double) s.lfoRetrigger, (double) s.mpe, s.mpeBendRange };
    // The potentials' type, shift, scale and amount have no fields of their own in this list; they
    // show through these values.
    fields.insert (fields.end(), s.potential.begin(), s.potential.end());

    for (const auto& slot : s.modulation.slots)
        fields.insert (fields.end(), { (double) slot.source, (double) slot.destination, slot.amount });
    return fields;
}

} // namespace

// The framework's parameters are the table's rows, one for one, in its order.
TEST (HostParameters, LayoutIsTheTableRowByRow)
{
    VorneloAudioProcessor processor;
    const auto& hostParameters = processor.getParameters();
    ASSERT_EQ ((size_t) hostParameters.size(), ParameterTable::size);

    for (size_t i = 0; i < ParameterTable::size; ++i)
    {
        const auto& row = ParameterTable::rows[i];
        const auto id = HostParameters::idOf (row);
        SCOPED_TRACE (id);

        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (hostParameters[(int) i]);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getParameterID(), id);
        EXPECT_EQ (parameter->getName (100), id);
        EXPECT_EQ (parameter->getVersionHint(), row.versionHint);

        const auto& range = parameter->getNormalisableRange();
        EXPECT_EQ (range.start, row.start);
        EXPECT_EQ (range.end, row.end);
        // Compared for every kind, so choice and toggle rows must carry the interval that JUCE
        // gives such parameters. The skew is compared for numbers only.
        EXPECT_EQ (range.interval, row.interval);
        // Both sides take the same trip through the normalised range, so any rounding is the same
        // on each and exact equality can be asked for.
        EXPECT_EQ (parameter->convertFrom0to1 (parameter->getDefaultValue()), parameter->convertFrom0to1 (parameter->convertTo0to1 (row.defaultValue)));

        switch (row.kind)
        {
            case ParameterTable::Kind::number:
                ASSERT_NE (dynamic_cast<juce::AudioParameterFloat*> (parameter), nullptr);
                EXPECT_EQ (range.skew, row.skew);
                EXPECT_EQ (range.symmetricSkew, row.symmetricSkew);
                break;

            case ParameterTable::Kind::choice:
                // Stops the test on a wrong kind before the reference casts below, which would
                // throw.
                ASSERT_NE (dynamic_cast<juce::AudioParameterChoice*> (parameter), nullptr);
                EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice&> (*parameter).choices, HostParameters::choicesOf (row));
                // The row's count is held apart from its list of names, and the two must agree.
                EXPECT_EQ ((size_t) dynamic_cast<juce::AudioParameterChoice&> (*parameter).choices.size(), row.numChoices);
                break;

            case ParameterTable::Kind::toggle:
                EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (parameter), nullptr);
                break;
        }
    }
}

// The snapshot reads each row's value where the tree keeps it, and every row changes what the
// snapshot holds.
TEST (HostParameters, EveryRowReachesTheSnapshot)
{
    VorneloAudioProcessor processor;

    // Compares addresses, not values: hostValues[i] must point at the very atomic the tree
    // updates, or a snapshot would go on reading something else.
    for (size_t i = 0; i < ParameterTable::size; ++i)
        EXPECT_EQ (processor.hostValues[i], processor.valueTreeState.getRawParameterValue (HostParameters::idOf (ParameterTable::rows[i]))) << i;

    // With both potentials present and stretched, so that every setting of their shapes counts.
    for (const auto* id : { "Potential Amount 1", "Potential Amount 2", "Potential Scale 1", "Potential Scale 2" })
        setParameter (processor, id, 0.5f);
    Snapshot before;
    // Uses the same sample rate as the snapshots below, so a difference can come only from the row
    // that was moved.
    before.update (processor.hostValues, 44100.0f);

    for (const auto& row : ParameterTable::rows)
    {
        const auto id = HostParameters::idOf (row);
        const auto previous = getParameter (processor, id);
        const auto isSwitch = row.kind == ParameterTable::Kind::toggle;
        // Three tenths of the way along differs from the value each row of the list above holds at
        // this point: Gain goes from -24 to about -44.8, Wave Type from 0 to 1.8, which snaps to
        // 2. A switch would snap 0.3 to off and might not change, so it is flipped instead.
        setParameter (processor, id, isSwitch ? 1.0f - previous : row.start + 0.3f * (row.end - row.start));

        Snapshot moved;
        moved.update (processor.hostValues, 44100.0f);
        EXPECT_NE (fieldsOf (moved), fieldsOf (before)) << id;

        // Puts the row back so that the next one is tried alone; otherwise this change would still
        // differ from the baseline and let every later row pass.
        setParameter (processor, id, previous);
    }
}

// A state that holds no parameter restores every row: to its default, or where a state saved
// before the parameter existed sounded otherwise, to the value that sounds as it did.
TEST (HostParameters, AnEmptyStateRestoresEveryRow)
{
    VorneloAudioProcessor processor;

    // Moves each row off its default, so a value left untouched by the restore can be told from a
    // restored one. Filter Frequency has its default at the end of its range, 20000, and so goes
    // to 30.
    for (const auto& row : ParameterTable::rows)
        setParameter (processor, HostParameters::idOf (row), row.defaultValue != row.end ? row.end : row.start);

    juce::MemoryOutputStream stream;
    juce::ValueTree ("Parameters").writeToStream (stream);
    processor.setStateInformation (stream.getData(), (int) stream.getDataSize());

    const auto blob = stateOf (processor);
    const auto saved = juce::ValueTree::readFromData (blob.getData(), blob.getSize());
    // The state loaded had no children, yet saving must write one for each row.
    ASSERT_EQ ((size_t) saved.getNumChildren(), ParameterTable::size);

    for (size_t i = 0; i < ParameterTable::size; ++i)
    {
        const auto& row = ParameterTable::rows[i];
        const auto id = HostParameters::idOf (row);
        const auto& parameter = *processor.valueTreeState.getParameter (id);
        // Anti-Aliasing is On in a new instance but Off after loading a state that lacks it. The
        // others expect their default as it comes back from the normalised range, which keeps the
        // comparison exact.
        const auto expected = id == "Anti-Aliasing" ? 0.0f : parameter.convertFrom0to1 (parameter.getDefaultValue());

        EXPECT_EQ (getParameter (processor, id), expected) << id;
    }

    // It saves as a new instance does, its entries in the same order.
    VorneloAudioProcessor fresh;
    const auto freshBlob = stateOf (fresh);
    const auto freshState = juce::ValueTree::readFromData (freshBlob.getData(), freshBlob.getSize());
    ASSERT_EQ (freshState.getNumChildren(), saved.getNumChildren());

    // Only the IDs and their order are compared; the values differ at least for Anti-Aliasing.
    for (int i = 0; i < saved.getNumChildren(); ++i)
        EXPECT_EQ (saved.getChild (i).getProperty ("id").toString(), freshState.getChild (i).getProperty ("id").toString());
}
