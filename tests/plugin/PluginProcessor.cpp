#include "engine/ParameterTable.h"
#include "plugin/PluginProcessor.h"

#include "engine/OutputSafety.h"
#include "support/TestHelpers.h"
#include "engine/VoicePool.h"

#include <gtest/gtest.h>

#include <limits>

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

        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
            parameter->setValueNotifyingHost (choice->convertTo0to1 ((float) choice->choices.size() - 1.0f));
        else if (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
            parameter->setValueNotifyingHost (parameter->getValue() < 0.5f ? 1.0f : 0.0f);
        else
            parameter->setValueNotifyingHost (0.3333f);
    }
}

std::vector<float> allValues (const VorneloAudioProcessor& processor)
{
    std::vector<float> values;
    for (auto* p : processor.getParameters())
        values.push_back (dynamic_cast<juce::RangedAudioParameter*> (p)->convertFrom0to1 (p->getValue()));
    return values;
}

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
    // The factory bank (tests/FactoryPresets.cpp): its names cannot be changed.
    EXPECT_GT (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Init");
    processor.changeProgramName (0, "Something");
    EXPECT_EQ (processor.getProgramName (0), "Init");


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

    EXPECT_FALSE (processor.isBusesLayoutSupported ({}));
}

// What sounds on after the last note-off: the release (which ends 100 dB down), then the
// reverb's decay by 100 dB, or nothing of it without reverb.
TEST (PluginProcessor, TailIsTheReleaseThenTheReverbsDecay)
{
    struct Case { float release, reverbMix; double seconds; };
    const Case cases[] = {
        { 0.5f, 15.0f, 0.5 + 2.0948 },     // the defaults
        { 0.5f, 0.0f, 0.5 },
        { 16.0f, 100.0f, 16.0 + 8.7041 },
        { 0.001f, 1.0f, 0.001 + 2.0560 },
    };

    for (const auto& c : cases)
    {
        VorneloAudioProcessor processor;
        setParameter (processor, "Release", c.release);
        setParameter (processor, "Reverb Mix", c.reverbMix);
        EXPECT_NEAR (processor.getTailLengthSeconds(), c.seconds, 1.0e-3) << c.release << " s, mix " << c.reverbMix;
    }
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
    EXPECT_NE (allValues (VorneloAudioProcessor()), expected);

    const auto tree = juce::ValueTree::readFromData (blob.getData(), blob.getSize());
    EXPECT_TRUE (tree.hasType ("Parameters"));
    EXPECT_EQ ((size_t) tree.getNumChildren(), ParameterTable::size);
    EXPECT_TRUE (tree.getChild (0).hasType ("PARAM"));
}

TEST (PluginProcessorState, AppendsToTheGivenBlock)
{
    VorneloAudioProcessor processor;
    juce::MemoryBlock alone;
    processor.getStateInformation (alone);

    juce::MemoryBlock block ("abc", 3);
    processor.getStateInformation (block);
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
        juce::MemoryOutputStream stream (otherTree, false);
        juce::ValueTree ("Something").writeToStream (stream);
    }

    const juce::MemoryBlock blobs[] = {
        {},
        juce::MemoryBlock ("garbage bytes that are no tree at all", 38),
        juce::MemoryBlock ("\0\0\0\0", 4),
        otherTree,
    };

    for (const auto& blob : blobs)
        processor.setStateInformation (blob.getData(), (int) blob.getSize());

    processor.setStateInformation (nullptr, 100);
    processor.setStateInformation ("x", -1);

    EXPECT_EQ (allValues (processor), before);

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    VorneloAudioProcessor restored;
    restored.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (allValues (restored), before);
}

TEST (PluginProcessorState, ValuesThatAreNoNumbersFallBackToTheirDefaults)
{
    VorneloAudioProcessor source;
    moveEveryParameter (source);
    auto state = source.valueTreeState.copyState();
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto infinity = std::numeric_limits<double>::infinity();
    state.getChildWithProperty ("id", "Number of Voices").setProperty ("value", nan, nullptr);
    state.getChildWithProperty ("id", "Pre-start simulated sec").setProperty ("value", "nan", nullptr);
    state.getChildWithProperty ("id", "Potential Type 1").setProperty ("value", -infinity, nullptr);
    juce::MemoryBlock blob;
    {
        juce::MemoryOutputStream stream (blob, false);
        state.writeToStream (stream);
    }

    VorneloAudioProcessor restored;
    restored.setStateInformation (blob.getData(), (int) blob.getSize());

    auto expected = allValues (source);
    const auto defaults = allValues (VorneloAudioProcessor());
    const auto params = restored.getParameters();
    for (size_t i = 0; i < expected.size(); ++i)
        if (auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[(int) i]);
            p->paramID == "Number of Voices" || p->paramID == "Pre-start simulated sec" || p->paramID == "Potential Type 1")
            expected[i] = defaults[i];
    EXPECT_EQ (allValues (restored), expected);
    EXPECT_EQ (restored.snapshot.numberOfVoices, 16.0f);
    EXPECT_EQ (restored.snapshot.preStartTimesteps, 0u);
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
    EXPECT_EQ (fresh.snapshot.sustain, 0.75f);
    EXPECT_EQ (fresh.snapshot.waveType, 5);

    // While audio may run, the next block picks the restored values up.
    VorneloAudioProcessor playing;
    playing.prepareToPlay (48000.0, 64);
    playing.setStateInformation (blob.getData(), (int) blob.getSize());
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    playing.processBlock (buffer, midi);
    EXPECT_EQ (playing.snapshot.sustain, 0.75f);
    EXPECT_EQ (playing.snapshot.waveType, 5);
}

// A damaged state found by fuzzing: the parameters are all there, but among them stand a stray
// entry and property names that do not survive being saved. What it restores must save as it
// restores; before, the saved state came back different.
TEST (PluginProcessorState, AStateWithStrayEntriesRestoresWhatItHolds)
{
    juce::MemoryBlock damaged;
    ASSERT_TRUE (fixture ("state-stray-entries.bin").loadFileAsData (damaged));

    VorneloAudioProcessor first;
    first.setStateInformation (damaged.getData(), (int) damaged.getSize());
    EXPECT_NEAR (getParameter (first, "Attack"), 0.412f, 1.0e-3f);

    juce::MemoryBlock saved, again;
    first.getStateInformation (saved);
    VorneloAudioProcessor second;
    second.setStateInformation (saved.getData(), (int) saved.getSize());
    second.getStateInformation (again);
    EXPECT_TRUE (saved == again);
    EXPECT_EQ (allValues (second), allValues (first));

    const auto tree = juce::ValueTree::readFromData (saved.getData(), saved.getSize());
    EXPECT_EQ ((size_t) tree.getNumChildren(), ParameterTable::size);
}

// A damaged state found by fuzzing, with values between the steps of their parameters. Restored
// into an instance that held another state, it used to save those values as they came wherever
// they rounded to what the parameter held before, and rounded elsewhere: what an instance saves
// must depend only on the state it restored.
TEST (PluginProcessorState, WhatARestoredStateSavesDoesNotDependOnThePreviousOne)
{
    juce::MemoryBlock offGrid, previous;
    ASSERT_TRUE (fixture ("state-off-grid-values.bin").loadFileAsData (offGrid));
    ASSERT_TRUE (fixture ("state-0.9.bin").loadFileAsData (previous));

    VorneloAudioProcessor fresh, used;
    used.setStateInformation (previous.getData(), (int) previous.getSize());
    fresh.setStateInformation (offGrid.getData(), (int) offGrid.getSize());
    used.setStateInformation (offGrid.getData(), (int) offGrid.getSize());

    juce::MemoryBlock fromFresh, fromUsed;
    fresh.getStateInformation (fromFresh);
    used.getStateInformation (fromUsed);
    EXPECT_TRUE (fromFresh == fromUsed);
    EXPECT_EQ (allValues (used), allValues (fresh));
}

