// The user's presets: files in a folder of their own, saved whole or not at all, and never
// trusted when read.

#include "plugin/UserPresets.h"
#include "plugin/FactoryPresets.h"
#include "plugin/PluginProcessor.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace
{
// Checks how named sounds are saved, listed, loaded, renamed, removed and found as files.
// GoogleTest builds a new fixture for each TEST_F, so a test starts with a preset folder that does
// not exist yet and sees no other test's files. The usual path is soundOf() for the bytes, a call
// on presets, then a look at the disk through filesInFolder() or bytesOf(), which do not go
// through UserPresets and so can contradict what it reports. The folder lookup from the
// environment is tested apart from the fixture.
class UserPresetsTest : public ::testing::Test
{
protected:
    /** Every file in the preset folder, hidden ones too, by name. */
    juce::StringArray filesInFolder() const
    {
        juce::StringArray names;
        // No flag asks to ignore hidden files, so a leftover temporary whose name starts with a
        // dot is returned too, and so is a stray directory.
        for (const auto& file : presets.folder().findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
            names.add (file.getFileName());
        // The file system gives entries in no fixed order; sorting, with case counted, makes the
        // result comparable with a literal list.
        names.sort (false);
        return names;
    }

    // Keeps the order of the entries, so a comparison with a literal list also checks the order
    // that list() gives.
    static juce::StringArray namesOf (const std::vector<UserPresets::Entry>& entries)
    {
        juce::StringArray names;
        for (const auto& entry : entries)
            names.add (entry.name);
        return names;
    }

    /** A factory program's sound, with one setting moved. */
    static juce::MemoryBlock soundOf (int program, float reverbMix)
    {
        VorneloAudioProcessor processor;
        // The program comes first because it brings its own parameter values; chosen afterwards,
        // it would overwrite the reverb mix.
        processor.setCurrentProgram (program);
        setParameter (processor, "Reverb Mix", reverbMix);
        return processor.soundState();
    }

    // Members are initialised in the order they are declared: root is taken from temporary and
    // presets from root, so these three must keep their order.
    const TemporaryFolder temporary;
    const juce::File root = temporary.get();
    // Not there yet: the first save creates it.
    const UserPresets presets { root.getChildFile ("presets") };
};

// A file that cannot be read gives an empty block and no failure of its own, so a missing file
// shows up only as a mismatch with the bytes the caller expects.
juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data;
}
} // namespace

TEST_F (UserPresetsTest, SavedSoundListsAndLoadsAsItWas)
{
    // The folder has not been created at this point, so a missing folder has to list as empty.
    EXPECT_TRUE (presets.list().empty());

    const auto sound = soundOf (2, 37.0f);
    const auto outcome = presets.save ("Warm Trap", sound, false);
    ASSERT_TRUE (outcome.succeeded()) << outcome.message;

    // One file of the sound's bytes, as `vornelo-render --save-state` writes them.
    const auto file = presets.folder().getChildFile ("Warm Trap.state");
    EXPECT_EQ (bytesOf (file), sound);

    const auto entries = presets.list();
    ASSERT_EQ (entries.size(), 1u);
    EXPECT_EQ (entries[0].name, "Warm Trap");
    EXPECT_EQ (entries[0].file, file);
    EXPECT_TRUE (entries[0].readable);

    const auto loaded = presets.load ("Warm Trap");
    ASSERT_TRUE (loaded.has_value());
    EXPECT_EQ (*loaded, sound);

    // Every parameter as the sound had it.
    VorneloAudioProcessor processor, original;
    // Built from the program and the setting, not from saved bytes, so the comparison below would
    // also notice a value that was lost when the sound was captured.
    original.setCurrentProgram (2);
    setParameter (original, "Reverb Mix", 37.0f);
    processor.loadSound (loaded->getData(), (int) loaded->getSize());

    const auto& parameters = processor.getParameters();
    for (int i = 0; i < parameters.size(); ++i)
        EXPECT_EQ (parameters[i]->getValue(), original.getParameters()[i]->getValue()) << parameters[i]->getName (64);
}

