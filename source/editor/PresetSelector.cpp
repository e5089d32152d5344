#include "editor/PresetSelector.h"

PresetSelector::PresetSelector (VorneloAudioProcessor& p)
    : processor (p)
{
    previous.onClick = [this] { step (-1); };
    next.onClick = [this] { step (1); };
    name.onClick = [this] { showList(); };

    for (auto* button : { &previous, &name, &next })
    {
        button->setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
        button->setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
        addAndMakeVisible (button);
    }

    refresh();
    startTimerHz (10);
}

PresetSelector::~PresetSelector()
{
    stopTimer();
}

void PresetSelector::resized()
{
    auto area = getLocalBounds();
    const auto arrow = juce::jmin (getHeight(), getWidth() / 6);
    previous.setBounds (area.removeFromLeft (arrow));
    next.setBounds (area.removeFromRight (arrow));
    name.setBounds (area);
}

void PresetSelector::step (int steps)
{
    const auto count = processor.getNumPrograms();
    const auto program = ((processor.getCurrentProgram() + steps) % count + count) % count;
    processor.setCurrentProgram (program);
    refresh();
}

void PresetSelector::timerCallback()
{
    if (processor.getCurrentProgram() != shownProgram)
        refresh();
}

void PresetSelector::showList()
{
    juce::PopupMenu menu;
    for (int i = 0; i < processor.getNumPrograms(); ++i)
        menu.addItem (i + 1, processor.getProgramName (i), true, i == processor.getCurrentProgram());

    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&name),
                        [safe = juce::Component::SafePointer<PresetSelector> (this)] (int chosen)
                        {
                            if (safe != nullptr && chosen > 0)
                            {
                                safe->processor.setCurrentProgram (chosen - 1);
                                safe->refresh();
                            }
                        });
}

void PresetSelector::refresh()
{
    shownProgram = processor.getCurrentProgram();
    name.setButtonText (juce::String (shownProgram + 1) + "  " + processor.getProgramName (shownProgram));
}
