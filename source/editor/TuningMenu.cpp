/*
 * Offers the tuning commands as a popup menu and turns the outcome of each into one line of text.
 * A menu pick opens an asynchronous file dialog, whose callback hands the file to the processor
 * through the matching load method. Loads and resets both end in finish, where an empty error
 * string means success.
 */
#include "editor/TuningMenu.h"

TuningMenu::TuningMenu (VorneloAudioProcessor& p)
    : processor (p), lastFolder (juce::File::getSpecialLocation (juce::File::userHomeDirectory))
{
}

TuningMenu::~TuningMenu() = default;

// The header and the enabled state are read here, so a menu kept across a tuning change would be
// stale. The item callbacks capture this object, which must outlive the menu.
juce::PopupMenu TuningMenu::build()
{
    juce::PopupMenu menu;
    menu.addSectionHeader (describe());
    menu.addItem ("Load scale (.scl)...", [this] { choose (Kind::scale); });
    menu.addItem ("Load keyboard mapping (.kbm)...", [this] { choose (Kind::mapping); });
    menu.addItem ("Reset to standard tuning", ! processor.getTuning().isStandard(), false, [this] { reset(); });
    return menu;
}

void TuningMenu::choose (Kind kind)
{
    const auto scale = kind == Kind::scale;
    chooser = std::make_unique<juce::FileChooser> (scale ? "Load a Scala scale" : "Load a Scala keyboard mapping",
                                                   lastFolder, scale ? "*.scl" : "*.kbm");

    // The chooser belongs to this menu, which the editor owns: closing the editor closes it, and
    // its callback never runs after.
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [this, scale] (const juce::FileChooser& chosen)
    {
        const auto file = chosen.getResult();
        // A cancelled dialog gives an empty File: nothing is loaded or reported.
        if (file == juce::File())
            return;

        lastFolder = file.getParentDirectory();

        if (scale)
            loadScale (file);
        else
            loadMapping (file);
    });
}

juce::String TuningMenu::loadScale (const juce::File& file)
{
    return finish (processor.loadScaleFile (file));
}

juce::String TuningMenu::loadMapping (const juce::File& file)
{
    return finish (processor.loadMappingFile (file));
}

juce::String TuningMenu::reset()
{
    processor.resetTuning();
    return finish ({});
}

juce::String TuningMenu::describe() const
{
    return processor.getTuning().summary();
}

juce::String TuningMenu::finish (const juce::String& error)
{
    // describe runs after the processor has acted, so on success it names the new tuning.
    const auto line = error.isEmpty() ? describe() : "Not loaded, the tuning stays: " + error;

    if (report != nullptr)
        report (line, error.isNotEmpty());

    return line;
}