TEST_F (UserPresetsTest, ASaveLeavesNoTemporaryFileAndReplacesOnlyWhenAsked)
{
    const auto first = soundOf (1, 10.0f), second = soundOf (4, 60.0f);
    ASSERT_TRUE (presets.save ("Pad", first, false).succeeded());
    const auto file = presets.folder().getChildFile ("Pad.state");

    // With the last argument false, a taken name must leave the first sound's bytes alone; the
    // same call with true then replaces them.
    const auto refused = presets.save ("Pad", second, false);
    EXPECT_EQ (refused.kind, UserPresets::Outcome::Kind::nameTaken);
    EXPECT_TRUE (refused.message.contains ("Pad")) << refused.message;
    EXPECT_EQ (bytesOf (file), first);

    const auto replaced = presets.save ("Pad", second, true);
    ASSERT_TRUE (replaced.succeeded()) << replaced.message;
    EXPECT_EQ (bytesOf (file), second);

    EXPECT_EQ (filesInFolder(), juce::StringArray ("Pad.state"));
}

TEST_F (UserPresetsTest, OnlyAStateIsSaved)
{
    // The length 11 covers the letters and spaces without the terminating null.
    const auto outcome = presets.save ("Noise", juce::MemoryBlock ("not a state", 11), false);
    EXPECT_FALSE (outcome.succeeded());
    EXPECT_TRUE (outcome.message.isNotEmpty());
    EXPECT_FALSE (presets.folder().getChildFile ("Noise.state").exists());
}

TEST_F (UserPresetsTest, NamesThatCannotBeAFileAreRefusedWithAReason)
{
    struct Case
    {
        const char* why;
        juce::String name;
        const char* message;    // part of the message the user sees
    };

    // The limits are tested from just outside: 101 characters is one more than the longest name
    // accepted in the next test. The last name has only 84 characters but takes 84 * 4 = 336
    // bytes, past the 255 that common Linux file systems allow, and gets the same message as a
    // name with too many characters.
    const Case cases[] = {
        { "empty", "", "name" },
        { "blank", "   ", "name" },
        { "slash", "Pads/Warm", "slash" },
        { "backslash", "Pads\\Warm", "slash" },
        { "this folder", ".", "dot" },
        { "the folder above", "..", "dot" },
        { "hidden", ".secret", "dot" },
        { "tab", "Warm\tPad", "control" },
        { "line break", "Warm\nPad", "control" },
        { "delete character", juce::String::charToString (0x7f), "control" },
        { "C1 control", "Pad" + juce::String::charToString (0x85), "control" },
        { "leading space", " Pad", "space" },
        { "trailing space", "Pad ", "space" },
        { "101 characters", juce::String::repeatedString ("x", 101), "100 characters" },
        // 84 characters of four bytes each: too long a file name for the file system.
        { "too many bytes", juce::String::repeatedString (juce::String::fromUTF8 ("\xf0\x9f\x8e\xb9"), 84), "100 characters" },
    };

    const auto sound = soundOf (0, 20.0f);
    ASSERT_TRUE (presets.save ("Existing", sound, false).succeeded());

    for (const auto& c : cases)
    {
        const auto problem = UserPresets::problemWithName (c.name);
        EXPECT_TRUE (problem.containsIgnoreCase (c.message)) << c.why << ": " << problem;

        // Replacing is allowed here, so the refusal can come only from the name itself and not
        // from a file that already has it.
        const auto saved = presets.save (c.name, sound, true);
        EXPECT_EQ (saved.kind, UserPresets::Outcome::Kind::refused) << c.why;
        EXPECT_EQ (saved.message, problem) << c.why;

        // The source preset exists, so the new name is the only reason for the rename to fail.
        EXPECT_FALSE (presets.rename ("Existing", c.name).succeeded()) << c.why;
    }

    // Nothing was written, moved or left behind.
    EXPECT_EQ (filesInFolder(), juce::StringArray ("Existing.state"));
    // A Pads folder inside the preset folder would already have shown up in filesInFolder(); this
    // looks for one beside it.
    EXPECT_FALSE (root.getChildFile ("Pads").exists());
}

TEST_F (UserPresetsTest, NamesAFileCanHaveAreTaken)
{
    const juce::String names[] = {
        "Warm Pad", "100% wet", "a.b", "ends with a dot.", "-dash", juce::String::fromUTF8 ("Sch\xc3\xb6n \xe2\x98\x83"),
        juce::String::repeatedString ("x", 100),
    };

    const auto sound = soundOf (0, 20.0f);

    for (const auto& name : names)
    {
        EXPECT_EQ (UserPresets::problemWithName (name), "") << name;
        ASSERT_TRUE (presets.save (name, sound, false).succeeded()) << name;
        EXPECT_TRUE (presets.load (name).has_value()) << name;
    }

    // The names all differ, so an equal count means that none was hidden, merged with another or
    // cut at a dot.
    EXPECT_EQ (presets.list().size(), std::size (names));
}

