#pragma once

#include "engine/ParameterTable.h"
#include "plugin/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

//==============================================================================
/** A horizontal slider with a value box, bound to one float parameter by its identifier. Where
    modulation moves the parameter, it marks the value played with a ring on the track, joined
    to the thumb.
*/
class CustomSlider : public juce::Slider
{
public:
    CustomSlider (VorneloAudioProcessor& processor, juce::String parameterId, juce::String suffix);
    ~CustomSlider() override;

    /** Keeps the value box at the right quarter of the slider, at full height. */
    void resized() override;

    void paint (juce::Graphics& g) override;

    /** The value modulation plays, in the parameter's units; none hides the ring. */
    void setModulatedValue (std::optional<double> value);
    std::optional<double> getModulatedValue() const noexcept { return modulatedValue; }

    /** Where the ring is drawn, or an empty rectangle without one. */
    juce::Rectangle<float> getModulationRing();

private:
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    std::optional<double> modulatedValue;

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

/** A knob with its value beside it, bound to one float parameter by its identifier. The arc runs
    from 0 (or the end of the range nearest to it) to the value: over a range centred on 0, from
    the top to the left for negative values and to the right for positive ones.
*/
class CustomKnob : public juce::Slider
{
public:
    CustomKnob (VorneloAudioProcessor& processor, juce::String parameterId, juce::String suffix);
    ~CustomKnob() override;

    /** Keeps the knob square at the left and the value in the rest. */
    void resized() override;

    void paint (juce::Graphics& g) override;

private:
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomKnob)
};

/** A tick box bound to one switch parameter. */
class CustomToggle : public juce::ToggleButton
{
public:
    CustomToggle (VorneloAudioProcessor& processor, juce::String parameterId);
    ~CustomToggle() override;

private:
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomToggle)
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
