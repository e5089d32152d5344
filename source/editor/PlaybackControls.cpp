/*
 * Ties a switch and a knob to their parameters through attachments, which carry changes both ways
 * between widget and parameter. Each constructor makes its attachment from the table's row, and
 * each destructor drops it first.
 */
#include "editor/PlaybackControls.h"

#include "editor/EditorAssets.h"
#include "plugin/HostParameters.h"

namespace
{
constexpr auto& switchRow = ParameterTable::rows[ParameterTable::indexOf (AntiAliasingSwitch::parameterId)];
constexpr auto& knobRow = ParameterTable::rows[ParameterTable::indexOf (BendRangeKnob::parameterId)];
} // namespace

AntiAliasingSwitch::AntiAliasingSwitch (VorneloAudioProcessor& processor)
    : juce::ToggleButton ("Anti-alias")
{
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (processor.valueTreeState, HostParameters::idOf (switchRow), *this);
}

AntiAliasingSwitch::~AntiAliasingSwitch()
{
    // The attachment refers to the button and listens to it, so it has to go while the button is
    // still whole.
    attachment.reset();
}

BendRangeKnob::BendRangeKnob (VorneloAudioProcessor& processor)
    : juce::Slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxRight)
{
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (processor.valueTreeState, HostParameters::idOf (knobRow), *this);
    setTextValueSuffix (HostParameters::textOf (knobRow.suffix));

    // The arc's track in the widget colour of the sliders, so that the knob shows at any value.
    setColour (juce::Slider::rotarySliderOutlineColourId, EditorColours::widgetBackground);
}

BendRangeKnob::~BendRangeKnob()
{
    attachment.reset();
}

void BendRangeKnob::resized()
{
    juce::Slider::resized();
    // The value box takes the width beyond the height: at 80 by 30 it gets 50, which leaves a
    // square of 30 for the knob. If the widget is narrower than it is high, the box gets 0.
    setTextBoxStyle (juce::Slider::TextBoxRight, false, juce::jmax (getWidth() - getHeight(), 0), getHeight());
}