TEST_F (UserPresetsTest, DamagedAndForeignFilesAreListedUnreadableAndNeverLoaded)
{
    const auto state = soundOf (3, 50.0f);

    juce::MemoryBlock garbage (300);
    // The fixed seed gives the same 300 bytes on every run, so a failure can be repeated.
    juce::Random random (1234);
    for (size_t i = 0; i < garbage.getSize(); ++i)
        garbage[i] = (char) random.nextInt (256);

    juce::MemoryBlock foreign;
    {
        // The stream trims the block to the bytes written when it is destroyed, so foreign has its
        // right size only after this scope ends.
        juce::MemoryOutputStream stream (foreign, false);
        juce::ValueTree tree ("SomeOtherProgram");
        tree.setProperty ("volume", 11, nullptr);
        tree.writeToStream (stream);
    }

    struct Damaged
    {
        const char* name;
        juce::MemoryBlock bytes;
    };

    // Foreign is a well-formed tree of another type, and Trailing is a whole state with four bytes
    // after it, so neither a clean parse nor a good beginning is enough to make a file readable.
    const Damaged damaged[] = {
        { "Garbage", garbage },
        { "Empty", {} },
        { "Foreign", foreign },
        { "Truncated", juce::MemoryBlock (state.getData(), state.getSize() / 2) },
        { "Text", juce::MemoryBlock ("<?xml version=\"1.0\"?><Parameters/>", 35) },
        { "Trailing", [&state] { auto longer = state; longer.append ("\0\0\0\0", 4); return longer; }() },
    };

    presets.folder().createDirectory();
    for (const auto& d : damaged)
    {
        const auto file = presets.folder().getChildFile (juce::String (d.name) + ".state");
        // JUCE's replaceWithData() deletes the file when given no bytes, so the empty case has to
        // use create().
        ASSERT_TRUE (d.bytes.isEmpty() ? file.create().wasOk() : file.replaceWithData (d.bytes.getData(), d.bytes.getSize())) << d.name;
    }

    // Not presets at all: other endings, hidden files (a save's temporary among them), folders.
    presets.folder().getChildFile ("Notes.txt").replaceWithText ("hello");
    // This file and the hidden one below hold a good state, so only their names can keep them out
    // of the list.
    presets.folder().getChildFile ("Shouting.STATE").replaceWithData (state.getData(), state.getSize());
    presets.folder().getChildFile (".Pad_temp1234.state").replaceWithData (state.getData(), state.getSize());
    presets.folder().getChildFile ("Folder.state").createDirectory();
    ASSERT_TRUE (presets.save ("Good", state, false).succeeded());

    const auto entries = presets.list();
    EXPECT_EQ (namesOf (entries), juce::StringArray ({ "Empty", "Foreign", "Garbage", "Good", "Text", "Trailing", "Truncated" }));

    for (const auto& entry : entries)
    {
        // list() and load() must agree: an entry marked unreadable is also one that load()
        // refuses.
        EXPECT_EQ (entry.readable, entry.name == "Good") << entry.name;
        EXPECT_EQ (presets.load (entry.name).has_value(), entry.name == "Good") << entry.name;
    }

    // An unreadable file is the user's still: kept unless they ask to replace it.
    const auto before = bytesOf (presets.folder().getChildFile ("Garbage.state"));
    EXPECT_EQ (presets.save ("Garbage", state, false).kind, UserPresets::Outcome::Kind::nameTaken);
    EXPECT_EQ (bytesOf (presets.folder().getChildFile ("Garbage.state")), before);

}

