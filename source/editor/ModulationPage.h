#pragma once

#include "editor/ModulationSlotRow.h"
#include "plugin/PluginProcessor.h"
#include "editor/Widgets.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <string_view>
#include <vector>

/** The editor's modulation page: the rows of ParameterTable's modulation section, each widget
    bound to its parameter. The six slots lie under the wave display, the LFO's and MPE's settings
    in the column beside it; under the slots a note tells which slots do nothing and why.

    The page spans the window above the help line and leaves the display's place empty: it takes
    no clicks but on its widgets.
*/
class ModulationPage : public juce::Component
{
public:
    explicit ModulationPage (VorneloAudioProcessor& processor);
    ~ModulationPage() override;

    /** Places the heading and the slots in `slotsArea` with the note below them, and the LFO's
        and MPE's headings and rows in `settingsArea` (this page's coordinates): rows `rowHeight`
        high, widgets `margin` inside them.
    */
    void layOut (juce::Rectangle<int> slotsArea, juce::Rectangle<int> settingsArea, int rowHeight, int margin);

    /** The slots' widgets take `slots`, the LFO's and MPE's `settings`; nullptr for none. */
    void setLooks (juce::LookAndFeel* slots, juce::LookAndFeel* settings);

    /** The widget of the row `id` of the modulation section, or nullptr. */
    juce::Component* controlFor (std::string_view id) const;

    /** The caption of the LFO's or MPE's row `id`, or nullptr. */
    juce::Label* captionFor (std::string_view id) const;

    /** The help line for one of the page's widgets or anything inside one, or empty. */
    juce::String getHelpText (const juce::Component* component) const;

    std::array<std::unique_ptr<ModulationSlotRow>, ModulationMatrix::numSlots> slots;

    CustomLabel slotsHeading;
    CustomLabel lfoHeading;
    CustomLabel mpeHeading;

    /** Which slots do nothing and why; hidden while every slot reaches its destination. */
    juce::Label note;

private:
    /** One of the LFO's and MPE's rows: the table's row, its widget and its caption. */
    struct Setting
    {
        const ParameterTable::Row* row;
        std::unique_ptr<juce::Component> widget;
        std::unique_ptr<juce::Label> caption;
    };

    /** Dims the slots that do not reach their destinations and tells why in the note. */
    void showReach();

    std::vector<Setting> settings;
    juce::Button* lfoRetrigger = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModulationPage)
};
