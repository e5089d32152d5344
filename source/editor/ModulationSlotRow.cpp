/*
 * Binds one slot's three widgets to their parameters, lays them out, and judges whether the chosen
 * source can act on the chosen destination. The parameters are found by identifiers put together
 * from the slot's number. A change in either list only calls onRoutingChange; the owner answers
 * with showReach, which stores the verdict that the knob's help and isReaching then use.
 */
#include "editor/ModulationSlotRow.h"

#include "editor/EditorAssets.h"
#include "plugin/HostParameters.h"

#include <string>

namespace
{
const ParameterTable::Row& rowOf (int slot, const char* part)
{
    // Slot 3 with "Amount" looks up "Mod 3 Amount", so the spelling has to match the table's
    // exactly.
    const auto id = "Mod " + std::to_string (slot) + " " + part;
    const auto index = ParameterTable::indexOf (id);
    jassert (index < ParameterTable::size);
    return ParameterTable::rows[index];
}

juce::String idOf (int slot, const char* part)
{
    return HostParameters::idOf (rowOf (slot, part));
}

juce::String helpOf (int slot, const char* part)
{
    return HostParameters::textOf (rowOf (slot, part).help);
}
} // namespace

const char* const ModulationSlotRow::unreachedPotential =
    "The potential is one for all voices: only the mod wheel, channel pressure, slide and a free-running LFO reach it";

ModulationSlotRow::ModulationSlotRow (VorneloAudioProcessor& processor, int slotNumber)
    : slot (slotNumber),
      number (juce::String(), juce::String (slotNumber)),
      source (processor, idOf (slotNumber, "Source"), HostParameters::choicesOf (rowOf (slotNumber, "Source"))),
      destination (processor, idOf (slotNumber, "Destination"), HostParameters::choicesOf (rowOf (slotNumber, "Destination"))),
      amount (processor, idOf (slotNumber, "Amount"), HostParameters::textOf (rowOf (slotNumber, "Amount").suffix))
{
    jassert (slot >= 1 && slot <= ModulationMatrix::numSlots);

    number.setJustificationType (juce::Justification::centred);
    // The number takes no mouse events, so the pointer over it counts as being over the row.
    number.setInterceptsMouseClicks (false, false);

    // The callback is empty until the owner sets it, and calling an empty std::function throws, so
    // it is tested at each change.
    source.onChange = [this] { if (onRoutingChange != nullptr) onRoutingChange(); };
    destination.onChange = [this] { if (onRoutingChange != nullptr) onRoutingChange(); };

    for (auto* widget : { static_cast<juce::Component*> (&number), static_cast<juce::Component*> (&source),
                          static_cast<juce::Component*> (&destination), static_cast<juce::Component*> (&amount) })
        addAndMakeVisible (widget);
}

ModulationSlotRow::~ModulationSlotRow() = default;

void ModulationSlotRow::resized()
{
    auto area = getLocalBounds();
    // A row 400 by 30 has gaps of 10: the number takes 30, the knob with its value 105, and the
    // lists share 235, of which the source gets 105 and the destination the remaining 130.
    const auto h = getHeight();
    const auto gap = h / 3;

    number.setBounds (area.removeFromLeft (h));
    number.setFont (loadFont (0, (float) h * 0.9f));

    area.removeFromLeft (gap);
    amount.setBounds (area.removeFromRight (h * 7 / 2));
    area.removeFromRight (gap);

    // One gap lies between the lists. In a very narrow row the width stops at 0 instead of going
    // negative.
    const auto lists = juce::jmax (area.getWidth() - gap, 0);
    source.setBounds (area.removeFromLeft (lists * 9 / 20));
    area.removeFromLeft (gap);
    destination.setBounds (area);
}

ModulationSource ModulationSlotRow::getSource() const noexcept
{
    // The index is cast straight to the enumeration, so the list's items must stand in its order.
    // Index 0, the -1 of a list showing nothing and anything past the end all give off.
    const auto index = source.getSelectedItemIndex();
    return index > 0 && index < (int) numModulationSources ? (ModulationSource) index : ModulationSource::off;
}

ModulationDestination ModulationSlotRow::getDestination() const noexcept
{
    const auto index = destination.getSelectedItemIndex();
    return index > 0 && index < (int) numModulationDestinations ? (ModulationDestination) index : ModulationDestination::off;
}

bool ModulationSlotRow::reaches (ModulationSource from, ModulationDestination to, bool lfoRetriggers) noexcept
{
    // Only a global destination can be out of reach, and a slot without a source is not reported
    // as failing.
    if (! ModulationMatrix::isGlobal (to) || from == ModulationSource::off)
        return true;

    // A retriggering LFO runs for each note, so it is ruled out here whatever isGlobal says of it.
    return ModulationMatrix::isGlobal (from) && ! (from == ModulationSource::lfo && lfoRetriggers);
}

void ModulationSlotRow::showReach (bool lfoRetriggers)
{
    reaching = reaches (getSource(), getDestination(), lfoRetriggers);
    // Only the look changes: the knob can still be turned while dimmed.
    amount.setAlpha (reaching ? 1.0f : 0.35f);
}

juce::String ModulationSlotRow::getHelpText (const juce::Component* component) const
{
    if (component == &amount)
        return reaching ? helpOf (slot, "Amount") : juce::String (unreachedPotential);

    if (component == &source)
        return helpOf (slot, "Source");

    if (component == &destination)
        return helpOf (slot, "Destination");

    return {};
}
