#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

/** The user's own presets: one saved sound per file, NAME.state, in one folder, each holding
    exactly the bytes the processor's soundState gives (the format `vornelo-render --save-state`
    writes), so that a file dropped there by hand is a preset too.

    The folder is $XDG_DATA_HOME/vornelo/presets, or ~/.local/share/vornelo/presets where that
    variable is unset, empty or not an absolute path; it is created by the first save. Only files
    ending in ".state" whose name (without it) could be a preset's are listed: hidden files, and
    with them the temporary file of a save in progress, are not. A file the processor's state
    reader would refuse (damaged, truncated, or some other program's) is listed as unreadable and
    cannot be loaded; nothing here ever replaces an existing file unless asked to.

    Message thread (or a command-line tool's only thread); nothing here is for the audio thread.
*/
class UserPresets
{
public:
    /** The presets in the user's folder, as the environment names it now. */
    UserPresets();

    /** The presets in `folder` (tests use a temporary one). */
    explicit UserPresets (const juce::File& folder);

    /** The user's preset folder for this value of XDG_DATA_HOME (null where it is unset) and this
        home folder.
    */
    static juce::File folderFor (const char* xdgDataHome, const juce::File& home);

    /** The user's preset folder for the process's environment. */
    static juce::File defaultFolder();

    const juce::File& folder() const noexcept { return presetFolder; }

    struct Entry
    {
        juce::String name;
        juce::File file;
        bool readable = false;
    };

    /** Every preset in the folder, sorted by name (case aside, numbers in order). */
    std::vector<Entry> list() const;

    /** The preset named `name`: the file of exactly that name, or else the first whose name
        matches it case aside. Nothing if there is none.
    */
    std::optional<Entry> find (const juce::String& name) const;

    /** The saved sound of preset `name` (found as `find` does), or nothing where there is no such
        preset or its file is unreadable.
    */
    std::optional<juce::MemoryBlock> load (const juce::String& name) const;

    /** What a change to the folder came to. */
    struct Outcome
    {
        enum class Kind
        {
            done,
            nameTaken,    // a preset of the new name exists: asking the user comes next
            refused
        };

        Kind kind = Kind::refused;
        juce::String message;    // for the user, where it was not done

        bool succeeded() const noexcept { return kind == Kind::done; }
    };

    /** Writes `state` (which must be a saved state the processor reads) as preset `name`. An
        existing preset of that name is replaced only with `overwrite`; the new file is complete
        before it takes the name (written next to it, then renamed), so a failed save leaves the
        old file as it was.
    */
    Outcome save (const juce::String& name, const juce::MemoryBlock& state, bool overwrite) const;

    /** Gives preset `from` the name `to`; refused where a preset of that name exists. */
    Outcome rename (const juce::String& from, const juce::String& to) const;

    /** Deletes preset `from` (readable or not). */
    Outcome remove (const juce::String& name) const;

    /** Why `name` cannot name a preset, or an empty string where it can. */
    static juce::String problemWithName (const juce::String& name);

    /** True where the processor's state reader accepts `data` as a saved state, and `data` holds
        that state whole: nothing cut off, nothing after it.
    */
    static bool isReadable (const void* data, size_t size);

    static constexpr int longestName = 100;    // characters
    static constexpr const char* fileExtension = ".state";

private:
    juce::File fileFor (const juce::String& name) const;

    juce::File presetFolder;
};