// Found by fuzzing: an entry whose identifier is a number that is not one. Turned into text, it
// was undefined behaviour (a NaN cast to an integer); entries whose identifier is not text are
// damage and left behind, and the rest of the state restores.
TEST (PluginProcessorState, AnEntryWhoseIdentifierIsNotTextIsLeftBehind)
{
    juce::ValueTree state ("Parameters");

    for (const auto& id : { juce::var (std::numeric_limits<double>::quiet_NaN()), juce::var (1.0e300), juce::var (7),
                            juce::var ("Attack") })
    {
        juce::ValueTree entry ("PARAM");
        entry.setProperty ("id", id, nullptr);
        entry.setProperty ("value", 0.25, nullptr);
        state.appendChild (entry, nullptr);
    }

    juce::MemoryOutputStream blob;
    state.writeToStream (blob);

    VorneloAudioProcessor processor;
    processor.setStateInformation (blob.getData(), (int) blob.getDataSize());
    EXPECT_NEAR (getParameter (processor, "Attack"), 0.25f, 1.0e-6f);

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    EXPECT_EQ ((size_t) juce::ValueTree::readFromData (saved.getData(), saved.getSize()).getNumChildren(), ParameterTable::size);
}

// A state saved by version 0.9; every later version must still read it.
TEST (PluginProcessorState, ReadsTheSavedFixture)
{
    const auto file = fixture ("state-0.9.bin");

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

    // The state predates anti-aliasing and the bend range: it restores with anti-aliasing off, so
    // that it sounds as it did (a new instance has it on), and the range at its default. It
    // predates modulation and MPE too: every slot, the LFO and MPE restore as a new instance has
    // them, every amount at 0 and MPE off.
    VorneloAudioProcessor expected;
    moveEveryParameter (expected);
    setParameter (expected, "Anti-Aliasing", 0.0f);
    setParameter (expected, "Pitch Bend Range", 2.0f);

    for (auto i = ParameterTable::indexOf ("Mod 1 Source"); i < ParameterTable::size; ++i)
    {
        auto* parameter = expected.getParameters()[(int) i];
        parameter->setValueNotifyingHost (parameter->getDefaultValue());
    }

    VorneloAudioProcessor restored;
    ASSERT_TRUE (restored.snapshot.antiAliasing);
    restored.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_EQ (allValues (restored), allValues (expected));
    EXPECT_FALSE (restored.snapshot.antiAliasing);
    EXPECT_FALSE (restored.snapshot.mpe);

    for (const auto& slot : restored.snapshot.modulation.slots)
        EXPECT_FALSE (slot.isActive());
}

// The program a state was saved with comes back only where it names one of the bank; any other
// value (out of range, negative, not a whole number) restores as the first program. The
// parameters are the state's own either way, and the state saves again with the program it
// restored.
TEST (PluginProcessorState, AProgramOutsideTheBankRestoresAsTheFirst)
{
    VorneloAudioProcessor source;
    source.setCurrentProgram (4);
    setParameter (source, "Gain", -30.0f);
    const auto edited = allValues (source);
    const auto count = source.getNumPrograms();

    struct Case
    {
        juce::var saved;
        int restored;
    };

    const Case cases[] = {
        { 4, 4 },
        { count - 1, count - 1 },
        { count, 0 },
        { 99, 0 },
        { -1, 0 },
        { std::numeric_limits<int>::min(), 0 },
        { (juce::int64) 1 << 40, 0 },
        { 2.0, 0 },
        { "3", 0 },
        { juce::var(), 0 },
    };

    for (const auto& c : cases)
    {
        auto state = juce::ValueTree::readFromData (stateOf (source).getData(), stateOf (source).getSize());
        state.setProperty ("program", c.saved, nullptr);
        juce::MemoryBlock blob;
        {
            juce::MemoryOutputStream stream (blob, false);
            state.writeToStream (stream);
        }

        VorneloAudioProcessor restored;
        restored.setCurrentProgram (6);
        restored.setStateInformation (blob.getData(), (int) blob.getSize());

        const auto what = c.saved.toString();
        EXPECT_EQ (restored.getCurrentProgram(), c.restored) << what;
        EXPECT_EQ (allValues (restored), edited) << what;

        const auto resaved = stateOf (restored);
        const auto property = juce::ValueTree::readFromData (resaved.getData(), resaved.getSize()).getProperty ("program");
        EXPECT_TRUE (property.isInt()) << what;
        EXPECT_EQ ((int) property, c.restored) << what;
    }
}

//==============================================================================
namespace
{
using Events = std::vector<std::pair<int, juce::MidiMessage>>;

juce::MidiMessage on (int note, int velocity = 100) { return juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity); }
juce::MidiMessage off (int note) { return juce::MidiMessage::noteOff (1, note); }
juce::MidiMessage controller (int number, int value) { return juce::MidiMessage::controllerEvent (1, number, value); }

/** A prepared processor at 44100 Hz with a square wave read straight from its table (no
    anti-aliasing), which reads 1 at position 0, and no reverb.
*/
void prepareSquareWithoutReverb (VorneloAudioProcessor& processor)
{
    setParameter (processor, "Wave Type", 6.0f);
    setParameter (processor, "Anti-Aliasing", 0.0f);
    setParameter (processor, "Reverb Mix", 0.0f);
    processor.setRateAndBufferSizeDetails (44100.0, 256);
    processor.prepareToPlay (44100.0, 256);
}

class BlockTest : public ::testing::Test
{
protected:
    BlockTest() { prepareSquareWithoutReverb (processor); }

    juce::AudioBuffer<float> block (const Events& events, int numSamples = 256)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);
        midi.clear();
        for (const auto& [position, message] : events)
            midi.addEvent (message, position);
        processor.processBlock (buffer, midi);
        return buffer;
    }

    VorneloAudioProcessor processor;
    juce::MidiBuffer midi;
};
} // namespace

TEST_F (BlockTest, NotesStartOnTheirSample)
{
    auto buffer = block ({ { 0, on (60) } });
    EXPECT_NE (buffer.getSample (0, 0), 0.0f);

    auto later = block ({ { 10, on (62) } });
    VorneloAudioProcessor alone;
    prepareSquareWithoutReverb (alone);
    juce::AudioBuffer<float> first (2, 256), second (2, 256);
    juce::MidiBuffer firstMidi, secondMidi;
    firstMidi.addEvent (on (60), 0);
    alone.processBlock (first, firstMidi);
    alone.processBlock (second, secondMidi);

    // Until sample 10 only the first note sounds; from there the second one adds to it.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (later.getSample (0, i), second.getSample (0, i)) << i;
    EXPECT_NE (later.getSample (0, 10), second.getSample (0, 10));
}

TEST_F (BlockTest, TwoEventsAtOnePositionRenderNothingBetweenThem)
{
    block ({ { 5, on (60) }, { 5, off (60) } });
    const auto& voice = processor.voicePool.voices[0];
    EXPECT_EQ (voice.playingNote(), 60);
    EXPECT_EQ (voice.envelopeStage(), Release);
    EXPECT_EQ (processor.voicePool.activeVoices.size(), 0u);
}

