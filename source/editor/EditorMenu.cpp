/*
 * Builds the pop-up menu anew at each click, so the ticked zoom and the submenus added from
 * outside are those of that moment. A choice is only passed on to onZoomChosen; the zoom itself is
 * kept and changed elsewhere.
 */
#include "editor/EditorMenu.h"

#include "editor/EditorAssets.h"
#include "editor/EditorZoom.h"

EditorMenu::EditorMenu()
    : juce::Button ("Menu")
{
    // An item's action runs after the menu has closed; the menu closes with this button.
    onClick = [this] { buildMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withDeletionCheck (*this)); };
}

EditorMenu::~EditorMenu() = default;

juce::PopupMenu EditorMenu::buildMenu() const
{
    juce::PopupMenu menu;
    menu.addSubMenu ("Zoom", buildZoomMenu());

    if (addSubMenus != nullptr)
        addSubMenus (menu);

    return menu;
}

juce::PopupMenu EditorMenu::buildZoomMenu() const
{
    // No item has index -1, so nothing is ticked without getZoom or at a zoom such as 1.1.
    const auto current = getZoom != nullptr ? EditorZoom::stepIndexOf (getZoom()) : -1;
    juce::PopupMenu zoom;

    for (int i = 0; i < (int) EditorZoom::steps.size(); ++i)
    {
        const auto step = EditorZoom::steps[(size_t) i];
        // The action reads onZoomChosen when the item is picked, through a bare pointer to this
        // button, so a menu shown from elsewhere must not outlive the button either.
        zoom.addItem (juce::String (juce::roundToInt (step * 100.0f)) + " %", true, i == current, [this, step]
        {
            if (onZoomChosen != nullptr)
                onZoomChosen (step);
        });
    }

    return zoom;
}

void EditorMenu::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // Three bars, drawn as a path: sharp at any size.
    const auto area = getLocalBounds().toFloat().reduced ((float) getHeight() * 0.2f);
    // Bars fill the first, third and fifth of five equal strips: a button 20 high leaves an area
    // of 12, with bars of 2.4 at 0, 4.8 and 9.6.
    const auto bar = area.getHeight() / 5.0f;
    juce::Path bars;

    for (int i = 0; i < 3; ++i)
        bars.addRoundedRectangle (area.getX(), area.getY() + (float) (2 * i) * bar, area.getWidth(), bar, bar * 0.5f);

    g.setColour (down ? EditorColours::text.withAlpha (0.6f) : highlighted ? EditorColours::text : EditorColours::widgetBackground.brighter (0.4f));
    g.fillPath (bars);
}
