#pragma once

#include "engine/ModulationMatrix.h"
#include "plugin/PluginProcessor.h"
#include "editor/Widgets.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** One slot of the modulation matrix on the modulation page, left to right: the slot's number,
    its source and destination, and its amount on a knob centred on 0, each bound to its
    parameter ("Mod N Source", "Mod N Destination", "Mod N Amount").

    A slot that cannot reach its destination (a source of each note's own routed to a potential,
    which is one for all voices) shows it: its knob is dimmed and explains why.
*/
class ModulationSlotRow : public juce::Component
{
public:
    /** Slot `slot`, 1 to ModulationMatrix::numSlots. */
    ModulationSlotRow (VorneloAudioProcessor& processor, int slot);
    ~ModulationSlotRow() override;

    /** Widgets the row's height high, a third of it apart: the number in a square, the knob in a
        square with its value in two and a half more, the lists sharing the rest.
    */
    void resized() override;

    /** What the lists show now (off while a list shows nothing). */
    ModulationSource getSource() const noexcept;
    ModulationDestination getDestination() const noexcept;

    /** Whether `source` reaches `destination`: always, but for a source of each note's own (the
        LFO too where it restarts with each note) routed to a potential.
    */
    static bool reaches (ModulationSource source, ModulationDestination destination, bool lfoRetriggers) noexcept;

    /** Dims the knob and gives it the explanation where the slot does not reach. */
    void showReach (bool lfoRetriggers);

    /** Whether the slot reached its destination when last shown. */
    bool isReaching() const noexcept { return reaching; }

    /** The help line for one of the row's widgets, or empty. */
    juce::String getHelpText (const juce::Component* component) const;

    /** Called when the source or the destination changes, by the player or by the host. */
    std::function<void()> onRoutingChange;

    /** Why a slot to a potential does nothing. */
    static const char* const unreachedPotential;

    const int slot;
    juce::Label number;
    CustomComboBox source, destination;
    CustomKnob amount;

private:
    bool reaching = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModulationSlotRow)
};