TEST_F (BlockTest, VelocityZeroNoteOnIsANoteOff)
{
    VorneloAudioProcessor other;
    prepareSquareWithoutReverb (other);

    const auto a = block ({ { 0, on (60) }, { 100, off (60) } });
    juce::AudioBuffer<float> b (2, 256);
    juce::MidiBuffer otherMidi;
    otherMidi.addEvent (on (60), 0);
    otherMidi.addEvent (juce::MidiMessage (0x90, 60, 0), 100);
    other.processBlock (b, otherMidi);

    EXPECT_TRUE (identical (a, b));
    EXPECT_EQ (other.voicePool.voices[0].envelopeStage(), Release);
}

TEST_F (BlockTest, SustainPedalThresholdAndAllNotesOff)
{
    struct Case
    {
        int value;
        bool down;
    };

    for (const auto& c : { Case { 64, true }, Case { 63, false }, Case { 127, true }, Case { 0, false } })
    {
        block ({ { 3, controller (64, c.value) } });
        EXPECT_EQ (processor.voicePool.sustainPedalDown, c.down) << c.value;
    }

    block ({ { 0, on (60) }, { 0, on (64) }, { 20, controller (123, 7) } });
    EXPECT_EQ (processor.voicePool.activeVoices.size(), 0u);
    EXPECT_EQ (processor.voicePool.voices[0].envelopeStage(), Release);
    EXPECT_EQ (processor.voicePool.voices[1].envelopeStage(), Release);
}

// A data byte with its top bit set is a status byte: a message carrying one is damaged, and is
// ignored whole. A velocity of 255 once played some 20 dB above the loudest note.
TEST_F (BlockTest, MessagesWithDamagedDataBytesAreIgnored)
{
    struct Case
    {
        const char* name;
        juce::MidiMessage message;
    };

    const Case cases[] = {
        { "note-on, velocity 255", juce::MidiMessage (0x90, 64, 255) },
        { "note-on, note 200", juce::MidiMessage (0x90, 200, 100) },
        { "note-off, velocity 128", juce::MidiMessage (0x80, 60, 128) },
        { "note-off, note 188 (60 with the top bit)", juce::MidiMessage (0x80, 188, 0) },
        { "pitch wheel, data 255 255", juce::MidiMessage (0xe0, 255, 255) },
        { "sustain pedal, value 200", juce::MidiMessage (0xb0, 64, 200) },
        { "All Sound Off, value 128", juce::MidiMessage (0xb0, 120, 128) },
        { "All Notes Off, controller 251", juce::MidiMessage (0xb0, 123 | 0x80, 0) },
    };

    for (const auto& c : cases)
    {
        VorneloAudioProcessor damaged, clean;

        prepareSquareWithoutReverb (damaged);
        prepareSquareWithoutReverb (clean);

        juce::MidiBuffer withDamage, without;
        withDamage.addEvent (on (60), 0);
        without.addEvent (on (60), 0);
        withDamage.addEvent (c.message, 10);
        ASSERT_EQ (withDamage.getNumEvents(), 2) << c.name;

        for (int b = 0; b < 2; ++b)
        {
            juce::AudioBuffer<float> a (2, 256), reference (2, 256);
            damaged.processBlock (a, withDamage);
            clean.processBlock (reference, without);
            EXPECT_TRUE (identical (a, reference)) << c.name << ", block " << b;
            withDamage.clear();
            without.clear();
        }

        EXPECT_EQ (damaged.voicePool.activeVoices.size(), 1u) << c.name;
        EXPECT_FALSE (damaged.voicePool.sustainPedalDown) << c.name;
    }
}

TEST_F (BlockTest, MidiPassesThroughUnchanged)
{
    const Events events { { 0, on (60) }, { 7, juce::MidiMessage::pitchWheel (1, 1000) }, { 9, controller (1, 5) }, { 30, off (60) } };
    block (events);

    std::vector<std::pair<int, juce::MidiMessage>> passed;
    for (const auto event : midi)
        passed.emplace_back (event.samplePosition, event.getMessage());

    ASSERT_EQ (passed.size(), events.size());
    for (size_t i = 0; i < events.size(); ++i)
    {
        EXPECT_EQ (passed[i].first, events[i].first);
        EXPECT_TRUE (passed[i].second.getDescription() == events[i].second.getDescription());
    }
}

TEST_F (BlockTest, EventsOutsideTheBlockAreClampedIntoIt)
{
    const auto buffer = block ({ { 1000, on (60) } }, 64);
    for (int i = 0; i < 63; ++i)
        EXPECT_EQ (buffer.getSample (0, i), 0.0f);
    EXPECT_NE (buffer.getSample (0, 63), 0.0f);
}

// A buffer narrower than stereo (a host ignoring the bus layout) gets no sound, but its events
// still reach the engine: notes start and end, the pedal and the wheel move, and the next stereo
// block plays on from there.
TEST_F (BlockTest, FewerThanTwoChannelsHandleTheEventsWithoutSound)
{
    const auto fullBend = std::pow (2.0f, 2.0f / 12.0f);    // the wheel's top at the default range

    for (const auto channels : { 1, 0 })
    {
        const auto where = ::testing::Message() << channels << " channel(s)";
        block ({ { 0, controller (64, 0) }, { 0, controller (123, 0) }, { 0, juce::MidiMessage::pitchWheel (1, 8192) } });

        juce::AudioBuffer<float> narrow (channels, 256);
        for (int channel = 0; channel < channels; ++channel)
            juce::FloatVectorOperations::fill (narrow.getWritePointer (channel), 0.5f, 256);

        midi.clear();
        midi.addEvent (on (60), 0);
        midi.addEvent (on (64), 10);
        midi.addEvent (off (60), 20);
        midi.addEvent (controller (64, 127), 30);
        midi.addEvent (juce::MidiMessage::pitchWheel (1, 16383), 40);
        processor.processBlock (narrow, midi);

        for (int channel = 0; channel < channels; ++channel)
            EXPECT_EQ (narrow.getMagnitude (channel, 0, 256), 0.0f) << where;

        const auto& engine = processor.voicePool;
        ASSERT_EQ (engine.activeVoices.size(), 1u) << where;
        const auto* held = engine.activeVoices[0];
        EXPECT_EQ (held->playingNote(), 64) << where;
        EXPECT_FLOAT_EQ (held->getReadHead().bend, fullBend) << where;
        EXPECT_TRUE (engine.sustainPedalDown) << where;

        // The next stereo block sounds the held note.
        const auto buffer = block ({});
        EXPECT_GT (buffer.getMagnitude (0, 0, 256), 0.0f) << where;
    }
}

TEST_F (BlockTest, VoiceCountChangeRebuildsAtTheNextBlock)
{
    setParameter (processor, "Reverb Mix", 50.0f);
    block ({ { 0, on (60) }, { 0, on (64) } });
    setParameter (processor, "Number of Voices", 3.0f);

    const auto buffer = block ({});
    EXPECT_EQ (processor.voicePool.getNumberOfVoices(), 3u);
    EXPECT_EQ (buffer.getMagnitude (0, 256), 0.0f);
    processor.voicePool.voices.forEach ([] (const Voice& voice) { EXPECT_EQ (voice.envelopeStage(), Idle); });
}

