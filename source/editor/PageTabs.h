#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The two tabs in the wave display's top bar that choose what the window shows beside the
    display: the main page with the sound's settings, or the modulation page. One click on a tab
    shows its page; the tab of the page shown is lit.
*/
class PageTabs : public juce::Component
{
public:
    enum class Page
    {
        main,
        modulation
    };

    PageTabs();
    ~PageTabs() override;

    /** The main tab takes two fifths of the width, the modulation tab the rest. */
    void resized() override;

    Page getPage() const noexcept;

    /** Lights the tab of `page`; with a notification, onChange is told. */
    void setPage (Page page, juce::NotificationType notification);

    /** Called with the page chosen, when it changes. */
    std::function<void (Page)> onChange;

    juce::TextButton mainTab { "Main" }, modulationTab { "Modulation" };

private:
    Page shown = Page::main;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PageTabs)
};
