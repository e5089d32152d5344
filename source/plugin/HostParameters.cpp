/*
 * Registers the rows of ParameterTable as host parameters and finds them again by identifier.
 * createLayout runs while the tree is constructed; valuesOf and parameterOf then need a tree built
 * from that layout. Values keep the table's order, so a row's index also finds its value.
 */
#include "plugin/HostParameters.h"

#include <memory>

namespace HostParameters
{
juce::StringArray choicesOf (const ParameterTable::Row& row)
{
    juce::StringArray choices;

    for (std::size_t i = 0; i < row.numChoices; ++i)
        choices.add (textOf (row.choices[i]));

    return choices;
}

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& row : ParameterTable::rows)
    {
        // Each identifier is also the name the host shows; the text of a value is the framework's own.
        const auto id = idOf (row);
        // Audio Unit hosts order parameters by version hint first, so a parameter added later
        // needs a higher hint to leave the existing order intact.
        const juce::ParameterID parameterId { id, row.versionHint };

        switch (row.kind)
        {
            case ParameterTable::Kind::number:
                layout.add (std::make_unique<juce::AudioParameterFloat> (parameterId, id,
                                                                         juce::NormalisableRange<float> (row.start, row.end, row.interval, row.skew, row.symmetricSkew),
                                                                         row.defaultValue));
                break;

            case ParameterTable::Kind::choice:
                // The default is an index into the choices: 2.0 selects the third.
                layout.add (std::make_unique<juce::AudioParameterChoice> (parameterId, id, choicesOf (row), (int) row.defaultValue));
                break;

            case ParameterTable::Kind::toggle:
                layout.add (std::make_unique<juce::AudioParameterBool> (parameterId, id, row.defaultValue != 0.0f));
                break;
        }
    }

    return layout;
}

Snapshot::HostValues valuesOf (const juce::AudioProcessorValueTreeState& tree)
{
    Snapshot::HostValues values {};

    for (std::size_t i = 0; i < ParameterTable::size; ++i)
    {
        // This is the address of the tree's own atomic, in the parameter's units rather than 0 to
        // 1: later changes show through it, and it must not outlive the tree.
        values[i] = tree.getRawParameterValue (idOf (ParameterTable::rows[i]));
        jassert (values[i] != nullptr);
    }

    return values;
}

juce::RangedAudioParameter& parameterOf (const juce::AudioProcessorValueTreeState& tree, const ParameterTable::Row& row)
{
    auto* parameter = tree.getParameter (idOf (row));
    jassert (parameter != nullptr);
    return *parameter;
}
} // namespace HostParameters
