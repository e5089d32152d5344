#include "common/FaultCounter.h"
#include "editor/PluginEditor.h"
#include "plugin/PluginProcessor.h"

// The plug-in wrapper's entry point: one processor per plug-in instance, with its window.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    VorneloAudioProcessorEditor::registerAsEditor();
    return new VorneloAudioProcessor();
}

/** The faults counted by every instance of this module so far (FaultCounter::moduleTotal): the
    non-finite samples, the non-finite filter states and the limited blocks, in that order. A
    host that loaded the module finds it by name in its symbol table (tests, fuzzing); no
    plug-in format asks for it. Any thread.
*/
extern "C" __attribute__ ((visibility ("default"))) void vorneloFaultTotals (uint64_t* counts);

void vorneloFaultTotals (uint64_t* counts)
{
    const auto total = FaultCounter::moduleTotal();
    counts[0] = total.nonFiniteSamples;
    counts[1] = total.nonFiniteFilterStates;
    counts[2] = total.limitedBlocks;
}
