#include "PluginProcessor.h"

// The plug-in wrapper's entry point: one processor per plug-in instance.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VorneloAudioProcessor();
}
