/*
 * Checks how a processor presents itself to a host and how its state survives saving and
 * restoring. The state tests move parameters on one processor, write them with
 * getStateInformation, feed the bytes to setStateInformation and compare real parameter values.
 * moveEveryParameter gives the states to compare, and allValues reads them back in the processor's
 * own parameter order, so two results can be matched element by element. Two tests go beyond the
 * values: one looks at the snapshot the audio code plays from, another at a state file kept on
 * disk.
 */
#include "PluginProcessor.h"

#include "TestHelpers.h"

#include <gtest/gtest.h>

namespace
{
/** Every parameter moved away from its default: floats to a third of their travel, choices to
    their last entry, switches flipped.
*/
void moveEveryParameter (VorneloAudioProcessor& processor)
{
    for (auto* p : processor.getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p);

        // Choices and switches are picked out first because they are RangedAudioParameters too and
        // would otherwise take the last branch. There a switch would be given 0.3333, which reads
        // as off, so one that is off by default would not move. convertTo0to1 takes the entry's
        // index: with seven entries it is given 6, which becomes 1.0.
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
            parameter->setValueNotifyingHost (choice->convertTo0to1 ((float) choice->choices.size() - 1.0f));
        else if (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
            parameter->setValueNotifyingHost (parameter->getValue() < 0.5f ? 1.0f : 0.0f);
        else
            parameter->setValueNotifyingHost (0.3333f);
    }
}

// Returns real values, not the host's 0 ... 1 ones. Each parameter must be a RangedAudioParameter,
// as convertFrom0to1 is called straight on the cast's result.
std::vector<float> allValues (const VorneloAudioProcessor& processor)
{
    std::vector<float> values;
    for (auto* p : processor.getParameters())
        values.push_back (dynamic_cast<juce::RangedAudioParameter*> (p)->convertFrom0to1 (p->getValue()));
    return values;
}

// The macro has to hold an absolute path, which is what juce::File expects.
juce::File fixture (const char* name)
{
    return juce::File (VORNELO_TEST_DATA_DIR).getChildFile (name);
}
} // namespace

TEST (PluginProcessor, IdentityAnswers)
{
    VorneloAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Vornelo");
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_TRUE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "");
    EXPECT_EQ (processor.getProgramName (5), "");
    // With a single program, selecting index 3 and renaming program 0 must both be accepted
    // without effect; the two checks below compare with the answers from before.
    processor.setCurrentProgram (3);
    processor.changeProgramName (0, "Something");
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "");

    // The reported tail stays zero even with the reverb fully mixed in.
    setParameter (processor, "Reverb Mix", 100.0f);
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);

    EXPECT_EQ (processor.getTotalNumInputChannels(), 0);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
}

TEST (PluginProcessor, OnlyStereoOutputIsSupported)
{
    VorneloAudioProcessor processor;

    struct Case
    {
        juce::AudioChannelSet output;
        bool supported;
    };

    const Case cases[] = {
        { juce::AudioChannelSet::stereo(), true },
        { juce::AudioChannelSet::mono(), false },
        { juce::AudioChannelSet::create5point1(), false },
        { juce::AudioChannelSet::disabled(), false },
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add (c.output);
        EXPECT_EQ (processor.isBusesLayoutSupported (layout), c.supported) << c.output.getDescription();
    }

    // This layout has no output bus at all, unlike the disabled case above, which has one bus
    // without channels.
    EXPECT_FALSE (processor.isBusesLayoutSupported ({}));
}

TEST (PluginProcessorState, RoundTripRestoresEveryParameter)
{
    VorneloAudioProcessor source;
    moveEveryParameter (source);
    juce::MemoryBlock blob;
    source.getStateInformation (blob);

    VorneloAudioProcessor restored;
    restored.setStateInformation (blob.getData(), (int) blob.getSize());

    const auto expected = allValues (source);
    EXPECT_EQ (allValues (restored), expected);
    // Guards the comparison above: had the moved values equalled the defaults, a restore that did
    // nothing would pass as well.
    EXPECT_NE (allValues (VorneloAudioProcessor()), expected);

    // Pins the saved format itself, which a round trip cannot do, since writer and reader could
    // change together. Adding or removing a parameter changes the child count and has to be
    // followed here.
    const auto tree = juce::ValueTree::readFromData (blob.getData(), blob.getSize());
    EXPECT_TRUE (tree.hasType ("Parameters"));
    EXPECT_EQ (tree.getNumChildren(), 29);
    EXPECT_TRUE (tree.getChild (0).hasType ("PARAM"));
}

