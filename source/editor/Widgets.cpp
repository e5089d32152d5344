#include "editor/Widgets.h"

#include "editor/EditorAssets.h"
#include "plugin/HostParameters.h"

CustomSlider::CustomSlider (VorneloAudioProcessor& processor, juce::String parameterId, juce::String suffix)
    : juce::Slider (juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight)
{
    if (processor.valueTreeState.getParameter (parameterId) != nullptr)
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (processor.valueTreeState, parameterId, *this);

    setTextValueSuffix (suffix);
    setHelpText (parameterId);
}

CustomSlider::~CustomSlider()
{
    attachment.reset();
}

void CustomSlider::resized()
{
    juce::Slider::resized();
    setTextBoxStyle (juce::Slider::TextBoxRight, false, getWidth() / 4, getHeight());
}

CustomComboBox::CustomComboBox (VorneloAudioProcessor& processor, juce::String parameterId, juce::StringArray items)
    : juce::ComboBox (juce::String())
{
    auto& tree = processor.valueTreeState;

    if (tree.getParameter (parameterId) != nullptr)
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (tree, parameterId, *this);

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

    jassert (row.kind == ParameterTable::Kind::number);
    return std::make_unique<CustomSlider> (processor, id, HostParameters::textOf (row.suffix));
}