// At a mix of 0 the reverb is skipped, and what is left is its dry path with the gain it has at
// any mix: the level runs on continuously as the mix is turned down to 0.
TEST_F (BlockTest, WithoutReverbTheOutputIsTheReverbsDryPath)
{
    const auto processed = block ({ { 0, on (60) }, { 0, on (67) } });

    Snapshot snapshot = processor.snapshot;
    VoicePool dry (&snapshot);
    dry.prepareToPlay (44100.0f);
    dry.noteOn (60, 100);
    dry.noteOn (67, 100);
    MasterBus gain;
    gain.prepare (44100.0f);
    gain.beginBlock (snapshot.gain, 0.0f);
    juce::AudioBuffer<float> expected (2, 256);
    expected.clear();
    dry.render (expected, 0, 256, gain.gainGlideSamples());
    gain.applyGain (expected, 0, 256);
    expected.applyGain (2.0f);

    EXPECT_TRUE (identical (processed, expected));
}

TEST_F (BlockTest, PitchBendAndAllSoundOffActFromTheirSample)
{
    VorneloAudioProcessor plain;
    prepareSquareWithoutReverb (plain);
    juce::AudioBuffer<float> unbent (2, 256);
    juce::MidiBuffer notes;
    notes.addEvent (on (60), 0);
    plain.processBlock (unbent, notes);

    // A full bend up at sample 100: the same until then, another pitch from there.
    const auto bent = block ({ { 0, on (60) }, { 100, juce::MidiMessage::pitchWheel (1, 16383) } });
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ (bent.getSample (0, i), unbent.getSample (0, i)) << i;
    EXPECT_NEAR (processor.voicePool.voices[0].getReadHead().bend, 1.122462f, 1.0e-6f);
    EXPECT_FALSE (identical (bent, unbent));

    // All Sound Off at sample 100: nothing from there, the reverb's tail included.
    setParameter (processor, "Reverb Mix", 40.0f);
    block ({ { 0, on (64) } });
    const auto stopped = block ({ { 100, controller (120, 0) } });
    EXPECT_GT (stopped.getMagnitude (0, 100), 0.0f);
    EXPECT_EQ (stopped.getMagnitude (100, 156), 0.0f);
    EXPECT_EQ (block ({}).getMagnitude (0, 256), 0.0f);

    // Reset All Controllers: the pedal goes up, the wheel back to its centre.
    block ({ { 0, controller (64, 127) }, { 1, juce::MidiMessage::pitchWheel (1, 0) }, { 2, controller (121, 0) } });
    EXPECT_FALSE (processor.voicePool.sustainPedalDown);
    EXPECT_EQ (processor.voicePool.voices[0].getReadHead().bend, 1.0f);
}

// Turning the reverb down to 0 keeps the level: it dropped by 6 dB there.
TEST (PluginProcessorBlocks, TheLevelRunsOnAsTheReverbMixReachesZero)
{
    const auto levelAt = [] (float mix)
    {
        const Scene chord { "chord", { { "Reverb Mix", mix } }, { { 0, on (60) }, { 0, on (67) } }, 22050 };
        const auto output = renderScene (chord, 512);
        return output.getRMSLevel (0, 0, output.getNumSamples());
    };

    const auto atZero = levelAt (0.0f), atOne = levelAt (1.0f);
    EXPECT_NEAR (juce::Decibels::gainToDecibels (atZero / atOne), 0.0f, 0.2f);
}

//==============================================================================
namespace
{
/** A note while Gain, Filter Frequency and Stereoize move four times, in blocks of `blockSize`.
    The host changes the parameters between blocks; where a change falls inside a block, it
    splits the block there, so the glides start away from the block grid.
*/
juce::AudioBuffer<float> sweep (int blockSize)
{
    VorneloAudioProcessor processor;
    setParameter (processor, "Wave Type", 5.0f);
    processor.setNonRealtime (true);
    processor.prepareToPlay (44100.0, blockSize);

    struct Change { int position; float gain, filterFrequency, stereoize; };
    const Change changes[] = { { 3001, -30.0f, 300.0f, 0.0f }, { 7533, -6.0f, 8000.0f, 100.0f }, { 12289, -40.0f, 500.0f, 30.0f }, { 16411, -12.0f, 20000.0f, 60.0f } };
    constexpr int length = 5 * 4096;
    juce::AudioBuffer<float> output (2, length), buffer (2, blockSize);
    size_t nextChange = 0;

    for (int start = 0; start < length;)
    {
        if (nextChange < std::size (changes) && changes[nextChange].position == start)
        {
            const auto& change = changes[nextChange++];
            setParameter (processor, "Gain", change.gain);
            setParameter (processor, "Filter Frequency", change.filterFrequency);
            setParameter (processor, "Stereoize", change.stereoize);
        }

        auto end = std::min ((start / blockSize + 1) * blockSize, length);
        if (nextChange < std::size (changes))
            end = std::min (end, changes[nextChange].position);

        juce::MidiBuffer midi;
        if (start == 0)
            midi.addEvent (on (48), 0);

        buffer.setSize (2, end - start, false, false, true);
        processor.processBlock (buffer, midi);
        for (int channel = 0; channel < 2; ++channel)
            output.copyFrom (channel, start, buffer, channel, 0, end - start);

        start = end;
    }

    return output;
}
} // namespace

// Gain, filter frequency and stereoize glide sample by sample, so a sweep comes out the same
// whatever the block size; they used to step once a block. (Whether they move, and over how long,
// is measured below and in tests/engine/VoicePool.cpp.)
TEST (PluginProcessorBlocks, GlidesRenderTheSameAtEveryBlockSize)
{
    const auto reference = sweep (4096);
    EXPECT_TRUE (identical (sweep (64), reference));
    EXPECT_TRUE (identical (sweep (1), reference));
}

// A gain change takes 20 ms (882 samples at 44.1 kHz, 1920 at 96 kHz), in a straight line.
TEST (PluginProcessorBlocks, GainGlidesOverTwentyMilliseconds)
{
    for (const auto rate : { 44100.0, 96000.0 })
    {
        const auto render = [rate] (bool change)
        {
            VorneloAudioProcessor processor;
            setParameter (processor, "Reverb Mix", 0.0f);
            setParameter (processor, "Sustain", 1.0f);
            processor.setRateAndBufferSizeDetails (rate, 2048);
            processor.prepareToPlay (rate, 2048);
            juce::AudioBuffer<float> first (2, 2048), second (2, 2048);
            juce::MidiBuffer midi;
            midi.addEvent (on (57), 0);
            processor.processBlock (first, midi);
            if (change)
                setParameter (processor, "Gain", -12.0f);
            midi.clear();
            processor.processBlock (second, midi);
            return second;
        };

        const auto still = render (false), moved = render (true);
        const auto ratio = juce::Decibels::decibelsToGain (12.0f);
        const auto length = (int) std::lround (0.02 * rate);

        for (int i = 0; i < 2048; i += 7)
        {
            if (std::abs (still.getSample (0, i)) < 1.0e-4f)
                continue;

            const auto expected = i < length - 1 ? 1.0f + (ratio - 1.0f) * (float) (i + 1) / (float) length : ratio;
            EXPECT_NEAR (moved.getSample (0, i) / still.getSample (0, i), expected, 1.0e-3f * expected) << rate << " Hz, sample " << i;
        }
    }
}

