#include "editor/PluginEditor.h"

#include <cmath>
#include <cstring>

#ifndef VORNELO_WEBSITE
 #define VORNELO_WEBSITE "https://vornelo.example"
#endif

//==============================================================================
namespace
{
/** Caption icon of each control row. */
constexpr int rowIcons[27] = { 27, 28, 26, 22, 21, 20, 8, 16, 17, 15, 14, 16, 17, 15, 14, 3, 7, 24, 18, 10, 11, 9, 25, 2, 23, 19, 12 };

const char* const rowHelp[27] = {
    "Wave Shape",
    "Wave x-Position",
    "Wave Stretch",
    "Simulation speed",
    "Skip into simulation on start (requires more CPU)",
    "Simulation accuracy (requires more CPU)",
    "How to sonify the complex valued simulation",
    "Potential 1 Shape",
    "Potential 1 x-Position",
    "Potential 1 Stretch",
    "Potential 1 Height",
    "Potential 2 Shape",
    "Potential 2 x-Position",
    "Potential 2 Stretch",
    "Potential 2 Height",
    "Attack time",
    "Decay time",
    "Sustain level",
    "Release time",
    "Low-pass Filter Frequency",
    "Low-pass Filter Resonance",
    "Filter Envelope amount",
    "Number of Voices",
    "Portamento time (must set Number of Voices to 1)",
    "Stereo amount",
    "Reverb amount",
    "Volume",
};

const char* const headingTexts[6] = { "Wave settings", "Simulation settings", "Potential settings", "Envelope settings", "Filter settings", "General settings" };

const char* const headingHelp[6] = {
    "Initial wave of the simulation",
    "Simulation governed by Schr\xc3\xb6" "dinger's Equation",
    "Potential influences how the simulation behaves",
    "ADSR Envelope for Volume and Filter",
    "Resonant Low-Pass Filter (two-pole, 12 dB/Oct)",
    "Audio Output settings",
};

const juce::Colour orange { 0xffff7738 };
const juce::Colour teal { 0xff00d1bb };
const juce::Colour green { 0xff00cc48 };
} // namespace

