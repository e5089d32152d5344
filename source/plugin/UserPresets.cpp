#include "plugin/UserPresets.h"

#include "plugin/PluginProcessor.h"
#include "plugin/StateReader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace
{
UserPresets::Outcome refused (const juce::String& message)
{
    return { UserPresets::Outcome::Kind::refused, message };
}

UserPresets::Outcome nameTaken (const juce::String& name)
{
    return { UserPresets::Outcome::Kind::nameTaken, "A preset named \"" + name + "\" exists already." };
}

bool isControlCharacter (juce::juce_wchar c)
{
    return c < 0x20 || (c >= 0x7f && c < 0xa0);
}

// File names hold at most 255 bytes on the file systems we meet; a name of 100 characters may
// take up to 400 in UTF-8.
constexpr size_t longestFileName = 255;
} // namespace

UserPresets::UserPresets()
    : UserPresets (defaultFolder())
{
}

UserPresets::UserPresets (const juce::File& folder)
    : presetFolder (folder)
{
}

juce::File UserPresets::folderFor (const char* xdgDataHome, const juce::File& home)
{
    // As the XDG base directory rules say: a value that is empty or not an absolute path is
    // ignored, and the default is ~/.local/share.
    const auto value = juce::String::fromUTF8 (xdgDataHome != nullptr ? xdgDataHome : "");
    const auto dataHome = value.startsWithChar ('/') ? juce::File (value) : home.getChildFile (".local/share");
    return dataHome.getChildFile ("vornelo").getChildFile ("presets");
}

juce::File UserPresets::defaultFolder()
{
    return folderFor (std::getenv ("XDG_DATA_HOME"), juce::File::getSpecialLocation (juce::File::userHomeDirectory));
}

juce::String UserPresets::problemWithName (const juce::String& name)
{
    if (name.trim().isEmpty())
        return "Give the preset a name.";

    if (name.length() > longestName || name.getNumBytesAsUTF8() + std::strlen (fileExtension) > longestFileName)
        return "A preset name is at most " + juce::String (longestName) + " characters long.";

    if (name.startsWithChar ('.'))
        return "A preset name cannot start with a dot.";

    if (name.containsAnyOf ("/\\"))
        return "A preset name cannot contain a slash (/ or \\).";

    for (auto c = name.getCharPointer(); ! c.isEmpty(); ++c)
        if (isControlCharacter (*c))
            return "A preset name cannot contain control characters (a tab or a line break, say).";

    if (name != name.trim())
        return "A preset name cannot start or end with a space.";

    return {};
}

bool UserPresets::isReadable (const void* data, size_t size)
{
    // The reader the processor itself restores states with refuses any bytes it could not read
    // safely. It reads a state cut short as far as it goes (as the framework's reader does, with
    // zeros past the end), which is right for a host's damaged session but not for a file: a
    // preset's bytes must also be the whole tree, exactly as writing it again gives them.
    if (data == nullptr || size == 0)
        return false;

    const auto tree = StateReader::read (data, size);

    if (! tree.hasType (VorneloAudioProcessor::stateType))
        return false;

    juce::MemoryOutputStream written;
    tree.writeToStream (written);
    return written.getDataSize() == size && std::memcmp (written.getData(), data, size) == 0;
}

juce::File UserPresets::fileFor (const juce::String& name) const
{
    return presetFolder.getChildFile (name + fileExtension);
}

std::vector<UserPresets::Entry> UserPresets::list() const
{
    std::vector<Entry> entries;

    for (const auto& file : presetFolder.findChildFiles (juce::File::findFiles, false, juce::String ("*") + fileExtension,
                                                         juce::File::FollowSymlinks::no))
    {
        // The wildcard matches case aside; only the exact ending counts.
        const auto fileName = file.getFileName();
        if (! fileName.endsWith (fileExtension))
            continue;

        const auto name = fileName.dropLastCharacters ((int) std::strlen (fileExtension));
        if (problemWithName (name).isNotEmpty())
            continue;

        juce::MemoryBlock data;
        const auto readable = file.loadFileAsData (data) && isReadable (data.getData(), data.getSize());
        entries.push_back ({ name, file, readable });
    }

    std::sort (entries.begin(), entries.end(), [] (const Entry& a, const Entry& b)
               {
                   const auto order = a.name.compareNatural (b.name, false);
                   return order != 0 ? order < 0 : a.name < b.name;
               });
    return entries;
}

std::optional<UserPresets::Entry> UserPresets::find (const juce::String& name) const
{
    const auto entries = list();

    for (const auto& entry : entries)
        if (entry.name == name)
            return entry;

    for (const auto& entry : entries)
        if (entry.name.equalsIgnoreCase (name))
            return entry;

    return std::nullopt;
}

std::optional<juce::MemoryBlock> UserPresets::load (const juce::String& name) const
{
    const auto entry = find (name);
    juce::MemoryBlock data;

    // Read again rather than trusting the listing: the file may have changed since.
    if (! entry || ! entry->file.loadFileAsData (data) || ! isReadable (data.getData(), data.getSize()))
        return std::nullopt;

    return data;
}

UserPresets::Outcome UserPresets::save (const juce::String& name, const juce::MemoryBlock& state, bool overwrite) const
{
    if (const auto problem = problemWithName (name); problem.isNotEmpty())
        return refused (problem);

    if (! isReadable (state.getData(), state.getSize()))
        return refused ("The sound to save is not a state Vornelo can read.");

    const auto target = fileFor (name);

    if (target.isDirectory())
        return refused (target.getFullPathName() + " is a folder.");

    if (target.exists() && ! overwrite)
        return nameTaken (name);

    if (! presetFolder.createDirectory())
        return refused ("Cannot create the preset folder " + presetFolder.getFullPathName() + ".");

    // Written in full next to the target (a hidden name, which the list skips), then renamed over
    // it: the old file stays whole until the new one is.
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream stream (temporary.getFile());

        if (! stream.openedOk() || ! stream.write (state.getData(), state.getSize()) || (stream.flush(), stream.getStatus().failed()))
            return refused ("Cannot write " + temporary.getFile().getFullPathName() + ".");
    }

    if (! temporary.overwriteTargetFileWithTemporary())
        return refused ("Cannot replace " + target.getFullPathName() + ".");

    return { Outcome::Kind::done, {} };
}

UserPresets::Outcome UserPresets::rename (const juce::String& from, const juce::String& to) const
{
    if (const auto problem = problemWithName (to); problem.isNotEmpty())
        return refused (problem);

    // The exact name, as the list shows it: nothing is renamed by a near match.
    const auto source = fileFor (from);
    if (problemWithName (from).isNotEmpty() || ! source.existsAsFile())
        return refused ("There is no preset named \"" + from + "\".");

    if (to == from)
        return { Outcome::Kind::done, {} };

    const auto target = fileFor (to);
    if (target.exists())
        return nameTaken (to);

    if (! source.moveFileTo (target))
        return refused ("Cannot rename " + source.getFullPathName() + ".");

    return { Outcome::Kind::done, {} };
}

UserPresets::Outcome UserPresets::remove (const juce::String& name) const
{
    const auto file = fileFor (name);
    if (problemWithName (name).isNotEmpty() || ! file.existsAsFile())
        return refused ("There is no preset named \"" + name + "\".");

    if (! file.deleteFile())
        return refused ("Cannot delete " + file.getFullPathName() + ".");

    return { Outcome::Kind::done, {} };
}
