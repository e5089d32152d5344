#pragma once

#include "engine/ParameterTable.h"
#include "plugin/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

//==============================================================================
/** A horizontal slider with a value box, bound to one float parameter by its identifier. */
class CustomSlider : public juce::Slider
{
public:
    CustomSlider (VorneloAudioProcessor& processor, juce::String parameterId, juce::String suffix);
    ~CustomSlider() override;

    /** Keeps the value box at the right quarter of the slider, at full height. */
    void resized() override;

private:
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomSlider)
};

/** A drop-down list bound to one choice parameter; item k of the list has the item id k + 1. */
class CustomComboBox : public juce::ComboBox
{
public:
    CustomComboBox (VorneloAudioProcessor& processor, juce::String parameterId, juce::StringArray items);
    ~CustomComboBox() override;

private:
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomComboBox)
};

/** The widget of a captioned row of ParameterTable: a drop-down list for a choice, a slider
    showing the row's unit for a number.
*/
std::unique_ptr<juce::Component> makeRowControl (VorneloAudioProcessor& processor, const ParameterTable::Row& row);

enum LabelStyle : int32_t
{
    Heading = 0,
    Description = 1
};

/** A label in the embedded Inter typeface: Light for headings, Medium for the help line, always
    5 pixels less high than the label.
*/
class CustomLabel : public juce::Label
{
public:
    CustomLabel (juce::String text, LabelStyle style);
    ~CustomLabel() override;

    void resized() override;

private:
    LabelStyle style;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLabel)
};