TEST_F (UserPresetsTest, RenameNeverReplacesAndDeleteRemovesTheFile)
{
    const auto a = soundOf (1, 11.0f), b = soundOf (2, 22.0f);
    ASSERT_TRUE (presets.save ("A", a, false).succeeded());
    ASSERT_TRUE (presets.save ("B", b, false).succeeded());

    const auto ontoB = presets.rename ("A", "B");
    EXPECT_EQ (ontoB.kind, UserPresets::Outcome::Kind::nameTaken);
    EXPECT_EQ (*presets.load ("A"), a);
    EXPECT_EQ (*presets.load ("B"), b);

    EXPECT_FALSE (presets.rename ("Missing", "C").succeeded());
    EXPECT_FALSE (presets.rename ("a", "C").succeeded());    // the exact name only

    ASSERT_TRUE (presets.rename ("A", "C").succeeded());
    EXPECT_EQ (namesOf (presets.list()), juce::StringArray ({ "B", "C" }));
    EXPECT_EQ (*presets.load ("C"), a);

    ASSERT_TRUE (presets.remove ("C").succeeded());
    EXPECT_FALSE (presets.remove ("C").succeeded());
    // Joined to the folder as a path, this name would lead to B.state, which exists, so the call
    // fails only if the name itself is refused.
    EXPECT_FALSE (presets.remove ("../presets/B").succeeded());
    EXPECT_EQ (filesInFolder(), juce::StringArray ("B.state"));
}

TEST_F (UserPresetsTest, FindPrefersTheExactNameThenAnyCase)
{
    ASSERT_TRUE (presets.save ("pad", soundOf (1, 11.0f), false).succeeded());
    // Both saves succeed only where the file system tells upper from lower case, since replacing
    // is not allowed.
    ASSERT_TRUE (presets.save ("Pad", soundOf (2, 22.0f), false).succeeded());

    EXPECT_EQ (presets.find ("pad")->name, "pad");
    EXPECT_EQ (presets.find ("Pad")->name, "Pad");
    // Either preset may be the answer here; the test does not settle which.
    EXPECT_TRUE (presets.find ("PAD").has_value());
    EXPECT_FALSE (presets.find ("Pads").has_value());
}

TEST (UserPresetsFolder, FollowsXdgDataHomeWhereItIsAnAbsolutePath)
{
    const juce::File home ("/home/someone");
    const auto fallback = juce::File ("/home/someone/.local/share/vornelo/presets");

    struct Case
    {
        const char* xdgDataHome;
        juce::File folder;
    };

    // An unset, empty or relative value falls back to the home folder. The tilde is not expanded,
    // so "~/data" counts as relative, and a trailing slash makes no difference.
    const Case cases[] = {
        { nullptr, fallback },
        { "", fallback },
        { "relative/data", fallback },
        { "~/data", fallback },
        { "/srv/data", juce::File ("/srv/data/vornelo/presets") },
        { "/srv/data/", juce::File ("/srv/data/vornelo/presets") },
    };

    for (const auto& c : cases)
        EXPECT_EQ (UserPresets::folderFor (c.xdgDataHome, home).getFullPathName(), c.folder.getFullPathName())
            << (c.xdgDataHome != nullptr ? c.xdgDataHome : "(unset)");

    // The process's own environment, set and unset.
    const auto* saved = std::getenv ("XDG_DATA_HOME");
    // The text is copied because the pointer from getenv() may no longer be valid once the
    // variable is changed below.
    const std::optional<std::string> previous = saved != nullptr ? std::optional<std::string> (saved) : std::nullopt;

    ::setenv ("XDG_DATA_HOME", "/srv/data", 1);
    // A new object is made for each check, so each takes its folder from the environment as it is
    // at that moment.
    EXPECT_EQ (UserPresets().folder().getFullPathName(), "/srv/data/vornelo/presets");
    ::unsetenv ("XDG_DATA_HOME");
    EXPECT_EQ (UserPresets().folder(),
               juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share/vornelo/presets"));

    // If the variable was unset to begin with, the unsetenv() above has already put things back.
    if (previous)
        ::setenv ("XDG_DATA_HOME", previous->c_str(), 1);
}

TEST_F (UserPresetsTest, StateFilesDroppedInByHandArePresets)
{
    // The factory bank's files were written by `vornelo-render --save-state`, as a user's would be.
    presets.folder().createDirectory();
    for (const auto& preset : factoryPresets())
        ASSERT_TRUE (presets.folder().getChildFile (preset.name + ".state").replaceWithData (preset.state.getData(), preset.state.getSize()));

    const auto entries = presets.list();
    // Equal counts also need the factory names to differ, since a second file of the same name
    // would have replaced the first.
    ASSERT_EQ (entries.size(), factoryPresets().size());
    for (const auto& entry : entries)
        EXPECT_TRUE (entry.readable) << entry.name;
}
