#pragma once

#include "editor/EditorAssets.h"
#include "common/Lists.h"
#include "engine/Snapshot.h"
#include "editor/PlaybackControls.h"
#include "plugin/PluginProcessor.h"
#include "editor/PresetSelector.h"
#include "editor/WaveDisplay.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <complex>
#include <functional>
#include <memory>
#include <vector>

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

//==============================================================================
/** The plug-in window: the wave display with two playback controls in its top bar, 27 captioned
    controls in six sections over three coloured columns, the help line and three link buttons.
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

    CustomComboBox waveType;
    CustomSlider waveShift;
    CustomSlider waveScale;
    CustomSlider simulationSpeed;
    CustomSlider preStart;
    CustomSlider timesteps;
    CustomComboBox sampleType;
    CustomComboBox potentialType1;
    CustomSlider potentialShift1;
    CustomSlider potentialScale1;
    CustomSlider potentialAmount1;
    CustomComboBox potentialType2;
    CustomSlider potentialShift2;
    CustomSlider potentialScale2;
    CustomSlider potentialAmount2;
    CustomSlider attack;
    CustomSlider decay;
    CustomSlider sustain;
    CustomSlider release;
    CustomSlider filterFrequency;
    CustomSlider filterResonance;
    CustomSlider filterEnvelopeAmount;
    CustomSlider numberOfVoices;
    CustomSlider portamento;
    CustomSlider stereoize;
    CustomSlider reverbMix;
    CustomSlider gain;

    AntiAliasingSwitch antiAliasing;
    BendRangeKnob bendRange;
    PresetSelector presetSelector;

    std::array<juce::ImageComponent, 27> captionImages;

    CustomLabel waveHeading;
    CustomLabel simulationHeading;
    CustomLabel potentialHeading;
    CustomLabel envelopeHeading;
    CustomLabel filterHeading;
    CustomLabel generalHeading;
    CustomLabel descriptionLabel;

    juce::ImageButton updateButton;
    juce::ImageButton websiteButton;
    juce::ImageButton donateButton;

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

private:
    /** The 27 controls in row order. */
    list<juce::Component*> controls() const { return leftControls + middleControls + rightControls; }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VorneloAudioProcessorEditor)
};