// A bend plays the note at 2^(bend / 12) times its frequency, the bend being the wheel's share of
// the range, full down and full up both reaching it: measured from the rendered wave.
TEST (PluginProcessorBlocks, PitchBendPlaysTheBentFrequency)
{
    struct Case { float range; int wheel; double semitones; };
    const Case cases[] = {
        { 2.0f, 8192, 0.0 },
        { 2.0f, 16383, 2.0 },
        { 2.0f, 0, -2.0 },
        { 12.0f, 16383, 12.0 },
        { 12.0f, 4096, -6.0 },
        { 24.0f, 0, -24.0 },
        { 7.0f, 12288, 7.0 * 4096.0 / 8191.0 },
        { 0.0f, 16383, 0.0 },
    };

    constexpr double rate = 48000.0;
    constexpr int settled = 4800;   // 0.1 s, past the attack

    for (const auto& c : cases)
    {
        VorneloAudioProcessor processor;
        playAFrozenSine (processor);
        setParameter (processor, "Pitch Bend Range", c.range);

        juce::MidiMessageSequence events;
        events.addEvent (on (69), 0.0);
        events.addEvent (juce::MidiMessage::pitchWheel (1, c.wheel), 1.0);
        const auto output = OfflineRenderer::render (processor, events, (int) rate, rate, 512);

        const auto expected = 440.0 * std::exp2 (c.semitones / 12.0);
        const auto measured = measuredFrequency (output.getReadPointer (0, settled), output.getNumSamples() - settled, rate);
        EXPECT_NEAR (measured / expected, 1.0, 1.0e-4) << c.range << " semitones, wheel " << c.wheel << ": " << measured << " Hz";
    }
}

// Portamento moves the pitch in a straight line in Hz from the sounding note to the next over
// its time, at any rate. Over one cycle of a linear glide the cycle's frequency is the glide's
// value at its middle; a line fitted through the cycles inside the glide gives where it starts
// and ends.
TEST (PluginProcessorBlocks, PortamentoGlidesInAStraightLineOverItsTime)
{
    for (const auto rate : { 44100.0, 96000.0 })
    {
        VorneloAudioProcessor processor;
        playAFrozenSine (processor);
        setParameter (processor, "Number of Voices", 1.0f);
        setParameter (processor, "Portamento", 0.1f);

        const auto start = 0.2 * rate, end = 0.3 * rate;
        juce::MidiMessageSequence events;
        events.addEvent (on (57), 0.0);
        events.addEvent (on (69), start);
        const auto output = OfflineRenderer::render (processor, events, (int) (0.5 * rate), rate, 512);

        const auto glide = [start, end] (double at) { return 220.0 + 220.0 * juce::jlimit (0.0, 1.0, (at - start) / (end - start)); };
        const auto crossings = risingZeroCrossings (output.getReadPointer (0), output.getNumSamples());
        double n = 0.0, sumT = 0.0, sumF = 0.0, sumTT = 0.0, sumTF = 0.0;

        for (size_t i = 1; i < crossings.size(); ++i)
        {
            const auto from = crossings[i - 1], to = crossings[i];
            const auto middle = 0.5 * (from + to);
            const auto frequency = rate / (to - from);

            // Cycles across a bend of the line are left out; so is the attack.
            if (from < 0.1 * rate || (from < start && to > start) || (from < end && to > end))
                continue;

            EXPECT_NEAR (frequency, glide (middle), 1.0e-3 * glide (middle)) << rate << " Hz, cycle at " << middle / rate << " s";

            if (from > start && to < end)
            {
                n += 1.0;
                sumT += middle / rate;
                sumF += frequency;
                sumTT += middle / rate * middle / rate;
                sumTF += middle / rate * frequency;
            }
        }

        ASSERT_GT (n, 10.0);
        const auto slope = (n * sumTF - sumT * sumF) / (n * sumTT - sumT * sumT);
        const auto offset = (sumF - slope * sumT) / n;
        const auto glideStart = (220.0 - offset) / slope, glideEnd = (440.0 - offset) / slope;
        EXPECT_NEAR (glideStart, 0.2, 0.5e-3) << rate << " Hz";
        EXPECT_NEAR (glideEnd - glideStart, 0.1, 0.5e-3) << rate << " Hz";
    }
}

// The tail the host is told of is long enough: once it has passed after the note-off, what
// sounds on is 100 dB below the note's peak, with some reverb or with all of it, down to the
// reverb's floor. That floor does not decay: the framework's reverb rounds its comb and all-pass
// states to steps of 7.45e-9 (its guard against denormal numbers adds 0.1 and takes it away
// again), and they settle into a cycle of about -131 dBFS at a mix of 30, -121 at 60 and -107 at
// 100, whatever the note. No tail reaches below it: at a mix of 100 a note peaking below -7 dBFS
// ends there, short of 100 dB down.
TEST (PluginProcessorBlocks, TheReportedTailEndsOneHundredDecibelsDown)
{
    struct Case { float mix, gain, floor; };   // floor: dBFS, a few dB above the reverb's
    const Case cases[] = { { 30.0f, -24.0f, -124.0f }, { 100.0f, -6.0f, -104.0f } };

    for (const auto& c : cases)
    {
        constexpr double rate = 44100.0;
        VorneloAudioProcessor processor;
        setParameter (processor, "Reverb Mix", c.mix);
        setParameter (processor, "Gain", c.gain);
        setParameter (processor, "Release", 0.3f);

        const auto noteOff = (int) (0.5 * rate);
        const auto tailEnd = noteOff + (int) std::ceil (processor.getTailLengthSeconds() * rate);
        const auto length = tailEnd + (int) (0.2 * rate);

        juce::MidiMessageSequence events;
        events.addEvent (on (57, 127), 0.0);
        events.addEvent (on (64, 127), 0.0);
        events.addEvent (off (57), (double) noteOff);
        events.addEvent (off (64), (double) noteOff);
        const auto output = OfflineRenderer::render (processor, events, length, rate, 512);

        const auto peak = peakOf (output);
        ASSERT_LT (peak, OutputSafety::threshold) << "mix " << c.mix;
        const auto after = peakOf (output, tailEnd, length - tailEnd);
        EXPECT_LT (after, std::max (1.0e-5f * peak, std::pow (10.0f, c.floor / 20.0f)))
            << "mix " << c.mix << ": " << juce::Decibels::gainToDecibels (after / peak) << " dB below the peak of " << juce::Decibels::gainToDecibels (peak) << " dBFS at the reported end";
    }
}

// Settings a hostile user found: a resonant filter far below the rate (which blew up to 3.7e20
// at 384 kHz and reached 1284 at 8 kHz), and a loud potential-driven chord (37.6). Nothing may
// pass +6 dBFS.
TEST (PluginProcessorBlocks, OutputNeverPassesSixDecibels)
{
    struct Case { const char* name; double rate; int blockSize; std::vector<std::pair<const char*, float>> settings; std::vector<int> notes; };
    const std::vector<std::pair<const char*, float>> resonant { { "Filter Frequency", 30.0f }, { "Filter Resonance", 100.0f }, { "Gain", 0.0f } };
    const Case cases[] = {
        { "resonant at 384 kHz", 384000.0, 512, resonant, { 0, 64, 127 } },
        { "resonant at 8 kHz, block size 1", 8000.0, 1, resonant, { 0, 64, 127 } },
        { "potentials at 48 kHz", 48000.0, 512, { { "Potential Amount 1", 100.0f }, { "Potential Amount 2", -100.0f }, { "Filter Envelope Amount", 10.0f }, { "Gain", 0.0f } },
          { 40, 47, 52, 59, 64, 71, 76, 83 } },
    };

    for (const auto& c : cases)
    {
        VorneloAudioProcessor processor;
        for (const auto& [id, value] : c.settings)
            setParameter (processor, id, value);

        juce::MidiMessageSequence notes;
        for (const auto note : c.notes)
            notes.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 127), 0.0);

        const auto output = OfflineRenderer::render (processor, notes, (int) (0.5 * c.rate), c.rate, c.blockSize);
        EXPECT_LE (peakOf (output), 2.0f) << c.name;
        EXPECT_GT (peakOf (output), 0.0f) << c.name;
    }
}

