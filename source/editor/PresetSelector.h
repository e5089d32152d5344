#pragma once

#include "plugin/PluginProcessor.h"
#include "plugin/UserPresets.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** The presets in the wave display's top bar: previous and next, which step through the factory
    bank (the host's programs), and the name of the sound, which opens the whole list when
    clicked: the factory bank, then the user's presets, then saving the sound as a user preset
    and renaming or deleting the user preset shown. It follows program changes the host makes.

    The dialogs are asynchronous; each ends in one of the public calls below, which tests call
    directly.
*/
class PresetSelector : public juce::Component,
                       private juce::Timer
{
public:
    explicit PresetSelector (VorneloAudioProcessor& processor);
    ~PresetSelector() override;

    void resized() override;

    /** Moves `steps` programs on (back if negative), round the end of the bank. From a user
        preset it steps from the program the host last chose.
    */
    void step (int steps);

    /** Saves the sound as user preset `name`; an existing one is replaced only with `overwrite`
        (the outcome says nameTaken otherwise). The saved preset is then the one shown.
    */
    UserPresets::Outcome saveAs (const juce::String& name, bool overwrite);

    /** Loads user preset `name`; false (and nothing changes) where it cannot be read. */
    bool loadUserPreset (const juce::String& name);

    UserPresets::Outcome renameUserPreset (const juce::String& from, const juce::String& to);
    UserPresets::Outcome deleteUserPreset (const juce::String& name);

    /** The user preset the sound was loaded from or saved as; empty while a factory program is
        shown (or once the host loads a program or state).
    */
    const juce::String& shownUserPreset() const noexcept { return userPresetName; }

    /** The list the name opens: the factory programs, the user presets (unreadable ones shown
        but disabled), then saving, renaming, deleting and the preset folder. Each item's result
        goes to choose.
    */
    juce::PopupMenu createList();

    /** Does what the list's item `itemId` says (0: nothing). */
    void choose (int itemId);

    /** The dialogs: asking for a name to save the sound as (then whether to replace a preset of
        that name), for a new name of the shown user preset, and whether to delete it.
    */
    void askToSave();
    void askToRename();
    void askToDelete();

    /** The dialog open now, if any. */
    juce::AlertWindow* openDialogWindow() const noexcept { return dialog.getComponent(); }

    juce::TextButton previous { "<" }, next { ">" }, name;

    /** Where the user's presets live: the user's folder; tests point it elsewhere. */
    UserPresets userPresets;

private:
    void timerCallback() override;
    void showList();
    void refresh();
    void showProblem (const juce::String& title, const juce::String& message);

    /** Asks whether to replace user preset `name`, and saves over it if so. */
    void askToReplace (const juce::String& name);

    /** Shows `window` (which owns itself from here on) as the one open dialog; `onClose` runs
        with the button's result once it closes, unless this selector is gone by then.
    */
    void openDialog (juce::AlertWindow* window, std::function<void (int result, juce::AlertWindow&)> onClose);

    VorneloAudioProcessor& processor;
    int shownProgram = -1;

    // The user preset shown, and the processor's count of loads when it was loaded or saved: a
    // later load (the host's program or session) shows the factory program again.
    juce::String userPresetName;
    std::vector<UserPresets::Entry> listedUserPresets;    // as the list last showed them
    int loadsWhenShown = -1;

    juce::Component::SafePointer<juce::AlertWindow> dialog;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetSelector)
};
