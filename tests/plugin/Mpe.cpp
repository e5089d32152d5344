#include "plugin/PluginProcessor.h"

#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
using Role = MpeZones::Role;

/** A processor prepared for blocks of 64 samples at 48 kHz, with the settings given. */
struct Instrument
{
    explicit Instrument (std::initializer_list<std::pair<const char*, float>> settings)
    {
        setParameter (processor, "MPE", 1.0f);
        setParameter (processor, "MPE Bend Range", 12.0f);
        setParameter (processor, "Pitch Bend Range", 2.0f);
        for (const auto& [id, value] : settings)
            setParameter (processor, id, value);
        processor.setNonRealtime (true);
        processor.prepareToPlay (48000.0, 64);
        play ({});
    }

    void play (std::initializer_list<juce::MidiMessage> messages)
    {
        juce::MidiBuffer midi;
        for (const auto& m : messages)
            midi.addEvent (m, 0);
        juce::AudioBuffer<float> buffer (2, 64);
        processor.processBlock (buffer, midi);
    }

    /** The voice playing `note` on `channel`. */
    const Voice& voiceOf (int note, int channel) const
    {
        for (size_t i = 0; i < VoicePool::maximumVoices; ++i)
        {
            const auto& voice = processor.voicePool.voices[i];
            if (voice.playingNote() == note && voice.playingChannel() == channel && ! voice.isSilent())
                return voice;
        }

        ADD_FAILURE() << "no voice plays note " << note << " on channel " << channel;
        return processor.voicePool.voices[0];
    }

    float bendOf (int note, int channel) const { return voiceOf (note, channel).getReadHead().bend; }

    float sourceOf (int note, int channel, ModulationSource source) const
    {
        const auto index = (size_t) (&voiceOf (note, channel) - &processor.voicePool.voices[0]);
        return processor.voicePool.modulation.voiceSources (index)[(size_t) source];
    }

    VorneloAudioProcessor processor;
};

juce::MidiMessage bend (int channel, int position) { return juce::MidiMessage::pitchWheel (channel, position); }
juce::MidiMessage on (int channel, int note) { return juce::MidiMessage::noteOn (channel, note, (juce::uint8) 100); }
juce::MidiMessage cc (int channel, int number, int value) { return juce::MidiMessage::controllerEvent (channel, number, value); }

const float octave = 2.0f;
const float wholeTone = std::exp2 (2.0f / 12.0f);
} // namespace

// Two notes on two member channels bend each on their own; the master channel's bend (scaled by
// "Pitch Bend Range") reaches both, once; a bend sent before a note-on is that note's own.
TEST (Mpe, PerNoteAndMasterBends)
{
    Instrument mpe ({});
    mpe.play ({ on (2, 60), on (3, 64) });
    mpe.play ({ bend (2, 16383) });

    EXPECT_FLOAT_EQ (mpe.bendOf (60, 2), octave);
    EXPECT_FLOAT_EQ (mpe.bendOf (64, 3), 1.0f);

    mpe.play ({ bend (1, 16383) });
    EXPECT_FLOAT_EQ (mpe.bendOf (60, 2), octave * wholeTone) << "the master's bend counted once";
    EXPECT_FLOAT_EQ (mpe.bendOf (64, 3), wholeTone);

    mpe.play ({ bend (4, 0), on (4, 67) });
    EXPECT_FLOAT_EQ (mpe.bendOf (67, 4), 0.5f * wholeTone);

    // "MPE Bend Range" scales the member channels' bends of sounding notes at once.
    setParameter (mpe.processor, "MPE Bend Range", 24.0f);
    mpe.play ({});
    EXPECT_FLOAT_EQ (mpe.bendOf (60, 2), 4.0f * wholeTone);
}

// The same note number on two member channels is two notes; pressure and slide on a member
// channel belong to its note, on the master channel to every note.
TEST (Mpe, PressureAndSlidePerNote)
{
    Instrument mpe ({ { "Mod 1 Source", 4.0f }, { "Mod 1 Destination", 3.0f }, { "Mod 1 Amount", 10.0f } });
    mpe.play ({ juce::MidiMessage::channelPressureChange (3, 64), on (2, 60), on (3, 60) });
    mpe.play ({ juce::MidiMessage::channelPressureChange (2, 127), cc (3, 74, 32) });

    EXPECT_EQ (mpe.sourceOf (60, 2, ModulationSource::pressure), 1.0f);
    EXPECT_EQ (mpe.sourceOf (60, 3, ModulationSource::pressure), 64.0f / 127.0f) << "sent before its note-on";
    EXPECT_EQ (mpe.sourceOf (60, 2, ModulationSource::slide), 0.0f);
    EXPECT_EQ (mpe.sourceOf (60, 3, ModulationSource::slide), 32.0f / 127.0f);

    mpe.play ({ cc (1, 74, 127) });
    EXPECT_EQ (mpe.sourceOf (60, 2, ModulationSource::slide), 1.0f) << "the master's slide reaches a note without its own";
    EXPECT_EQ (mpe.sourceOf (60, 3, ModulationSource::slide), 32.0f / 127.0f);
}