//==============================================================================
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
VorneloAudioProcessorEditor::VorneloAudioProcessorEditor (VorneloAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      waveDisplay (p),
      waveType (p, "Wave Type", Snapshot::WAVE_TYPES),
      waveShift (p, "Wave Shift", ""),
      waveScale (p, "Wave Scale", ""),
      simulationSpeed (p, "Simulated sec / Real sec", " x"),
      preStart (p, "Pre-start simulated sec", ""),
      timesteps (p, "Timesteps / Simulated sec", ""),
      sampleType (p, "Sample Type", Snapshot::SAMPLE_TYPES),
      potentialType1 (p, "Potential Type 1", Snapshot::WAVE_TYPES),
      potentialShift1 (p, "Potential Shift 1", ""),
      potentialScale1 (p, "Potential Scale 1", ""),
      potentialAmount1 (p, "Potential Amount 1", ""),
      potentialType2 (p, "Potential Type 2", Snapshot::WAVE_TYPES),
      potentialShift2 (p, "Potential Shift 2", ""),
      potentialScale2 (p, "Potential Scale 2", ""),
      potentialAmount2 (p, "Potential Amount 2", ""),
      attack (p, "Attack", " s"),
      decay (p, "Decay", " s"),
      sustain (p, "Sustain", ""),
      release (p, "Release", " s"),
      filterFrequency (p, "Filter Frequency", " Hz"),
      filterResonance (p, "Filter Resonance", ""),
      filterEnvelopeAmount (p, "Filter Envelope Amount", ""),
      numberOfVoices (p, "Number of Voices", ""),
      portamento (p, "Portamento", " s"),
      stereoize (p, "Stereoize", " %"),
      reverbMix (p, "Reverb Mix", " %"),
      gain (p, "Gain", " dB"),
      antiAliasing (p),
      bendRange (p),
      presetSelector (p),
      waveHeading (headingTexts[0], Heading),
      simulationHeading (headingTexts[1], Heading),
      potentialHeading (headingTexts[2], Heading),
      envelopeHeading (headingTexts[3], Heading),
      filterHeading (headingTexts[4], Heading),
      generalHeading (headingTexts[5], Heading),
      descriptionLabel ("", Description),
      updateButton (""),
      websiteButton (""),
      donateButton ("")
{
    leftControls = { &waveType, &waveShift, &waveScale, &simulationSpeed, &preStart, &timesteps, &sampleType };
    middleControls = { &potentialType1, &potentialShift1, &potentialScale1, &potentialAmount1,
                       &potentialType2, &potentialShift2, &potentialScale2, &potentialAmount2 };
    rightControls = { &attack, &decay, &sustain, &release, &filterFrequency, &filterResonance, &filterEnvelopeAmount,
                      &numberOfVoices, &portamento, &stereoize, &reverbMix, &gain };
    leftImages = list<juce::Component*> (7, [this] (size_t i) -> juce::Component* { return &captionImages[i]; });
    middleImages = list<juce::Component*> (8, [this] (size_t i) -> juce::Component* { return &captionImages[7 + i]; });
    rightImages = list<juce::Component*> (12, [this] (size_t i) -> juce::Component* { return &captionImages[15 + i]; });
    headings = { &waveHeading, &simulationHeading, &potentialHeading, &envelopeHeading, &filterHeading, &generalHeading };
    linkButtons = { &updateButton, &websiteButton, &donateButton };
    playbackControls = { &presetSelector, &antiAliasing, &bendRange };
    allComponents = list<juce::Component*> { &waveDisplay } + leftControls + middleControls + rightControls
                  + leftImages + middleImages + rightImages + headings + linkButtons + playbackControls;

    orangeLookAndFeel = makeLookAndFeel (orange);
    tealLookAndFeel = makeLookAndFeel (teal);
    greenLookAndFeel = makeLookAndFeel (green);

    for (size_t i = 0; i < captionImages.size(); ++i)
        captionImages[i].setImage (loadImage (rowIcons[i]));

    descriptionLabel.setJustificationType (juce::Justification::centredLeft);
    descriptionLabel.setColour (juce::Label::textColourId, juce::Colour (0xffd6d0df));
    addAndMakeVisible (descriptionLabel);

    const auto setButton = [] (juce::ImageButton& button, const juce::Image& image)
    {
        button.setImages (false, true, true,
                          image, 0.0f, EditorColours::widgetBackground,
                          image, 1.0f, juce::Colour (0x00000000),
                          image, 0.6f, juce::Colour (0x00000000),
                          0.0f);
    };

    setButton (updateButton, loadImage (6));
    setButton (websiteButton, loadImage (5));
    setButton (donateButton, loadImage (4));

    updateButton.onClick = [this] { openPage (juce::URL (getVersionCheckUrl())); };
    websiteButton.onClick = [this] { openPage (juce::URL (getWebsiteUrl())); };
    donateButton.onClick = [this] { openPage (juce::URL (getDonateUrl())); };

    setLookAndFeel (orangeLookAndFeel.get());
    leftControls.forEach ([this] (juce::Component* c) { c->setLookAndFeel (orangeLookAndFeel.get()); });
    playbackControls.forEach ([this] (juce::Component* c) { c->setLookAndFeel (orangeLookAndFeel.get()); });
    middleControls.forEach ([this] (juce::Component* c) { c->setLookAndFeel (tealLookAndFeel.get()); });
    rightControls.forEach ([this] (juce::Component* c) { c->setLookAndFeel (greenLookAndFeel.get()); });

    allComponents.forEach ([this] (juce::Component* c)
    {
        c->addMouseListener (this, false);
        addAndMakeVisible (c);
    });

    // The selector's help shows over its buttons too.
    presetSelector.addMouseListener (this, true);

    setSize (850, 650);
    setResizable (true, true);
}

VorneloAudioProcessorEditor::~VorneloAudioProcessorEditor()
{
    // No look-and-feel may go while a component still refers to it.
    setLookAndFeel (nullptr);
    allComponents.forEach ([] (juce::Component* c) { c->setLookAndFeel (nullptr); });
    orangeLookAndFeel.reset();
    tealLookAndFeel.reset();
    greenLookAndFeel.reset();
}

void VorneloAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void VorneloAudioProcessorEditor::resized()
{
    auto area = getLocalBounds();
    auto strip = area.removeFromBottom (getHeight() / 20);

    const auto h = area.getHeight();
    const auto m = (getWidth() + h) / 250; // margin
    const auto n = (getWidth() + h) / 500; // half margin

    strip = strip.reduced (m);
    strip.removeFromRight (2 * m);
    const auto s = strip.getHeight();

    for (auto* button : { &updateButton, &websiteButton, &donateButton })
    {
        const auto slot = strip.removeFromRight (s + m);
        button->setBounds (slot.getX(), slot.getY(), s, s);
    }

    descriptionLabel.setBounds (strip);

    const auto r = (int) ((float) h * 0.0625f); // row height
    const auto t = getWidth() / 3;
    auto right = area.removeFromRight (t);
    waveDisplay.setBounds (area.removeFromTop (7 * r));

    // The display's top bar: the presets left of the logo; right of it the switch, then the knob
    // with its value.
    auto bar = juce::Rectangle<int> (waveDisplay.getRight() - 5 * r, waveDisplay.getY() + m, 5 * r - m, r);
    bendRange.setBounds (bar.removeFromRight (2 * r));
    antiAliasing.setBounds (bar.removeFromRight (5 * r / 2));
    presetSelector.setBounds (waveDisplay.getX() + m, waveDisplay.getY() + m, 5 * r - 2 * m, r);
    auto left = area.removeFromLeft (t);
    auto middle = area;

    left = left.reduced (m);
    middle = middle.reduced (m);
    right = right.reduced (m);

    const auto allControls = controls();

    const auto section = [&] (juce::Rectangle<int>& column, juce::Component& heading, int firstRow, int lastRow)
    {
        heading.setBounds (column.removeFromTop (r).withTrimmedTop (n));

        for (auto i = firstRow; i <= lastRow; ++i)
        {
            const auto row = column.removeFromTop (r);
            const auto q = juce::jmax (r - 2 * m, 0);
            captionImages[(size_t) i].setBounds (row.getX() + m, row.getY() + m, q, q);
            allControls[(size_t) i]->setBounds (juce::Rectangle<int> (row.getX() + r, row.getY(), juce::jmax (row.getWidth() - r, 0), row.getHeight()).reduced (m));
        }
    };

    section (left, waveHeading, 0, 2);
    section (left, simulationHeading, 3, 6);
    section (middle, potentialHeading, 7, 14);
    section (right, envelopeHeading, 15, 18);
    right.removeFromTop (r / 2);
    section (right, filterHeading, 19, 21);
    right.removeFromTop (r / 2);
    section (right, generalHeading, 22, 26);
}

juce::String VorneloAudioProcessorEditor::getHelpText (const juce::Component* component) const
{
    if (component == &updateButton)
        return "Check for updates";

    if (component == &websiteButton)
        return "Open website for info and examples";

    if (component == &donateButton)
        return "Donate to support us!";

    if (component == &antiAliasing)
        return "Anti-aliasing: plays the wave without DC and without harmonics above Nyquist";

    if (component == &bendRange)
        return "Pitch bend range in semitones, up and down";

    if (component == &presetSelector || presetSelector.isParentOf (component))
        return "Factory presets: previous, next, or click the name for the whole bank";

    const auto allControls = controls();

    for (size_t i = 0; i < captionImages.size(); ++i)
        if (component == allControls[i] || component == &captionImages[i])
            return juce::String::fromUTF8 (rowHelp[i]);

    for (size_t i = 0; i < headings.size(); ++i)
        if (component == headings[i])
            return juce::String::fromUTF8 (headingHelp[i]);

    return {};
}

void VorneloAudioProcessorEditor::mouseEnter (const juce::MouseEvent& event)
{
    const auto text = getHelpText (event.eventComponent);

    if (text.isNotEmpty())
        descriptionLabel.setText (text, juce::dontSendNotification);
}

void VorneloAudioProcessorEditor::mouseExit (const juce::MouseEvent&)
{
    descriptionLabel.setText ({}, juce::dontSendNotification);
}

void VorneloAudioProcessorEditor::registerAsEditor()
{
    VorneloAudioProcessor::setEditorFactory ([] (VorneloAudioProcessor& p) -> juce::AudioProcessorEditor*
    {
        return new VorneloAudioProcessorEditor (p);
    });
}

juce::String VorneloAudioProcessorEditor::getVersionCheckUrl()
{
    return juce::String (VORNELO_WEBSITE "/version-check?v=") + version;
}

juce::String VorneloAudioProcessorEditor::getWebsiteUrl()
{
    return VORNELO_WEBSITE "/";
}

juce::String VorneloAudioProcessorEditor::getDonateUrl()
{
    return VORNELO_WEBSITE "/donate";
}
