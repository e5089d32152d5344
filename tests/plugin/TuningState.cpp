#include "plugin/PluginProcessor.h"
#include "plugin/TuningState.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
const juce::String justMajor = "! just.scl\nJust intonation major\n 7\n 9/8\n 5/4\n 4/3\n 3/2\n 5/3\n 15/8\n 2/1\n";

const juce::String whiteKeysAt432 = "! white keys, A at 432 Hz\n12\n0\n127\n60\n69\n432.0\n12\n"
                                    "0\nx\n2\nx\n4\n5\nx\n7\nx\n9\nx\n11\n";

/** The same white keys for a seven-degree scale, its octave the seventh degree. */
const juce::String whiteKeysForSeven = "12\n0\n127\n60\n69\n432.0\n7\n0\nx\n1\nx\n2\n3\nx\n4\nx\n5\nx\n6\n";

juce::MidiMessage on (int note) { return juce::MidiMessage::noteOn (1, note, (juce::uint8) 100); }

/** A second of `note` with the wheel at `wheel` from the second sample, at 48 kHz. */
juce::AudioBuffer<float> playNote (VorneloAudioProcessor& processor, int note, int wheel = 8192)
{
    juce::MidiMessageSequence events;
    events.addEvent (on (note), 0.0);
    events.addEvent (juce::MidiMessage::pitchWheel (1, wheel), 1.0);
    return OfflineRenderer::render (processor, events, 48000, 48000.0, 512);
}

bool stateHasTuning (const juce::MemoryBlock& state)
{
    return juce::ValueTree::readFromData (state.getData(), state.getSize()).getChildWithName (TuningState::treeType).isValid();
}
} // namespace

// A tuned key sounds at its frequency (the voice is asked for it, and the wave's measured pitch
// shows it), and the wheel bends in semitones on top of it.
TEST (TuningState, TunedKeysSoundAtTheirFrequenciesWithTheBendOnTop)
{
    struct Case { bool just, white; int note; int wheel; double keyHz, bentSemitones; };
    const Case cases[] = {
        { true, false, 64, 8192, 392.438348, 0.0 },
        { true, false, 59, 8192, 245.273967, 0.0 },
        { true, false, 64, 16383, 392.438348, 2.0 },
        { false, true, 69, 8192, 432.0, 0.0 },
        { false, true, 69, 0, 432.0, -2.0 },
        { false, true, 72, 8192, 513.737474, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.just ? "just scale" : "white keys") + ", key " + juce::String (c.note) + ", wheel " + juce::String (c.wheel));

        VorneloAudioProcessor processor;
        playAFrozenSine (processor);

        if (c.just)
        {
            ASSERT_EQ (processor.loadScale (justMajor, "just.scl"), "");
        }

        if (c.white)
        {
            ASSERT_EQ (processor.loadMapping (whiteKeysAt432, "white.kbm"), "");
        }

        const auto output = playNote (processor, c.note, c.wheel);
        EXPECT_NEAR (processor.voicePool.voices[0].getReadHead().target / c.keyHz, 1.0, 1.0e-6);

        const auto expected = c.keyHz * std::exp2 (c.bentSemitones / 12.0);
        const auto measured = measuredFrequency (output.getReadPointer (0, 4800), output.getNumSamples() - 4800, 48000.0);
        EXPECT_NEAR (measured / expected, 1.0, 1.0e-4) << measured << " Hz";
    }
}

// A key the mapping leaves out starts no voice and sounds nothing; its neighbour plays.
TEST (TuningState, UnmappedKeysPlayNothing)
{
    for (const auto note : { 61, 63, 66, 68, 70 })
    {
        VorneloAudioProcessor processor;
        playAFrozenSine (processor);
        ASSERT_EQ (processor.loadMapping (whiteKeysAt432, "white.kbm"), "");

        const auto output = playNote (processor, note);
        EXPECT_EQ (peakOf (output), 0.0f) << note;
        EXPECT_TRUE (processor.voicePool.isIdle()) << note;
    }

    VorneloAudioProcessor processor;
    playAFrozenSine (processor);
    ASSERT_EQ (processor.loadMapping (whiteKeysAt432, "white.kbm"), "");
    EXPECT_GT (peakOf (playNote (processor, 60)), 0.01f);
}