// The zones: a lower zone of 15 members until configured; an MPE Configuration Message (RPN 6 on
// a master channel) configures it, its three controllers in any order within a block. A value
// left waiting past its block is forgotten; the parameter number stays selected.
TEST (Mpe, ZoneConfiguration)
{
    struct Case
    {
        const char* what;
        std::vector<std::vector<juce::MidiMessage>> blocks;
        std::vector<std::pair<int, Role>> roles;
    };

    const std::vector<Case> cases = {
        { "the default", {}, { { 1, Role::master }, { 2, Role::member }, { 16, Role::member } } },
        { "an upper zone of 3 in order", { { cc (16, 101, 0), cc (16, 100, 6), cc (16, 6, 3) } },
          { { 16, Role::master }, { 13, Role::member }, { 12, Role::member }, { 1, Role::master }, { 11, Role::member } } },
        { "a lower zone of 4, data entry first", { { cc (1, 6, 4), cc (1, 100, 6), cc (1, 101, 0) } },
          { { 1, Role::master }, { 5, Role::member }, { 6, Role::outside }, { 16, Role::outside } } },
        { "data entry a block before its parameter", { { cc (1, 6, 4) }, { cc (1, 101, 0), cc (1, 100, 6) } },
          { { 6, Role::member } } },
        { "a second value for the selected parameter", { { cc (1, 101, 0), cc (1, 100, 6), cc (1, 6, 4) }, { cc (1, 6, 2) } },
          { { 3, Role::member }, { 4, Role::outside } } },
        { "no zone at all", { { cc (1, 101, 0), cc (1, 100, 6), cc (1, 6, 0) } },
          { { 1, Role::outside }, { 2, Role::outside } } },
        { "another parameter", { { cc (1, 101, 0), cc (1, 100, 0), cc (1, 6, 4) } },
          { { 6, Role::member } } },
    };

    for (const auto& c : cases)
    {
        Instrument mpe ({});

        for (const auto& block : c.blocks)
        {
            juce::MidiBuffer midi;
            for (const auto& m : block)
                midi.addEvent (m, 0);
            juce::AudioBuffer<float> buffer (2, 64);
            mpe.processor.processBlock (buffer, midi);
        }

        for (const auto& [channel, role] : c.roles)
            EXPECT_EQ (mpe.processor.mpe.roleOf (channel), role) << c.what << ", channel " << channel;
    }
}

// The traps: a bend that sticks once MPE is off; MPE's state surviving a loaded state. Without
// MPE every channel plays alike: one note number is one note, and any channel's bend bends all.
TEST (Mpe, NothingSticksWhenMpeGoesOffOrAStateLoads)
{
    Instrument mpe ({});
    mpe.play ({ cc (16, 101, 0), cc (16, 100, 6), cc (16, 6, 3), on (2, 60), bend (2, 0) });
    ASSERT_FLOAT_EQ (mpe.bendOf (60, 2), 0.5f);
    ASSERT_EQ (mpe.processor.mpe.roleOf (16), Role::master);

    // A state loads (here the same settings): the zones and the bends start again.
    const auto state = stateOf (mpe.processor);
    mpe.processor.setStateInformation (state.getData(), (int) state.getSize());
    mpe.play ({});
    EXPECT_FLOAT_EQ (mpe.bendOf (60, 2), 1.0f);
    EXPECT_EQ (mpe.processor.mpe.roleOf (16), Role::member);
    EXPECT_EQ (mpe.processor.mpe.channel (2).bend, 8192);

    // MPE off: the note's own bend goes, and channels are alike.
    mpe.play ({ bend (2, 0) });
    ASSERT_FLOAT_EQ (mpe.bendOf (60, 2), 0.5f);
    setParameter (mpe.processor, "MPE", 0.0f);
    mpe.play ({});
    EXPECT_FLOAT_EQ (mpe.bendOf (60, 2), 1.0f);

    mpe.play ({ on (5, 64), on (6, 64), bend (9, 16383) });
    EXPECT_FLOAT_EQ (mpe.bendOf (64, 0), wholeTone);
    EXPECT_FLOAT_EQ (mpe.bendOf (60, 2), wholeTone);

    auto voicesOf64 = 0;
    for (size_t i = 0; i < VoicePool::maximumVoices; ++i)
        voicesOf64 += mpe.processor.voicePool.voices[i].playingNote() == 64 && ! mpe.processor.voicePool.voices[i].isSilent() ? 1 : 0;
    EXPECT_EQ (voicesOf64, 1);
}