// A long release and the longest reverb decay all the way down: no sample on the way is a
// denormal number, which many processors handle at a fraction of their speed.
TEST (PluginProcessorBlocks, LongTailsNeverTurnDenormal)
{
    VorneloAudioProcessor processor;
    setParameter (processor, "Release", 16.0f);
    setParameter (processor, "Reverb Mix", 100.0f);

    juce::MidiMessageSequence notes;
    notes.addEvent (on (60), 0.0);
    notes.addEvent (off (60), 4410.0);
    const auto output = OfflineRenderer::render (processor, notes, 100 * 44100, 44100.0, 512);

    auto denormals = 0;
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < output.getNumSamples(); ++i)
            denormals += std::fpclassify (output.getSample (channel, i)) == FP_SUBNORMAL ? 1 : 0;

    EXPECT_EQ (denormals, 0);
    EXPECT_GT (output.getMagnitude (0, 44100), 0.0f);
}

TEST (PluginProcessorBlocks, PlaysBeforeTheHostPrepares)
{
    VorneloAudioProcessor processor;
    juce::AudioBuffer<float> buffer (2, 128);
    juce::MidiBuffer midi;
    midi.addEvent (on (60), 0);
    processor.processBlock (buffer, midi);
    EXPECT_EQ (processor.voicePool.getNumberOfVoices(), 16u);
    EXPECT_EQ (processor.voicePool.sampleRate, 44100.0f);
    EXPECT_GT (buffer.getMagnitude (0, 128), 0.0f);
}

TEST (PluginProcessorBlocks, ANonsenseSampleRateFallsBackTo44100)
{
    for (const auto rate : { 0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        VorneloAudioProcessor processor;
        processor.prepareToPlay (rate, 128);
        EXPECT_EQ (processor.voicePool.sampleRate, 44100.0f) << rate;

        juce::AudioBuffer<float> buffer (2, 4096);
        juce::MidiBuffer midi;
        midi.addEvent (on (60), 0);
        processor.processBlock (buffer, midi);
        const auto level = buffer.getMagnitude (0, 4096);
        EXPECT_TRUE (level > 0.0f && level < 10.0f) << rate;
    }
}

//==============================================================================
namespace
{
const Scene goldenScenes[] = {
    { "defaults", { { "Anti-Aliasing", 0 } }, { { 0, on (60) }, { 0, on (64) }, { 0, on (67) }, { 6000, off (64) }, { 9000, off (60) }, { 9000, off (67) } }, 13230 },
    { "sine-real-fft", { { "Anti-Aliasing", 0 }, { "Wave Type", 1 }, { "Sample Type", 0 }, { "FFT", 1 }, { "Reverb Mix", 0 } }, { { 0, on (57) }, { 4000, on (69, 64) }, { 8000, off (57) } }, 13230 },
    { "potentials-imaginary", { { "Anti-Aliasing", 0 }, { "Potential Type 1", 5 }, { "Potential Amount 1", 30 }, { "Potential Scale 2", 0.5f }, { "Potential Amount 2", 5 }, { "Sample Type", 1 }, { "Wave Type", 2 }, { "Wave Shift", 0.3f } }, { { 0, on (48, 127) }, { 5000, on (55) }, { 11000, off (48) } }, 13230 },
    { "pre-start", { { "Anti-Aliasing", 0 }, { "Pre-start simulated sec", 2 }, { "Timesteps / Simulated sec", 50 }, { "Wave Type", 3 }, { "Potential Amount 1", 10 } }, { { 100, on (62) }, { 7000, off (62) } }, 13230 },
    { "portamento", { { "Anti-Aliasing", 0 }, { "Number of Voices", 1 }, { "Portamento", 0.1f }, { "Wave Type", 5 }, { "Attack", 0.01f } }, { { 0, on (60) }, { 3000, on (72) }, { 9000, off (72) }, { 9500, off (60) } }, 13230 },
    // The barrier wave is a spike of 99 at its centre, 9801 as a squared magnitude: played at -48 dB
    // its resonant chord peaks near -3 dBFS, below the safety stage.
    { "stereo-filter-reverb", { { "Anti-Aliasing", 0 }, { "Stereoize", 100 }, { "Reverb Mix", 60 }, { "Filter Frequency", 800 }, { "Filter Resonance", 5 }, { "Filter Envelope Amount", 4 }, { "Wave Type", 4 }, { "Gain", -48 } }, { { 0, on (45) }, { 2000, on (52) }, { 6000, off (45) }, { 8000, off (52) } }, 13230 },
    { "fast-simulation", { { "Anti-Aliasing", 0 }, { "Simulated sec / Real sec", 500 }, { "Timesteps / Simulated sec", 30 }, { "Potential Amount 1", -20 }, { "Potential Type 1", 1 } }, { { 0, on (64) }, { 10000, off (64) } }, 13230 },
    { "pedal-and-stealing", { { "Anti-Aliasing", 0 }, { "Number of Voices", 2 }, { "Release", 0.05f } }, { { 0, controller (64, 100) }, { 0, on (60) }, { 64, off (60) }, { 64, on (62) }, { 4095, on (65) }, { 4096, on (67) }, { 6000, controller (64, 0) }, { 8000, off (65) }, { 8000, off (67) }, { 9000, controller (123, 0) } }, 13230 },
    { "anti-aliased", {}, { { 0, on (48) }, { 0, on (64) }, { 2000, juce::MidiMessage::pitchWheel (1, 12000) }, { 6000, off (64) }, { 9000, off (48) } }, 13230 },
    { "anti-aliased-fast-glide", { { "Simulated sec / Real sec", 800 }, { "Timesteps / Simulated sec", 40 }, { "Number of Voices", 1 }, { "Portamento", 0.05f }, { "Potential Amount 1", 15 }, { "Sample Type", 0 } },
      { { 0, on (55) }, { 3000, on (79) }, { 5000, juce::MidiMessage::pitchWheel (1, 0) }, { 9000, controller (120, 0) }, { 10000, on (60) } }, 13230 },
};

/** 64-bit FNV-1a over the samples' bytes, left channel first. */
juce::String fingerprint (const juce::AudioBuffer<float>& buffer)
{
    uint64_t hash = 14695981039346656037ull;

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        const auto* bytes = reinterpret_cast<const uint8_t*> (buffer.getReadPointer (channel));

        for (size_t i = 0; i < sizeof (float) * (size_t) buffer.getNumSamples(); ++i)
            hash = (hash ^ bytes[i]) * 1099511628211ull;
    }

    return juce::String::toHexString ((juce::int64) hash).paddedLeft ('0', 16);
}

juce::StringPairArray readGolden (const juce::File& file)
{
    juce::StringPairArray golden;
    for (const auto& line : juce::StringArray::fromLines (file.loadFileAsString()))
        if (line.isNotEmpty() && ! line.startsWith ("#"))
            golden.set (line.upToFirstOccurrenceOf (" ", false, false), line.fromFirstOccurrenceOf (" ", false, false).trim());
    return golden;
}
} // namespace