// The state keeps both files' texts: a session reopens in tune when the files are gone, and saves
// again as it was.
TEST (TuningState, ASessionKeepsItsTuningWhenTheFilesAreGone)
{
    juce::MemoryBlock saved;
    Tuning::KeyFrequencies frequencies;
    juce::String summary;

    {
        TemporaryFolder folder;
        VorneloAudioProcessor processor;
        ASSERT_EQ (processor.loadScaleFile (folder.write ("just.scl", justMajor)), "");
        ASSERT_EQ (processor.loadMappingFile (folder.write ("white.kbm", whiteKeysForSeven)), "");
        setParameter (processor, "Filter Frequency", 1234.0f);
        saved = stateOf (processor);
        frequencies = processor.getTuning().frequencies();
        summary = processor.getTuning().summary();
    }

    VorneloAudioProcessor restored;
    restored.setStateInformation (saved.getData(), (int) saved.getSize());

    EXPECT_EQ (restored.getTuning().frequencies(), frequencies);
    EXPECT_EQ (restored.getTuning().summary(), summary);
    EXPECT_EQ (summary, "Tuning: just.scl (Just intonation major), mapped by white.kbm");
    EXPECT_EQ (getParameter (restored, "Filter Frequency"), 1234.0f);
    EXPECT_EQ (stateOf (restored), saved);

    // The audio thread plays it from the next block on.
    playNote (restored, 69);
    EXPECT_EQ (restored.voicePool.getKeyFrequencies(), frequencies);
}

// Choosing a preset keeps the tuning, and a preset's state leaves it out; a session restores its
// own, the standard tuning when it has none (as sessions from before tunings do), and a
// standard-tuned state is what it was before tunings existed.
TEST (TuningState, PresetsKeepTheTuningAndSessionsBringTheirOwn)
{
    VorneloAudioProcessor fresh;
    const auto untuned = stateOf (fresh);
    EXPECT_FALSE (stateHasTuning (untuned));

    VorneloAudioProcessor processor;
    ASSERT_EQ (processor.loadScale (justMajor, "just.scl"), "");
    const auto tuned = processor.getTuning().frequencies();
    ASSERT_NE (tuned, Tuning::standard());

    processor.setCurrentProgram (3);
    EXPECT_EQ (processor.getTuning().frequencies(), tuned);
    EXPECT_TRUE (stateHasTuning (stateOf (processor)));

    const auto sound = processor.soundState();
    EXPECT_FALSE (stateHasTuning (sound));

    processor.loadSound (untuned.getData(), (int) untuned.getSize());
    EXPECT_EQ (processor.getTuning().frequencies(), tuned);

    processor.setStateInformation (untuned.getData(), (int) untuned.getSize());
    EXPECT_EQ (processor.getTuning().frequencies(), Tuning::standard());
    EXPECT_TRUE (processor.getTuning().isStandard());

    ASSERT_EQ (processor.loadScale (justMajor, "just.scl"), "");
    processor.resetTuning();
    EXPECT_EQ (stateOf (processor), untuned);
}

