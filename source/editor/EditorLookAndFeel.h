#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The editor's look: the framework's flat look in our colours, with its widgets' text (drop-down
    lists, value boxes, buttons, tick boxes), the sliders' tracks and thumbs and the lists' arrows
    growing with the editor's zoom. The framework caps those at sizes that suit one window size
    only (fonts at some 15 pixels, tracks at 6, thumbs at 12); here each cap is its size at 100 %
    times the zoom, so a zoomed window is the same window, larger, and at 100 % nothing differs.
*/
class EditorLookAndFeel : public juce::LookAndFeel_V4
{
public:
    explicit EditorLookAndFeel (const ColourScheme& scheme) : juce::LookAndFeel_V4 (scheme) {}

    /** How large the editor holding `component` is against its size at 100 % (1 outside one). */
    static float zoomOf (const juce::Component& component);

    juce::Font getComboBoxFont (juce::ComboBox& box) override;
    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;
    juce::Font getLabelFont (juce::Label& label) override;
    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down) override;

    int getSliderThumbRadius (juce::Slider& slider) override;
    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle style, juce::Slider& slider) override;

    void drawComboBox (juce::Graphics& g, int width, int height, bool down, int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox& box) override;
    void positionComboBoxText (juce::ComboBox& box, juce::Label& label) override;
};
