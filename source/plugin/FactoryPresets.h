#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** The factory bank: named sounds, each a saved state embedded in the build from presets/.
    presets/bank.tsv lists them in order: the state file, the name and what the sound does.
*/
struct FactoryPreset
{
    juce::String name;
    juce::String description;
    juce::MemoryBlock state;
};

/** The bank in its order; the first is the sound of a new instance. */
const std::vector<FactoryPreset>& factoryPresets();

/** The index of the preset named `nameOrNumber` (case aside), or of the preset with that number
    (counted from 1, as the list shows them); -1 if there is none.
*/
int findFactoryPreset (const juce::String& nameOrNumber);