// Exact output of a handful of scenes. A change that moves a single sample fails here; after a
// deliberate change of the sound, regenerate with VORNELO_WRITE_GOLDEN=1.
TEST (GoldenRenders, MatchTheCommittedFingerprints)
{
    const auto file = fixture ("golden-renders.txt");
    const auto regenerate = juce::SystemStats::getEnvironmentVariable ("VORNELO_WRITE_GOLDEN", {}).isNotEmpty();
    // VORNELO_GOLDEN_AUDIO_DIR=dir also writes each scene's samples (float32, left then right) to
    // dir/<scene>.f32, so that two builds can be compared sample by sample.
    const auto audioDirectory = juce::SystemStats::getEnvironmentVariable ("VORNELO_GOLDEN_AUDIO_DIR", {});
    const auto golden = readGolden (file);
    juce::StringArray lines { "# scene fnv1a64-of-float32-samples peak" };

    for (const auto& scene : goldenScenes)
    {
        const auto output = renderScene (scene, 512);
        const auto actual = fingerprint (output) + " " + juce::String (output.getMagnitude (0, output.getNumSamples()), 6);
        lines.add (juce::String (scene.name) + " " + actual);

        if (audioDirectory.isNotEmpty())
        {
            juce::MemoryBlock samples;
            for (int channel = 0; channel < output.getNumChannels(); ++channel)
                samples.append (output.getReadPointer (channel), sizeof (float) * (size_t) output.getNumSamples());
            juce::File (audioDirectory).getChildFile (juce::String (scene.name) + ".f32").replaceWithData (samples.getData(), samples.getSize());
        }

        EXPECT_GT (output.getMagnitude (0, output.getNumSamples()), 0.0f) << scene.name;

        // Below the safety stage's threshold every sample passed it untouched: the fingerprint is
        // the engine's own sound, not the safety stage's bend.
        EXPECT_LT (peakOf (output), OutputSafety::threshold) << scene.name;

        if (! regenerate)
        {
            EXPECT_EQ (golden[scene.name], actual) << scene.name;
        }
    }

    if (regenerate)
    {
        ASSERT_TRUE (file.replaceWithText (lines.joinIntoString ("\n") + "\n"));
    }
}

// No scene starts a voice again after its release has ended: a release that ends inside a block
// runs on silently to the block's end, and the step timing it leaves behind would carry into the
// voice's next note.
TEST (GoldenRenders, BlockSizeDoesNotChangeASample)
{
    for (const auto& scene : goldenScenes)
    {
        const auto reference = renderScene (scene, 512);

        for (const auto blockSize : { 64, 4096, 333 })
            EXPECT_TRUE (identical (renderScene (scene, blockSize), reference)) << scene.name << " in blocks of " << blockSize;
    }

    // Block size 1: every event on its own block, the snapshot refreshed for every sample.
    const auto& scene = goldenScenes[7];
    EXPECT_TRUE (identical (renderScene (scene, 1), renderScene (scene, 512)));
}

//==============================================================================
namespace
{
/** A session with an instance that sleeps when idle: what happens before each block, by block. */
struct SessionStep
{
    int block;
    std::function<void (VorneloAudioProcessor&, juce::MidiBuffer&)> action;
};

struct Session
{
    juce::AudioBuffer<float> output;
    std::vector<bool> skipped;          // by block: left out while asleep
};

/** Plays `blocks` blocks of `blockSize` at 44.1 kHz, offline (so that operators are built at
    once), after `setUp`; the host's buffer holds garbage before every block, as a host's may.
*/
Session playSession (const std::vector<SessionStep>& steps, int blocks, int blockSize, bool sleepAllowed,
                     const std::function<void (VorneloAudioProcessor&)>& setUp = {})
{
    VorneloAudioProcessor processor;
    if (setUp)
        setUp (processor);
    processor.setNonRealtime (true);
    processor.idle.allowSleep (sleepAllowed);
    processor.setRateAndBufferSizeDetails (44100.0, blockSize);
    processor.prepareToPlay (44100.0, blockSize);

    Session session { juce::AudioBuffer<float> (2, blocks * blockSize), {} };
    juce::AudioBuffer<float> buffer (2, blockSize);

    for (int b = 0; b < blocks; ++b)
    {
        juce::MidiBuffer midi;
        for (const auto& step : steps)
            if (step.block == b)
                step.action (processor, midi);

        for (int channel = 0; channel < 2; ++channel)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), 0.5f, blockSize);

        const auto skippedBefore = processor.idle.skippedBlocks();
        processor.processBlock (buffer, midi);
        session.skipped.push_back (processor.idle.skippedBlocks() != skippedBefore);

        for (int channel = 0; channel < 2; ++channel)
            session.output.copyFrom (channel, b * blockSize, buffer, channel, 0, blockSize);
    }

    return session;
}

SessionStep noteAt (int block, int note, bool down)
{
    return { block, [note, down] (VorneloAudioProcessor&, juce::MidiBuffer& midi) { midi.addEvent (down ? on (note) : off (note), 0); } };
}

SessionStep parameterAt (int block, const char* id, float value)
{
    return { block, [id, value] (VorneloAudioProcessor& processor, juce::MidiBuffer&) { setParameter (processor, id, value); } };
}

int firstSkipped (const Session& session, int from = 0)
{
    for (auto b = (size_t) from; b < session.skipped.size(); ++b)
        if (session.skipped[b])
            return (int) b;
    return -1;
}

/** The largest difference between two renders over samples start <= k < end (end -1: to the end). */
float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int start = 0, int end = -1)
{
    end = end < 0 ? a.getNumSamples() : end;
    auto largest = 0.0f;
    for (int channel = 0; channel < 2; ++channel)
        for (int k = start; k < end; ++k)
            largest = std::max (largest, std::abs (a.getSample (channel, k) - b.getSample (channel, k)));
    return largest;
}
} // namespace

// A released note and its reverb tail play as in an instance that never sleeps, sample for
// sample, until the tail has decayed (from +6 dBFS to below 2^-24, 150 dB: 3.1 s at the default
// mix of 15, 13.1 s at 100); then every block is exact zeros, whatever the host's buffer held,
// where the instance that never sleeps plays on the reverb's floor (some -141 dBFS at 15, -107
// dBFS at 100).
TEST (PluginProcessorIdle, SleepsOnceTheTailHasDecayedWithSilentBlocks)
{
    for (const auto mix : { 15.0f, 100.0f })
    {
        constexpr int blockSize = 512;
        const auto tail = 1.5 * MasterBus::reverbDecaySeconds (mix * 0.01f);
        const auto blocks = (int) ((tail + 4.0) * 44100.0 / blockSize);
        const std::vector<SessionStep> steps { noteAt (0, 60, true), noteAt (20, 60, false) };
        const auto setUp = [mix] (VorneloAudioProcessor& p) { setParameter (p, "Reverb Mix", mix); };
        const auto asleep = playSession (steps, blocks, blockSize, true, setUp);
        const auto awake = playSession (steps, blocks, blockSize, false, setUp);

        const auto sleepsAt = firstSkipped (asleep);
        ASSERT_GT (sleepsAt, 0) << mix;
        EXPECT_GE (sleepsAt * blockSize, (int) ((0.5 + tail) * 44100.0) + 20 * blockSize) << mix;   // the release, then the tail
        EXPECT_LT (sleepsAt * blockSize, (int) ((0.5 + tail + 0.5) * 44100.0) + 20 * blockSize) << mix;
        EXPECT_EQ (firstSkipped (awake), -1) << mix;

        EXPECT_TRUE (std::all_of (asleep.skipped.begin() + sleepsAt, asleep.skipped.end(), [] (bool skipped) { return skipped; })) << mix;
        EXPECT_EQ (largestDifference (asleep.output, awake.output, 0, sleepsAt * blockSize), 0.0f) << mix;
        EXPECT_EQ (peakOf (asleep.output, sleepsAt * blockSize), 0.0f) << mix;

        const auto floor = peakOf (awake.output, sleepsAt * blockSize);
        EXPECT_GT (floor, 0.0f) << mix;
        EXPECT_LT (floor, IdleWatch::leftoverCeiling) << mix;
    }
}

