/*
 * Keeps settings as text lines, with read and write turning the whole file into string pairs and
 * back. loadZoom and saveZoom work on top of these, and nothing is cached, so each call goes to
 * the disk. Saving reads the file first so that other keys survive, but lines without an equals
 * sign are not carried over.
 */
#include "editor/EditorSettings.h"

#include "editor/EditorZoom.h"

namespace
{
const char* const fileName = "editor.settings";
const char* const zoomKey = "zoom";

/** Anything longer is not a settings file of ours. */
constexpr juce::int64 largestFile = 64 * 1024;
} // namespace

EditorSettings::EditorSettings (juce::File folder)
    : file (folder.getChildFile (fileName))
{
}

juce::File EditorSettings::defaultFolder()
{
    const auto configHome = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});

    // juce::File expects an absolute path, so a relative one is turned away before a File is made
    // from it.
    const auto base = configHome.isNotEmpty() && juce::File::isAbsolutePath (configHome)
                        ? juce::File (configHome)
                        : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config");

    return base.getChildFile ("vornelo");
}

float EditorSettings::loadZoom() const
{
    const auto text = read()[zoomKey];

    // A missing key gives empty text, which containsOnly accepts, hence the second test. Signs and
    // exponents are refused, so "-1" and "1e0" both give the default.
    if (! text.containsOnly ("0123456789.") || text.isEmpty())
        return EditorZoom::defaultZoom;

    const auto step = EditorZoom::stepIndexOf (text.getFloatValue());
    // Returns the step itself and not the number parsed: 1.2501 in the file becomes 1.25.
    return step >= 0 ? EditorZoom::steps[(size_t) step] : EditorZoom::defaultZoom;
}

bool EditorSettings::saveZoom (float zoom) const
{
    auto values = read();
    values.set (zoomKey, juce::String (zoom, 2));
    return write (values);
}

juce::StringPairArray EditorSettings::read() const
{
    juce::StringPairArray values;

    if (! file.existsAsFile() || file.getSize() > largestFile)
        return values;

    juce::StringArray lines;
    lines.addLines (file.loadFileAsString());

    for (const auto& line : lines)
    {
        if (! line.contains ("="))
            continue;

        // Only the first equals sign divides the line, so "a = b = c" has the key "a" and the
        // value "b = c".
        const auto key = line.upToFirstOccurrenceOf ("=", false, false).trim();

        // A repeated key keeps its last value, and keys match whatever their case, as
        // StringPairArray does by default.
        if (key.isNotEmpty())
            values.set (key, line.fromFirstOccurrenceOf ("=", false, false).trim());
    }

    return values;
}

bool EditorSettings::write (const juce::StringPairArray& values) const
{
    // Creates missing parent folders too, and succeeds if the folder is already there.
    if (! file.getParentDirectory().createDirectory())
        return false;

    juce::String text;
    for (const auto& key : values.getAllKeys())
        text << key << " = " << values[key] << "\n";

    // Written beside the file and renamed over it: a reader sees the old file or the new one.
    juce::TemporaryFile temporary (file);

    // On failure the target is still untouched, and the temporary file is deleted as the object
    // goes out of scope.
    if (! temporary.getFile().replaceWithText (text, false, false, "\n"))
        return false;

    return temporary.overwriteTargetFileWithTemporary();
}
