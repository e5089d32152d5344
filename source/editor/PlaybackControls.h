#pragma once

#include "plugin/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string_view>

/** The small controls of the wave display's top bar, each bound to its parameter: how the wave
    is played rather than what it is.
*/

/** A switch for "Anti-Aliasing". */
class AntiAliasingSwitch : public juce::ToggleButton
{
public:
    explicit AntiAliasingSwitch (VorneloAudioProcessor& processor);
    ~AntiAliasingSwitch() override;

    /** The row of ParameterTable it switches. */
    static constexpr std::string_view parameterId = "Anti-Aliasing";

private:
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AntiAliasingSwitch)
};

/** A knob for "Pitch Bend Range", its value in semitones beside it. */
class BendRangeKnob : public juce::Slider
{
public:
    explicit BendRangeKnob (VorneloAudioProcessor& processor);
    ~BendRangeKnob() override;

    /** The row of ParameterTable it turns; the value shows with the row's unit. */
    static constexpr std::string_view parameterId = "Pitch Bend Range";

    /** Keeps the knob square at the left and the value in the rest. */
    void resized() override;

private:
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BendRangeKnob)
};