// Asleep, the instance wakes for any block that could sound: a note, any other MIDI, a changed
// parameter, a restored state or program that changes one, a new preparation. That block is
// processed (and a note in it sounds), and the instance sleeps again once settled (the note's
// voice still sounds at the end).
TEST (PluginProcessorIdle, WakesForAnythingThatCouldSound)
{
    struct Case
    {
        const char* name;
        std::function<void (VorneloAudioProcessor&, juce::MidiBuffer&)> wake;
        bool sounds;   // the block that wakes it has sound
    };

    const Case cases[] = {
        { "note", [] (VorneloAudioProcessor&, juce::MidiBuffer& midi) { midi.addEvent (on (64), 100); }, true },
        { "pitch wheel", [] (VorneloAudioProcessor&, juce::MidiBuffer& midi) { midi.addEvent (juce::MidiMessage::pitchWheel (1, 12000), 0); }, false },
        { "parameter", [] (VorneloAudioProcessor& p, juce::MidiBuffer&) { setParameter (p, "Attack", 0.2f); }, false },
        { "program", [] (VorneloAudioProcessor& p, juce::MidiBuffer&) { p.setCurrentProgram (2); }, false },
        { "state", [] (VorneloAudioProcessor& p, juce::MidiBuffer&) {
              VorneloAudioProcessor other;
              setParameter (other, "Filter Frequency", 400.0f);
              const auto state = stateOf (other);
              p.setStateInformation (state.getData(), (int) state.getSize()); }, false },
        { "preparation", [] (VorneloAudioProcessor& p, juce::MidiBuffer&) { p.prepareToPlay (44100.0, 512); }, false },
    };

    for (const auto& c : cases)
    {
        constexpr int wakeAt = 100;
        const auto session = playSession ({ { 0, [] (VorneloAudioProcessor&, juce::MidiBuffer& midi) { midi.addEvent (on (60), 0); midi.addEvent (off (60), 0); } },
                                            { wakeAt, c.wake } }, 140, 512, true, [] (VorneloAudioProcessor& p) { setParameter (p, "Reverb Mix", 0.0f); });

        EXPECT_TRUE (session.skipped[wakeAt - 1]) << c.name;
        EXPECT_FALSE (session.skipped[wakeAt]) << c.name;
        EXPECT_EQ (peakOf (session.output, wakeAt * 512, 512) > 0.0f, c.sounds) << c.name;
        EXPECT_EQ (firstSkipped (session, wakeAt) > wakeAt, ! c.sounds) << c.name;
    }
}

// Parameters turned while asleep apply to the next note exactly as if the instance had been
// awake: the glides (gain, filter frequency, stereoize, the reverb's own gains) run to their end
// before it sleeps again, and a new potential's operator is in place. Without reverb the silence
// is exact, so the whole session matches an instance that never sleeps, sample for sample; in
// blocks of 64, shorter than any glide.
TEST (PluginProcessorIdle, ParametersTurnedWhileAsleepApplyToTheNextNote)
{
    struct Case { const char* id; float value; };
    const Case cases[] = {
        { "Gain", -6.0f },
        { "Filter Frequency", 700.0f },
        { "Stereoize", 80.0f },
        { "Reverb Mix", 30.0f },
        { "Attack", 0.05f },
        { "Potential Amount 1", 25.0f },
    };

    constexpr int blockSize = 64, turnAt = 1200, noteAt2 = 1500, blocks = 1700;

    for (const auto& c : cases)
    {
        const std::vector<SessionStep> steps { noteAt (0, 60, true), noteAt (60, 60, false), parameterAt (turnAt, c.id, c.value),
                                               noteAt (noteAt2, 67, true) };
        const auto setUp = [] (VorneloAudioProcessor& p) { setParameter (p, "Reverb Mix", 0.0f); };
        const auto asleep = playSession (steps, blocks, blockSize, true, setUp);
        const auto awake = playSession (steps, blocks, blockSize, false, setUp);

        EXPECT_TRUE (asleep.skipped[turnAt - 1]) << c.id;
        EXPECT_TRUE (asleep.skipped[noteAt2 - 1]) << c.id;
        EXPECT_TRUE (identical (asleep.output, awake.output)) << c.id << ": " << largestDifference (asleep.output, awake.output);
    }
}

// At the defaults, reverb included, a note after a sleep plays exactly as the first note of a new
// instance: the reverb wakes empty, and nothing of the bus or the voices moved while asleep.
TEST (PluginProcessorIdle, ANoteAfterASleepPlaysAsInANewInstance)
{
    constexpr int blockSize = 256, noteBlock = 900, length = 400;
    const auto slept = playSession ({ noteAt (0, 60, true), noteAt (40, 60, false), noteAt (noteBlock, 60, true) }, noteBlock + length, blockSize, true);
    const auto fresh = playSession ({ noteAt (10, 60, true) }, 10 + length, blockSize, true);

    ASSERT_TRUE (slept.skipped[noteBlock - 1]);
    juce::AudioBuffer<float> after (2, length * blockSize), first (2, length * blockSize);
    for (int channel = 0; channel < 2; ++channel)
    {
        after.copyFrom (channel, 0, slept.output, channel, noteBlock * blockSize, length * blockSize);
        first.copyFrom (channel, 0, fresh.output, channel, 10 * blockSize, length * blockSize);
    }

    EXPECT_GT (peakOf (first), 0.01f);
    EXPECT_TRUE (identical (after, first)) << largestDifference (after, first);
}

TEST (PluginProcessorState, ASoundLoadsWithoutChangingTheHostsProgram)
{
    VorneloAudioProcessor source;
    source.setCurrentProgram (2);
    setParameter (source, "Reverb Mix", 33.0f);
    const auto sound = source.soundState();

    VorneloAudioProcessor processor;
    processor.setCurrentProgram (5);
    const auto loadsBefore = processor.soundLoads();
    processor.loadSound (sound.getData(), (int) sound.getSize());

    EXPECT_EQ (processor.getCurrentProgram(), 5);
    EXPECT_EQ (getParameter (processor, "Reverb Mix"), 33.0f);
    EXPECT_EQ (processor.soundLoads(), loadsBefore + 1);

    // Bytes that are no state load nothing, and count as no load.
    processor.loadSound ("junk", 4);
    EXPECT_EQ (processor.soundLoads(), loadsBefore + 1);
}
