#pragma once

#include "engine/ModulationMatrix.h"
#include "common/RelaxedAtomic.h"
#include "editor/Widgets.h"

#include <juce_events/juce_events.h>

#include <array>
#include <functional>
#include <string_view>

/** Shows on the main page where modulation takes the settings it moves: each slider whose
    parameter is a modulation destination rings the value played now, from the engine's sums
    for the voice the wave display shows (Modulation::shownSums) and the slider's own value,
    through what ModulationMatrix makes of them. No ring where the destination's sum is 0.

    Refreshes thirty times a second on the message thread; it reads the sums and never waits
    for the audio thread.
*/
class ModulationMarkers : private juce::Timer
{
public:
    using Sums = std::array<RelaxedAtomic<float>, numModulationDestinations>;

    /** A destination the main page has a slider for, and the value a sum makes of its setting
        (both in the parameter's units).
    */
    struct Target
    {
        ModulationDestination destination;
        std::string_view id;
        double (*modulated) (double setting, float sum);
    };

    static const std::array<Target, 7> targets;

    /** Marks the sliders `sliderFor` finds for the targets' identifiers (those it finds). */
    ModulationMarkers (const Sums& sums, const std::function<CustomSlider* (std::string_view id)>& sliderFor);
    ~ModulationMarkers() override;

    /** Reads the sums and moves, shows or hides each ring. */
    void refresh();

private:
    void timerCallback() override;

    const Sums& sums;
    std::array<CustomSlider*, targets.size()> sliders {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModulationMarkers)
};
