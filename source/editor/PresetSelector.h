#pragma once

#include "plugin/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The factory bank in the wave display's top bar: previous and next, and the current program's
    name, which opens the whole list when clicked. It follows program changes the host makes.
*/
class PresetSelector : public juce::Component,
                       private juce::Timer
{
public:
    explicit PresetSelector (VorneloAudioProcessor& processor);
    ~PresetSelector() override;

    void resized() override;

    /** Moves `steps` programs on (back if negative), round the end of the bank. */
    void step (int steps);

    juce::TextButton previous { "<" }, next { ">" }, name;

private:
    void timerCallback() override;
    void showList();
    void refresh();

    VorneloAudioProcessor& processor;
    int shownProgram = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetSelector)
};