TEST (PluginProcessorState, AppendsToTheGivenBlock)
{
    VorneloAudioProcessor processor;
    juce::MemoryBlock alone;
    processor.getStateInformation (alone);

    // The three bytes stand for data the caller already holds; the state has to follow them, not
    // replace them.
    juce::MemoryBlock block ("abc", 3);
    processor.getStateInformation (block);
    // Stops the test on a wrong size, because the comparisons below read exactly this many bytes.
    ASSERT_EQ (block.getSize(), alone.getSize() + 3);
    EXPECT_EQ (std::memcmp (block.getData(), "abc", 3), 0);
    EXPECT_EQ (std::memcmp (static_cast<const char*> (block.getData()) + 3, alone.getData(), alone.getSize()), 0);
}

TEST (PluginProcessorState, UnreadableBlobsChangeNothing)
{
    VorneloAudioProcessor processor;
    moveEveryParameter (processor);
    const auto before = allValues (processor);

    juce::MemoryBlock otherTree;
    {
        // The inner scope ends the stream before the block is used: MemoryOutputStream trims the
        // block to its final size only when flushed or destroyed.
        juce::MemoryOutputStream stream (otherTree, false);
        juce::ValueTree ("Something").writeToStream (stream);
    }

    // From nothing at all to a well-formed tree of the wrong type, which parses and can be refused
    // only by its type name.
    const juce::MemoryBlock blobs[] = {
        {},
        juce::MemoryBlock ("garbage bytes that are no tree at all", 38),
        juce::MemoryBlock ("\0\0\0\0", 4),
        otherTree,
    };

    for (const auto& blob : blobs)
        processor.setStateInformation (blob.getData(), (int) blob.getSize());

    // Neither the pointer nor the size may be relied on alone: null comes with a positive size
    // here, and a valid pointer with a negative one, which would turn huge if converted to size_t.
    processor.setStateInformation (nullptr, 100);
    processor.setStateInformation ("x", -1);

    EXPECT_EQ (allValues (processor), before);

    // The refused blobs must not have spoiled what is saved either, so the state goes through one
    // more round trip.
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    VorneloAudioProcessor restored;
    restored.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (allValues (restored), before);
}

TEST (PluginProcessorState, SnapshotFollowsARestore)
{
    VorneloAudioProcessor source;
    setParameter (source, "Sustain", 0.75f);
    setParameter (source, "Wave Type", 5.0f);
    juce::MemoryBlock blob;
    source.getStateInformation (blob);

    // Before the host prepares, the restore refreshes the snapshot at once.
    VorneloAudioProcessor fresh;
    fresh.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_EQ (fresh.parameters.sustain, 0.75f);
    EXPECT_EQ (fresh.parameters.waveType, 5);

    // While audio may run, the next block picks the restored values up.
    VorneloAudioProcessor playing;
    // Preparing is what sets this case apart from the one above: the snapshot is looked at only
    // after a block has run.
    playing.prepareToPlay (48000.0, 64);
    playing.setStateInformation (blob.getData(), (int) blob.getSize());
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    playing.processBlock (buffer, midi);
    EXPECT_EQ (playing.parameters.sustain, 0.75f);
    EXPECT_EQ (playing.parameters.waveType, 5);
}

// A state saved by version 0.9; every later version must still read it.
TEST (PluginProcessorState, ReadsTheSavedFixture)
{
    const auto file = fixture ("state-0.9.bin");

    // With the variable set to anything but an empty string, the fixture is overwritten by the
    // current code, and the rest of the test then compares that code with itself. Only a run
    // without it checks the older file.
    if (juce::SystemStats::getEnvironmentVariable ("VORNELO_WRITE_FIXTURES", {}).isNotEmpty())
    {
        VorneloAudioProcessor source;
        moveEveryParameter (source);
        juce::MemoryBlock blob;
        source.getStateInformation (blob);
        ASSERT_TRUE (file.replaceWithData (blob.getData(), blob.getSize()));
    }

    juce::MemoryBlock blob;
    ASSERT_TRUE (file.loadFileAsData (blob)) << file.getFullPathName();

    // The expected values are worked out afresh, so the fixture fits only as long as
    // moveEveryParameter gives the same results. A new last entry in a choice, or a switch with
    // another default, makes them differ though the file still reads well.
    VorneloAudioProcessor expected;
    moveEveryParameter (expected);
    VorneloAudioProcessor restored;
    restored.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_EQ (allValues (restored), allValues (expected));
}
