#pragma once

#include "editor/EditorAssets.h"
#include "common/Lists.h"
#include "editor/EditorMenu.h"
#include "editor/EditorSettings.h"
#include "editor/Icons.h"
#include "editor/ModulationMarkers.h"
#include "editor/ModulationPage.h"
#include "editor/PageTabs.h"
#include "engine/ParameterTable.h"
#include "editor/PlaybackControls.h"
#include "plugin/PluginProcessor.h"
#include "editor/PresetSelector.h"
#include "editor/TuningMenu.h"
#include "editor/WaveDisplay.h"
#include "editor/Widgets.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <string_view>

//==============================================================================
/** The plug-in window: the wave display with the presets, two playback controls and the page
    tabs in its top bar; under and beside it one of two pages: the main page, 27 captioned
    controls in six sections over three coloured columns, or the modulation page; the help line,
    the menu and three link buttons.

    Zoom and the host's scale: the player's zoom (the menu's Zoom submenu) is a size of this
    window in logical pixels, round (850 z) x round (650 z); the layout follows in resized(), so
    nothing is scaled twice by it. The host's scale factor for its display (LV2's ui:scaleFactor,
    VST3's content scale) reaches AudioProcessorEditor::setScaleFactor, which the framework turns
    into this window's transform, untouched here. On the screen the two multiply: a 150 % zoom on
    a 2x display covers 1275 x 975 logical, 2550 x 1950 physical pixels. The drawings are
    rendered for the physical pixels they cover, so both stay sharp.
*/
class VorneloAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit VorneloAudioProcessorEditor (VorneloAudioProcessor& processor);
    ~VorneloAudioProcessorEditor() override;

    /** Makes every processor answer hasEditor with true and createEditor with this window. */
    static void registerAsEditor();

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;

    /** Resizes the window to `zoom` times its size at 100 % (EditorZoom). */
    void setZoom (float zoom);

    /** The window's width over its width at 100 %. */
    float getZoom() const noexcept;

    /** The player chooses a zoom from the menu: the window takes it and the settings keep it. */
    void chooseZoom (float zoom);

    /** The version the version-check page receives. */
    static constexpr const char* version = "0.9";

    /** The help text of one of the editor's children, or empty if it has none. */
    juce::String getHelpText (const juce::Component* component) const;

    /** The pages the link buttons open. */
    static juce::String getVersionCheckUrl();
    static juce::String getWebsiteUrl();
    static juce::String getDonateUrl();

    /** Opens a page; the system browser unless replaced (the tests do). */
    std::function<void (const juce::URL&)> openPage = [] (const juce::URL& url) { url.launchInDefaultBrowser(); };

    std::unique_ptr<juce::LookAndFeel_V4> orangeLookAndFeel;
    std::unique_ptr<juce::LookAndFeel_V4> tealLookAndFeel;
    std::unique_ptr<juce::LookAndFeel_V4> greenLookAndFeel;

    WaveDisplay waveDisplay;

    /** The widget of each captioned row of ParameterTable, in the editor's order (section by
        section, each from the top); captionImages holds their captions in the same order.
    */
    std::array<std::unique_ptr<juce::Component>, ParameterTable::numCaptioned()> rowControls;

    /** The widget of the captioned row `id`, or nullptr if it has none. */
    juce::Component* controlFor (std::string_view id) const;

    /** Rings the modulated value on the main page's sliders of modulation destinations. */
    std::unique_ptr<ModulationMarkers> modulationMarkers;

    AntiAliasingSwitch antiAliasing;
    BendRangeKnob bendRange;
    PresetSelector presetSelector;
    PageTabs pageTabs;
    ModulationPage modulationPage;

    std::array<IconView, ParameterTable::numCaptioned()> captionImages;

    CustomLabel waveHeading;
    CustomLabel simulationHeading;
    CustomLabel potentialHeading;
    CustomLabel envelopeHeading;
    CustomLabel filterHeading;
    CustomLabel generalHeading;
    CustomLabel descriptionLabel;

    IconButton updateButton;
    IconButton websiteButton;
    IconButton donateButton;

    /** The menu's button, left of the link buttons. */
    EditorMenu menu;

    /** The menu's Tuning submenu. */
    TuningMenu tuningMenu;

    /** Where the zoom is kept for the player. */
    EditorSettings settings;

    list<juce::Component*> leftControls;
    list<juce::Component*> middleControls;
    list<juce::Component*> rightControls;
    list<juce::Component*> leftImages;
    list<juce::Component*> middleImages;
    list<juce::Component*> rightImages;
    list<juce::Component*> headings;
    list<juce::Component*> playbackControls;
    list<juce::Component*> linkButtons;
    list<juce::Component*> allComponents;

    /** What the main page shows and the modulation page hides: the rows, their captions and the
        section headings.
    */
    list<juce::Component*> mainPage;

private:
    /** The rows' controls in the editor's order. */
    list<juce::Component*> controls() const { return leftControls + middleControls + rightControls; }

    /** The section headings, in the order of ParameterTable::Section. */
    std::array<CustomLabel*, ParameterTable::numCaptionedSections> sectionHeadings() noexcept;

    /** Shows `page` under and beside the wave display, and hides the other. */
    void showPage (PageTabs::Page page);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VorneloAudioProcessorEditor)
};
