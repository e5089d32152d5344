/*
 * Runs a row of three buttons that step through the host's programs and open a list of programs
 * and user presets, with asynchronous dialogs for saving, renaming and deleting. showList builds
 * the list, and choose turns the picked identifier into a program change, a load or a dialog,
 * whose callback then calls the matching public method. userPresetName decides what is shown:
 * empty means the processor's current program, otherwise that user preset. Saving or loading a
 * user preset also records the processor's load count, so that the timer can notice later loads
 * and drop the name.
 */
#include "editor/PresetSelector.h"

namespace
{
// The list's item identifiers: factory program i is i + 1, user preset i is firstUserItem + i.
enum ListItem
{
    // The commands take 100000 to 100003 and the user presets start at 200000, so the ranges stay
    // apart while the bank has fewer than 100000 programs. No item may be 0, which the menu
    // returns when it is dismissed.
    saveItem = 100000,
    renameItem,
    deleteItem,
    showFolderItem,
    firstUserItem = 200000
};

juce::String quoted (const juce::String& name)
{
    // The escapes are UTF-8 bytes, so they go through fromUTF8; juce::String's constructor from a
    // plain char pointer expects ASCII.
    return juce::String::fromUTF8 ("\xe2\x80\x9c") + name + juce::String::fromUTF8 ("\xe2\x80\x9d");
}
} // namespace

PresetSelector::PresetSelector (VorneloAudioProcessor& p)
    : processor (p)
{
    previous.onClick = [this] { step (-1); };
    next.onClick = [this] { step (1); };
    name.onClick = [this] { showList(); };

    for (auto* button : { &previous, &name, &next })
    {
        button->setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
        // LookAndFeel_V4 draws a text button's outline in the combo box's outline colour, so
        // clearing the button colour alone would leave a frame.
        button->setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
        addAndMakeVisible (button);
    }

    // Sets the name at once; otherwise the button would stay blank until the first timer tick.
    refresh();
    startTimerHz (10);
}

PresetSelector::~PresetSelector()
{
    stopTimer();

    // The dialog outlives the editor only until the manager of modal windows deletes it; its
    // callback then finds this selector gone and does nothing.
    if (dialog != nullptr)
        dialog->exitModalState (0);
}

void PresetSelector::resized()
{
    auto area = getLocalBounds();
    // The arrows are square unless the row is narrow, so the name keeps about two thirds of the
    // width or more: 240 x 30 gives arrows of 30 and a name of 180, 120 x 30 gives 20 and 80.
    const auto arrow = juce::jmin (getHeight(), getWidth() / 6);
    previous.setBounds (area.removeFromLeft (arrow));
    next.setBounds (area.removeFromRight (arrow));
    name.setBounds (area);
}

void PresetSelector::step (int steps)
{
    const auto count = processor.getNumPrograms();
    // The remainder takes the sign of the dividend in C++, hence the second round: with 8
    // programs, -1 from program 0 gives -1, then 7, and +1 from program 7 gives 0. The bank must
    // hold at least one program, since count is the divisor.
    const auto program = ((processor.getCurrentProgram() + steps) % count + count) % count;
    userPresetName.clear();
    processor.setCurrentProgram (program);
    refresh();
}

UserPresets::Outcome PresetSelector::saveAs (const juce::String& presetName, bool overwrite)
{
    const auto state = processor.soundState();
    const auto outcome = userPresets.save (presetName, state, overwrite);

    if (outcome.succeeded())
    {
        userPresetName = presetName;
        // Loads counted up to now belong to the saved sound; without this the timer could take
        // them for newer ones and drop the name. A failed save leaves name and count as they were.
        loadsWhenShown = processor.soundLoads();
        refresh();
    }

    return outcome;
}

bool PresetSelector::loadUserPreset (const juce::String& presetName)
{
    const auto entry = userPresets.find (presetName);
    const auto state = entry ? userPresets.load (entry->name) : std::nullopt;

    // Returns before the processor is touched, so both the sound and the name shown survive a
    // missing or unreadable preset.
    if (! state)
        return false;

    processor.loadSound (state->getData(), (int) state->getSize());
    // Takes the entry's own name, because createList ticks the item whose entry name equals this
    // one.
    userPresetName = entry->name;
    // Read after loadSound: an earlier reading would let this very load, once counted, clear the
    // name at the next tick.
    loadsWhenShown = processor.soundLoads();
    refresh();
    return true;
}

UserPresets::Outcome PresetSelector::renameUserPreset (const juce::String& from, const juce::String& to)
{
    const auto outcome = userPresets.rename (from, to);

    // Only the name changes, not the sound, so loadsWhenShown stays valid.
    if (outcome.succeeded() && userPresetName == from)
    {
        userPresetName = to;
        refresh();
    }

    return outcome;
}

