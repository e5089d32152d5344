/*
 * Keeps two toggle buttons and the stored page in step. A click lights its tab and passes through
 * setPage, the one place that changes the page and tells onChange; code can call setPage directly,
 * with or without telling.
 */
#include "editor/PageTabs.h"

#include "editor/EditorAssets.h"

PageTabs::PageTabs()
{
    const auto tabs = { std::pair { &mainTab, Page::main }, std::pair { &modulationTab, Page::modulation } };

    for (const auto& [tab, page] : tabs)
    {
        tab->setClickingTogglesState (true);
        // Buttons of one group under the same parent switch each other off, so one tab stays lit.
        tab->setRadioGroupId (1);
        tab->setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
        tab->setColour (juce::TextButton::buttonOnColourId, EditorColours::widgetBackground);
        tab->setColour (juce::TextButton::textColourOffId, EditorColours::text.withAlpha (0.6f));
        tab->setColour (juce::TextButton::textColourOnId, EditorColours::text);
        tab->setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);

        // The lambda keeps its own copies of the pointer and the page, as the loop's list is gone
        // once the constructor returns.
        tab->onClick = [this, tab = tab, page = page]
        {
            // The tab that goes out can report a click too; only the lit one may choose the page.
            if (tab->getToggleState())
                setPage (page, juce::sendNotificationSync);
        };

        addAndMakeVisible (tab);
    }

    mainTab.setConnectedEdges (juce::Button::ConnectedOnRight);
    modulationTab.setConnectedEdges (juce::Button::ConnectedOnLeft);
    mainTab.setToggleState (true, juce::dontSendNotification);
}

PageTabs::~PageTabs() = default;

void PageTabs::resized()
{
    auto area = getLocalBounds();
    // The division rounds down and the other tab takes the remainder: of 201, 80 go here and 121
    // there.
    mainTab.setBounds (area.removeFromLeft (getWidth() * 2 / 5));
    modulationTab.setBounds (area);
}

PageTabs::Page PageTabs::getPage() const noexcept
{
    return shown;
}

void PageTabs::setPage (Page page, juce::NotificationType notification)
{
    (page == Page::main ? mainTab : modulationTab).setToggleState (true, juce::dontSendNotification);

    // The tab has been lit by now, so a repeated call still sets the buttons right but tells
    // nobody.
    if (page == shown)
        return;

    // Stored before the callback, so that getPage already gives the new page inside it.
    shown = page;

    if (notification != juce::dontSendNotification && onChange != nullptr)
        onChange (page);
}
