/*
 * Builds the editor's parameter controls on JUCE widgets. Each bound control makes an attachment
 * in its constructor, which keeps widget and parameter in step, and drops it first in its
 * destructor. The slider adds a modulation ring to the stock drawing, while the knob draws its
 * dial entirely by itself. makeRowControl picks the control for a table row, so a caller needs
 * only the row.
 */
#include "editor/Widgets.h"

#include "editor/EditorAssets.h"
#include "plugin/HostParameters.h"

CustomSlider::CustomSlider (VorneloAudioProcessor& processor, juce::String parameterId, juce::String suffix)
    : juce::Slider (juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight)
{
    // An attachment needs an existing parameter. With an unknown identifier the slider still works
    // as a widget but is bound to nothing.
    if (processor.valueTreeState.getParameter (parameterId) != nullptr)
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (processor.valueTreeState, parameterId, *this);

    setTextValueSuffix (suffix);
    setHelpText (parameterId);
}

CustomSlider::~CustomSlider()
{
    // The attachment refers to this slider and listens to it, so it goes while the slider is still
    // whole.
    attachment.reset();
}

void CustomSlider::resized()
{
    juce::Slider::resized();
    setTextBoxStyle (juce::Slider::TextBoxRight, false, getWidth() / 4, getHeight());
}

void CustomSlider::paint (juce::Graphics& g)
{
    // The stock slider is painted first, so that the joining line and the ring lie on top of the
    // track and thumb.
    juce::Slider::paint (g);

    const auto ring = getModulationRing();
    if (ring.isEmpty())
        return;

    const auto y = ring.getCentreY();
    g.setColour (EditorColours::text.withAlpha (0.5f));
    g.drawLine (getPositionOfValue (getValue()), y, ring.getCentreX(), y, 2.0f);
    g.setColour (EditorColours::text);
    g.drawEllipse (ring, 2.0f);
}

void CustomSlider::setModulatedValue (std::optional<double> value)
{
    // Two empty values also compare equal, so repeated calls without modulation cost no repaint.
    if (value == modulatedValue)
        return;

    modulatedValue = value;
    repaint();
}

juce::Rectangle<float> CustomSlider::getModulationRing()
{
    if (! modulatedValue.has_value())
        return {};

    // A little larger than the thumb, so that it rings the thumb where the two meet.
    const auto track = getLookAndFeel().getSliderLayout (*this).sliderBounds.toFloat();
    // The ring takes half the track's height up to 14 pixels: a height of 20 gives 10, a height of
    // 40 gives 14.
    const auto size = juce::jmin (14.0f, track.getHeight() * 0.5f);
    return juce::Rectangle<float> (size, size).withCentre ({ getPositionOfValue (*modulatedValue), track.getCentreY() });
}

CustomKnob::CustomKnob (VorneloAudioProcessor& processor, juce::String parameterId, juce::String suffix)
    : juce::Slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxRight)
{
    if (processor.valueTreeState.getParameter (parameterId) != nullptr)
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (processor.valueTreeState, parameterId, *this);

    setTextValueSuffix (suffix);
    setHelpText (parameterId);
    setColour (juce::Slider::rotarySliderOutlineColourId, EditorColours::widgetBackground);
}

CustomKnob::~CustomKnob()
{
    attachment.reset();
}

void CustomKnob::resized()
{
    juce::Slider::resized();
    // A 160 x 40 knob gives 120 pixels to the text and leaves a 40 x 40 square for the dial. The
    // lower limit of 0 covers a knob narrower than it is high.
    setTextBoxStyle (juce::Slider::TextBoxRight, false, juce::jmax (getWidth() - getHeight(), 0), getHeight());
}