UserPresets::Outcome PresetSelector::deleteUserPreset (const juce::String& presetName)
{
    const auto outcome = userPresets.remove (presetName);

    // The sound stays as it is; it is no longer a preset's.
    if (outcome.succeeded() && userPresetName == presetName)
    {
        // With no name, refresh shows the current program again, although its sound has not been
        // reloaded.
        userPresetName.clear();
        refresh();
    }

    return outcome;
}

void PresetSelector::timerCallback()
{
    // Tests for a difference, so several loads between two ticks are noticed as one.
    if (userPresetName.isNotEmpty() && processor.soundLoads() != loadsWhenShown)
    {
        userPresetName.clear();
        refresh();
    }

    if (processor.getCurrentProgram() != shownProgram)
        refresh();
}

juce::PopupMenu PresetSelector::createList()
{
    const auto shownUser = userPresetName.isNotEmpty();
    // Item identifiers are indices into this copy, so choose finds the preset the user saw even if
    // the folder changes while the menu is open. Building the list again renumbers them.
    listedUserPresets = userPresets.list();

    juce::PopupMenu menu;
    for (int i = 0; i < processor.getNumPrograms(); ++i)
        menu.addItem (i + 1, processor.getProgramName (i), true, ! shownUser && i == processor.getCurrentProgram());

    menu.addSeparator();
    menu.addSectionHeader ("User presets");

    // A disabled placeholder, numbered 199999 to stay just outside the user presets' range.
    if (listedUserPresets.empty())
        menu.addItem (firstUserItem - 1, "(none yet)", false);

    for (size_t i = 0; i < listedUserPresets.size(); ++i)
    {
        const auto& entry = listedUserPresets[i];
        // The third preset listed gets 200002. The unreadable mark goes into the text only; the
        // tick compares the bare name.
        menu.addItem (firstUserItem + (int) i, entry.readable ? entry.name : entry.name + "  (unreadable)", entry.readable,
                      shownUser && entry.name == userPresetName);
    }

    menu.addSeparator();
    menu.addItem (saveItem, "Save preset...");
    menu.addItem (renameItem, shownUser ? "Rename " + quoted (userPresetName) + "..." : juce::String ("Rename preset..."), shownUser);
    menu.addItem (deleteItem, shownUser ? "Delete " + quoted (userPresetName) + "..." : juce::String ("Delete preset..."), shownUser);
    menu.addItem (showFolderItem, "Show preset folder", userPresets.folder().isDirectory());
    return menu;
}

// An identifier beyond the last listed preset, such as 200005 with three of them, falls through to
// the test against the bank's size and does nothing there.
void PresetSelector::choose (int itemId)
{
    if (itemId <= 0)
        return;

    if (itemId == saveItem)
        askToSave();
    else if (itemId == renameItem)
        askToRename();
    else if (itemId == deleteItem)
        askToDelete();
    else if (itemId == showFolderItem)
        userPresets.folder().revealToUser();
    else if (itemId >= firstUserItem && itemId - firstUserItem < (int) listedUserPresets.size())
    {
        const auto entry = listedUserPresets[(size_t) (itemId - firstUserItem)];
        if (! loadUserPreset (entry.name))
            showProblem ("Cannot load the preset", entry.file.getFullPathName() + " is not a preset Vornelo can read.");
    }
    else if (itemId <= processor.getNumPrograms())
    {
        userPresetName.clear();
        processor.setCurrentProgram (itemId - 1);
        refresh();
    }
}

void PresetSelector::showList()
{
    // The menu returns at once and answers later, when the editor may already be closed, hence the
    // SafePointer.
    createList().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&name),
                                [safe = juce::Component::SafePointer<PresetSelector> (this)] (int chosen)
                                {
                                    if (safe != nullptr)
                                        safe->choose (chosen);
                                });
}

void PresetSelector::openDialog (juce::AlertWindow* window, std::function<void (int, juce::AlertWindow&)> onClose)
{
    // Result 0 is what Cancel gives, so the dialog being replaced ends without acting.
    if (dialog != nullptr)
        dialog->exitModalState (0);

    dialog = window;

    // Asynchronous: a plug-in must not run a modal loop inside its host. The window deletes
    // itself once closed, after the callback has run.
    window->enterModalState (true, juce::ModalCallbackFunction::create ([safe = juce::Component::SafePointer<PresetSelector> (this), window, onClose] (int result)
                                                                        {
                                                                            // The callers' onClose lambdas capture a plain this,
                                                                            // so they must not run once the selector is gone.
                                                                            if (safe == nullptr)
                                                                                return;

                                                                            // A replaced dialog can report its closing after its
                                                                            // successor was stored, so only the current window
                                                                            // clears the pointer. This comes before onClose,
                                                                            // which may open the next dialog.
                                                                            if (safe->dialog == window)
                                                                                safe->dialog = nullptr;

                                                                            onClose (result, *window);
                                                                        }),
                             true);
}

