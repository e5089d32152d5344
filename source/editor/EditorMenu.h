#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

//==============================================================================
/** The editor's menu: a small button in the help line's strip (three bars) opening a pop-up
    menu of the editor's own settings, each a submenu. buildMenu() makes the menu: it adds each
    submenu in turn, today Zoom; a new submenu is one more call there (or, from outside, the
    addSubMenus hook).
*/
class EditorMenu : public juce::Button
{
public:
    EditorMenu();
    ~EditorMenu() override;

    /** The whole menu, as a click shows it. */
    juce::PopupMenu buildMenu() const;

    /** The zoom shown ticked; nothing is ticked unless it is one of EditorZoom::steps. */
    std::function<float()> getZoom;

    /** Called with the zoom the player chooses. */
    std::function<void (float)> onZoomChosen;

    /** Adds further submenus after the editor's own; empty adds none. */
    std::function<void (juce::PopupMenu&)> addSubMenus;

    /** The Zoom submenu: one ticked item per step, "75 %" to "200 %". */
    juce::PopupMenu buildZoomMenu() const;

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorMenu)
};
