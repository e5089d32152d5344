#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/** What the editor keeps for the player from one session to the next, whatever the project:
    today the zoom. It lives in a small file, editor.settings, in $XDG_CONFIG_HOME/vornelo (or
    ~/.config/vornelo when XDG_CONFIG_HOME is unset, empty or not an absolute path), a list of
    key and value lines ("zoom = 1.25"). Message thread.
*/
class EditorSettings
{
public:
    /** Settings kept in `folder`; the tests give a temporary one. */
    explicit EditorSettings (juce::File folder = defaultFolder());

    /** $XDG_CONFIG_HOME/vornelo, or ~/.config/vornelo; looked up at each call. */
    static juce::File defaultFolder();

    juce::File getFile() const { return file; }

    /** The zoom last chosen: one of EditorZoom::steps, 1 where the file is missing, unreadable or
        holds anything else.
    */
    float loadZoom() const;

    /** Keeps `zoom` with the file's other lines; the file is replaced at once, never left half
        written. False if it could not be written.
    */
    bool saveZoom (float zoom) const;

private:
    /** The file's lines as keys and values; empty if it cannot be read. */
    juce::StringPairArray read() const;
    bool write (const juce::StringPairArray& values) const;

    juce::File file;
};