void PresetSelector::askToSave()
{
    auto* window = new juce::AlertWindow ("Save preset", "Save the sound as a preset of your own, in " + userPresets.folder().getFullPathName() + ".",
                                          juce::MessageBoxIconType::NoIcon, this);
    // Starts with the shown user preset's name, or empty for a factory program. Saving under the
    // unchanged name therefore leads to the replace question.
    window->addTextEditor ("name", userPresetName, "Name:");
    window->addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    openDialog (window, [this] (int result, juce::AlertWindow& closed)
                {
                    if (result != 1)
                        return;

                    const auto chosen = closed.getTextEditorContents ("name").trim();
                    // The first attempt never overwrites; only a taken name leads on to
                    // askToReplace, which saves again with overwrite set.
                    const auto outcome = saveAs (chosen, false);

                    if (outcome.kind == UserPresets::Outcome::Kind::nameTaken)
                        askToReplace (chosen);
                    else if (! outcome.succeeded())
                        showProblem ("Cannot save the preset", outcome.message);
                });
}

void PresetSelector::askToReplace (const juce::String& presetName)
{
    auto* window = new juce::AlertWindow ("Replace preset?", "A preset named " + quoted (presetName) + " exists already. Replace it with this sound?",
                                          juce::MessageBoxIconType::QuestionIcon, this);
    window->addButton ("Replace", 1);
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // The name is captured by value, since the caller's string is gone by the time the dialog
    // closes.
    openDialog (window, [this, presetName] (int result, juce::AlertWindow&)
                {
                    if (result != 1)
                        return;

                    if (const auto outcome = saveAs (presetName, true); ! outcome.succeeded())
                        showProblem ("Cannot save the preset", outcome.message);
                });
}

void PresetSelector::askToRename()
{
    if (userPresetName.isEmpty())
        return;

    // A copy, because the timer or a step may change userPresetName while the dialog is open; the
    // preset named in the question is still the one renamed.
    const auto from = userPresetName;
    auto* window = new juce::AlertWindow ("Rename preset", "A new name for " + quoted (from) + ":", juce::MessageBoxIconType::NoIcon, this);
    window->addTextEditor ("name", from, "Name:");
    window->addButton ("Rename", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    openDialog (window, [this, from] (int result, juce::AlertWindow& closed)
                {
                    if (result != 1)
                        return;

                    // Renaming never replaces another preset: the user deletes that one first.
                    if (const auto outcome = renameUserPreset (from, closed.getTextEditorContents ("name").trim()); ! outcome.succeeded())
                        showProblem ("Cannot rename the preset", outcome.message);
                });
}

void PresetSelector::askToDelete()
{
    // The list disables this item when no user preset is shown, but the method is public and can
    // be called directly.
    if (userPresetName.isEmpty())
        return;

    const auto presetName = userPresetName;
    auto* window = new juce::AlertWindow ("Delete preset?", "Delete the preset " + quoted (presetName) + "? The sound stays as it is until you choose another.",
                                          juce::MessageBoxIconType::QuestionIcon, this);
    window->addButton ("Delete", 1);
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    openDialog (window, [this, presetName] (int result, juce::AlertWindow&)
                {
                    if (result != 1)
                        return;

                    if (const auto outcome = deleteUserPreset (presetName); ! outcome.succeeded())
                        showProblem ("Cannot delete the preset", outcome.message);
                });
}

void PresetSelector::showProblem (const juce::String& title, const juce::String& message)
{
    auto* window = new juce::AlertWindow (title, message, juce::MessageBoxIconType::WarningIcon, this);
    window->addButton ("OK", 0, juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::escapeKey));
    // There is nothing to act on, but openDialog still needs a callback to call.
    openDialog (window, [] (int, juce::AlertWindow&) {});
}

void PresetSelector::refresh()
{
    // Recorded even while a user preset is shown, or the timer would refresh at every tick after a
    // program change.
    shownProgram = processor.getCurrentProgram();
    // Programs count from 0 but are shown from 1: program 4 reads as 5, two spaces and its name.
    name.setButtonText (userPresetName.isNotEmpty() ? userPresetName
                                                    : juce::String (shownProgram + 1) + "  " + processor.getProgramName (shownProgram));
}
