#pragma once

#include "engine/ParameterTable.h"
#include "engine/Snapshot.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** The rows of ParameterTable as the framework's host parameters. */
namespace HostParameters
{
/** One parameter per row, in the table's order. */
juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

/** A row's choices as the framework's list (empty for a row without choices). */
juce::StringArray choicesOf (const ParameterTable::Row& row);

/** Where `tree` keeps each row's value, in the table's order, for Snapshot::update. A lookup by
    identifier allocates: done once, when the tree is made.
*/
Snapshot::HostValues valuesOf (const juce::AudioProcessorValueTreeState& tree);

/** The tree's parameter of `row`. */
juce::RangedAudioParameter& parameterOf (const juce::AudioProcessorValueTreeState& tree, const ParameterTable::Row& row);

/** Text of the table (UTF-8) as the framework's. */
inline juce::String textOf (std::string_view text) { return juce::String::fromUTF8 (text.data(), (int) text.size()); }

/** A row's identifier as the framework's text. */
inline juce::String idOf (const ParameterTable::Row& row) { return textOf (row.id); }
} // namespace HostParameters