// Nonsense is ignored: a zone of more channels than there are, a bend on a channel outside every
// zone (it bends as without MPE), note-offs for notes that never sounded.
TEST (Mpe, NonsenseIsIgnored)
{
    Instrument mpe ({});
    mpe.play ({ cc (1, 101, 0), cc (1, 100, 6), cc (1, 6, 127), on (3, 60) });
    EXPECT_EQ (mpe.processor.mpe.roleOf (16), Role::member);

    mpe.play ({ cc (1, 6, 2), on (7, 67), juce::MidiMessage::noteOff (9, 50), juce::MidiMessage::noteOff (2, 60) });
    EXPECT_EQ (mpe.processor.mpe.roleOf (7), Role::outside);
    mpe.play ({ bend (7, 16383) });
    EXPECT_FLOAT_EQ (mpe.bendOf (67, 0), wholeTone);
    EXPECT_FALSE (mpe.voiceOf (60, 3).isSilent());
}

// A note is released by its own note-off even where the channels' roles changed while it
// sounded: its zone shrank, MPE went off or on, an outside channel became a member. No note
// sticks.
TEST (Mpe, ANoteOffFindsItsNoteAfterTheRolesChanged)
{
    struct Case
    {
        const char* what;
        bool mpeAtStart;
        std::vector<juce::MidiMessage> before;       // with the note-on, in one block
        std::function<void (Instrument&)> between;
        int channel;
    };

    const auto configure = [] (int members) { return [members] (Instrument& i) { i.play ({ cc (1, 101, 0), cc (1, 100, 6), cc (1, 6, members) }); }; };
    const auto switchMpe = [] (float on) { return [on] (Instrument& i) { setParameter (i.processor, "MPE", on); i.play ({}); }; };

    const std::vector<Case> cases = {
        { "the zone shrank", true, {}, configure (3), 16 },
        { "MPE went off", true, {}, switchMpe (0.0f), 3 },
        { "MPE went on", false, {}, switchMpe (1.0f), 3 },
        { "an outside channel became a member", true, { cc (1, 101, 0), cc (1, 100, 6), cc (1, 6, 3) }, configure (15), 10 },
    };

    for (const auto& c : cases)
    {
        Instrument mpe ({ { "MPE", c.mpeAtStart ? 1.0f : 0.0f } });
        auto block = c.before;
        block.push_back (on (c.channel, 60));
        juce::MidiBuffer midi;
        for (const auto& m : block)
            midi.addEvent (m, 0);
        juce::AudioBuffer<float> buffer (2, 64);
        mpe.processor.processBlock (buffer, midi);

        const auto sounding = [&mpe]
        {
            auto count = 0;
            for (size_t i = 0; i < VoicePool::maximumVoices; ++i)
                count += mpe.processor.voicePool.voices[i].envelopeStage() == Attack || mpe.processor.voicePool.voices[i].envelopeStage() == Decay
                              || mpe.processor.voicePool.voices[i].envelopeStage() == Sustain ? 1 : 0;
            return count;
        };

        ASSERT_EQ (sounding(), 1) << c.what;
        c.between (mpe);
        mpe.play ({ juce::MidiMessage::noteOff (c.channel, 60) });
        EXPECT_EQ (sounding(), 0) << c.what;
    }
}

// MPE switched on in the block that also takes a pending reset (after preparing, or a loaded
// state) resets once: a configuration message in that block stays.
TEST (Mpe, AConfigurationInTheFirstBlockStays)
{
    Instrument mpe ({ { "MPE", 0.0f } });
    const auto state = stateOf (mpe.processor);
    mpe.processor.setStateInformation (state.getData(), (int) state.getSize());
    setParameter (mpe.processor, "MPE", 1.0f);

    mpe.play ({ cc (1, 101, 0), cc (1, 100, 6), cc (1, 6, 3) });
    EXPECT_EQ (mpe.processor.mpe.roleOf (5), Role::outside);
    mpe.play ({});
    EXPECT_EQ (mpe.processor.mpe.roleOf (5), Role::outside) << "not reset a block later";
}
