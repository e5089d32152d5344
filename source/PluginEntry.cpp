#include "PluginEditor.h"
#include "PluginProcessor.h"

// The plug-in wrapper's entry point: one processor per plug-in instance, with its window.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    VorneloAudioProcessorEditor::registerAsEditor();
    return new VorneloAudioProcessor();
}