void CustomKnob::paint (juce::Graphics& g)
{
    const auto area = getLookAndFeel().getSliderLayout (*this).sliderBounds.toFloat();
    const auto radius = juce::jmin (area.getWidth(), area.getHeight()) * 0.5f - 1.0f;

    if (radius <= 1.0f)
        return;

    const auto lineWidth = juce::jmin (5.0f, radius * 0.35f);
    // A stroke is centred on its path, so the arc is pulled in by half the line width to keep its
    // outer edge at the radius. A 40 pixel square gives radius 19, line width 5 and arc radius
    // 16.5.
    const auto arcRadius = radius - lineWidth * 0.5f;
    const auto centre = area.getCentre();
    const auto rotary = getRotaryParameters();

    const auto angleOf = [this, &rotary] (double value)
    {
        // Going through the proportion of length makes the angle follow the slider's skew as well
        // as its range. In an unskewed range from -1 to 1, value 0 falls midway between the start
        // and end angles.
        return rotary.startAngleRadians + (float) valueToProportionOfLength (value) * (rotary.endAngleRadians - rotary.startAngleRadians);
    };

    // The end angle may be smaller than the start angle, as for values below zero; the arc then
    // runs anticlockwise.
    const auto strokeArc = [&] (float from, float to, juce::Colour colour)
    {
        juce::Path arc;
        arc.addCentredArc (centre.x, centre.y, arcRadius, arcRadius, 0.0f, from, to, true);
        g.setColour (colour);
        g.strokePath (arc, juce::PathStrokeType (lineWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    };

    strokeArc (rotary.startAngleRadians, rotary.endAngleRadians, findColour (juce::Slider::rotarySliderOutlineColourId));

    // Where the range leaves out 0, the arc starts from the nearer end: 20 for a range of 20 to
    // 100, -10 for one of -60 to -10.
    const auto zero = angleOf (juce::jlimit (getMinimum(), getMaximum(), 0.0));
    const auto value = angleOf (getValue());

    if (value != zero)
        strokeArc (zero, value, findColour (juce::Slider::rotarySliderFillColourId));

    // Angles here are measured clockwise from the top, as in addCentredArc, so the same angle puts
    // the thumb on the end of the arc.
    const auto thumb = centre.getPointOnCircumference (arcRadius, value);
    g.setColour (findColour (juce::Slider::thumbColourId));
    g.fillEllipse (juce::Rectangle<float> (lineWidth * 1.6f, lineWidth * 1.6f).withCentre (thumb));
}

CustomToggle::CustomToggle (VorneloAudioProcessor& processor, juce::String parameterId)
    : juce::ToggleButton (juce::String())
{
    if (processor.valueTreeState.getParameter (parameterId) != nullptr)
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (processor.valueTreeState, parameterId, *this);

    setHelpText (parameterId);
}

CustomToggle::~CustomToggle()
{
    attachment.reset();
}

CustomComboBox::CustomComboBox (VorneloAudioProcessor& processor, juce::String parameterId, juce::StringArray items)
    : juce::ComboBox (juce::String())
{
    auto& tree = processor.valueTreeState;

    if (tree.getParameter (parameterId) != nullptr)
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (tree, parameterId, *this);

    // The attachment was made while the list was still empty, so the current item is selected
    // explicitly below. The parameter holds an index from 0 and JUCE keeps id 0 for no selection,
    // hence the added 1: value 2 selects id 3.
    addItemList (items, 1);

    // Without a parameter there is no value to select: the box stays empty.
    if (attachment != nullptr)
        setSelectedId ((int) (tree.getRawParameterValue (parameterId)->load() + 1.0f));
}

CustomComboBox::~CustomComboBox()
{
    attachment.reset();
}

CustomLabel::CustomLabel (juce::String text, LabelStyle labelStyle)
    : juce::Label (text, text),
      style (labelStyle)
{
}

CustomLabel::~CustomLabel() = default;

void CustomLabel::resized()
{
    juce::Label::resized();

    // The font is rebuilt at each resize because its height follows the label's: a label 25 pixels
    // high gets a font of 20.
    const auto asset = getAsset (style == Description ? 1 : 0);
    juce::Font typeface (juce::Typeface::createSystemTypefaceFor (asset.data, (size_t) asset.size));
    typeface.setHeight ((float) getHeight() - 5.0f);
    setFont (typeface);
}

//==============================================================================
std::unique_ptr<juce::Component> makeRowControl (VorneloAudioProcessor& processor, const ParameterTable::Row& row)
{
    const auto id = HostParameters::idOf (row);

    if (row.kind == ParameterTable::Kind::choice)
        return std::make_unique<CustomComboBox> (processor, id, HostParameters::choicesOf (row));

    // Rows of other kinds are not expected here. The assertion stops only debug builds; in a
    // release build such a row would get a slider.
    jassert (row.kind == ParameterTable::Kind::number);
    return std::make_unique<CustomSlider> (processor, id, HostParameters::textOf (row.suffix));
}
