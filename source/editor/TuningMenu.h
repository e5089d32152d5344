#pragma once

#include "plugin/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** The editor menu's Tuning submenu: the tuning in use, then loading a Scala scale (.scl) or
    keyboard mapping (.kbm), and back to the standard tuning. A chosen file is loaded at once;
    the line that says what happened (the new tuning, or why the file was refused and the
    tuning kept) goes to `report`. Message thread.
*/
class TuningMenu
{
public:
    explicit TuningMenu (VorneloAudioProcessor& processor);
    ~TuningMenu();

    juce::PopupMenu build();

    /** Loads `file` as a scale or as a keyboard mapping, reports and returns the line. */
    juce::String loadScale (const juce::File& file);
    juce::String loadMapping (const juce::File& file);

    /** Back to twelve equal steps at A = 440 Hz; reports and returns the line. */
    juce::String reset();

    /** The tuning in use, as one line. */
    juce::String describe() const;

    /** Receives each line a load or a reset gives, and whether it tells of a refused file. */
    std::function<void (const juce::String& line, bool refused)> report;

private:
    enum class Kind { scale, mapping };

    void choose (Kind kind);
    juce::String finish (const juce::String& error);

    VorneloAudioProcessor& processor;
    std::unique_ptr<juce::FileChooser> chooser;
    juce::File lastFolder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TuningMenu)
};