// A file that is not a valid tuning is refused with one line naming the file and the line, and
// the tuning stays as it was.
TEST (TuningState, ABadFileIsRefusedAndTheTuningStays)
{
    TemporaryFolder folder;
    struct Case { const char* name; juce::MemoryBlock bytes; bool scale; const char* message; };
    const char garbage[] = { 'j', 'u', 's', 't', '\n', '7', '\n', '\0', '\x01', '\xff', '9', '/', '8', '\n' };

    const Case cases[] = {
        { "count.scl", juce::MemoryBlock ("short\n3\n9/8\n", 12), true, "count.scl: line 2: a degree count of 3, but 1 pitch follows" },
        { "garbage.scl", juce::MemoryBlock (garbage, sizeof (garbage)), true, "garbage.scl: line 3: a control byte, not text" },
        { "zero.scl", juce::MemoryBlock ("zero\n1\n0/1\n", 11), true, "zero.scl: line 3: the ratio 0/1 is not positive" },
        { "empty.scl", juce::MemoryBlock(), true, "empty.scl: empty, not a scale" },
        { "past.kbm", juce::MemoryBlock ("1\n0\n127\n60\n60\n440\n0\n9\n", 22), false, "past.kbm: line 8: degree 9 is past the scale, whose degrees are 0 to 6" },
    };

    for (const auto& c : cases)
    {
        VorneloAudioProcessor processor;
        ASSERT_EQ (processor.loadScale (justMajor, "just.scl"), "");
        const auto before = stateOf (processor);

        const auto file = folder.write (c.name, c.bytes.getData(), c.bytes.getSize());
        const auto error = c.scale ? processor.loadScaleFile (file) : processor.loadMappingFile (file);

        EXPECT_EQ (error, c.message);
        EXPECT_EQ (stateOf (processor), before) << c.name;
    }

    VorneloAudioProcessor processor;
    const auto missing = folder.get().getChildFile ("missing.scl");
    EXPECT_TRUE (processor.loadScaleFile (missing).endsWith ("missing.scl: no such file"));
    EXPECT_TRUE (processor.getTuning().isStandard());
}

// A saved tuning that no longer reads (a damaged session) is dropped like a damaged value: the
// standard tuning, with every parameter restored.
TEST (TuningState, ADamagedSavedTuningFallsBackToStandard)
{
    for (const auto& damage : { juce::var ("no scale\n2\n3/2\n"), juce::var (42), juce::var() })
    {
        VorneloAudioProcessor processor;
        ASSERT_EQ (processor.loadScale (justMajor, "just.scl"), "");
        setParameter (processor, "Filter Frequency", 777.0f);

        const auto saved = stateOf (processor);
        auto tree = juce::ValueTree::readFromData (saved.getData(), saved.getSize());
        tree.getChildWithName (TuningState::treeType).setProperty ("scale", damage, nullptr);
        juce::MemoryBlock damaged;
        {
            juce::MemoryOutputStream stream (damaged, false);
            tree.writeToStream (stream);
        }

        VorneloAudioProcessor restored;
        ASSERT_EQ (restored.loadScale (justMajor, "just.scl"), "");
        restored.setStateInformation (damaged.getData(), (int) damaged.getSize());

        EXPECT_TRUE (restored.getTuning().isStandard()) << damage.toString();
        EXPECT_EQ (getParameter (restored, "Filter Frequency"), 777.0f);
    }
}

// A file's bytes as text: UTF-8 where they read back byte for byte, Latin-1 (one character a
// byte) otherwise, so that an overlong UTF-8 form cannot turn into a line feed the bytes do not
// show.
TEST (TuningState, FileBytesBecomeTheTextTheyShow)
{
    struct Case { const char* bytes; juce::String text; };
    const Case cases[] = {
        { "12 equal\n", "12 equal\n" },
        { "Gamme de r\xc3\xa9" "f\xc3\xa9rence", juce::String::fromUTF8 ("Gamme de r\xc3\xa9" "f\xc3\xa9rence") },
        { "Gamme de r\xe9" "f\xe9rence", juce::String ("Gamme de r") + juce::String::charToString (0xe9) + "f" + juce::String::charToString (0xe9) + "rence" },
        { "a\xc0\x8a" "b", juce::String ("a") + juce::String::charToString (0xc0) + juce::String::charToString (0x8a) + "b" },
    };

    for (const auto& c : cases)
    {
        const auto text = TuningState::textOf (juce::MemoryBlock (c.bytes, std::strlen (c.bytes)));
        EXPECT_EQ (text, c.text) << c.bytes;
        EXPECT_FALSE (text.containsChar ('\n') && ! juce::String (c.bytes).containsChar ('\n')) << c.bytes;
    }
}
