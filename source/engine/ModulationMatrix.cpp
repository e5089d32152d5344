/*
 * Adds up amount times source over the active slots into one sum per destination, then turns each
 * sum into a ratio, a gain or a setting held within its range.
 */
#include "engine/ModulationMatrix.h"

#include "engine/ParameterTable.h"

#include <algorithm>
#include <cmath>

namespace
{
// `id` must name a row: for an unknown one indexOf gives the table's size, one past the last row.
constexpr const ParameterTable::Row& rowOf (std::string_view id) noexcept
{
    return ParameterTable::rows[ParameterTable::indexOf (id)];
}

/** `value` within the range of the parameter `row`; a value that is not a number stays so. */
float within (const ParameterTable::Row& row, float value) noexcept
{
    return value < row.start ? row.start : (value > row.end ? row.end : value);
}
} // namespace

ModulationMatrix::Destinations ModulationMatrix::sum (const Sources& sources) const noexcept
{
    Destinations sums {};

    // Slots sharing a destination add up, unclamped: 0.5 of a source at 1 and 0.25 of one at -1
    // give 0.25.
    for (const auto& slot : slots)
        if (slot.isActive())
            sums[(size_t) slot.destination] += slot.amount * sources[(size_t) slot.source];

    return sums;
}

bool ModulationMatrix::routesTo (ModulationDestination destination) const noexcept
{
    return std::any_of (slots.begin(), slots.end(), [destination] (const ModulationSlot& slot) { return slot.isActive() && slot.destination == destination; });
}

bool ModulationMatrix::reads (ModulationSource source) const noexcept
{
    return std::any_of (slots.begin(), slots.end(), [source] (const ModulationSlot& slot) { return slot.isActive() && slot.source == source; });
}

bool ModulationMatrix::movesVoices() const noexcept
{
    return std::any_of (slots.begin(), slots.end(), [] (const ModulationSlot& slot) { return slot.isActive() && ! isGlobal (slot.destination); });
}

float ModulationMatrix::pitchRatio (float sum) noexcept
{
    return std::exp2 (sum);
}

float ModulationMatrix::levelGain (float sum) noexcept
{
    // A sum of 0.25 is 6 dB, a gain of about 2; 0 gives exactly 1.
    return std::pow (10.0f, 24.0f * sum / 20.0f);
}

float ModulationMatrix::filterRatio (float sum) noexcept
{
    return std::exp2 (6.0f * sum);
}

float ModulationMatrix::filterFrequency (float setting, float sum) noexcept
{
    // 1000 Hz at a sum of 0.5 becomes 8000 Hz; at 1 it would be 64000 and stops at 20000.
    return within (rowOf ("Filter Frequency"), setting * filterRatio (sum));
}

float ModulationMatrix::simulationSpeed (float setting, float sum) noexcept
{
    // The sum multiplies, so a speed of 0 stays 0 whatever the modulation.
    return within (rowOf ("Simulated sec / Real sec"), setting * std::exp2 (4.0f * sum));
}

float ModulationMatrix::stereoize (float setting, float sum) noexcept
{
    // The snapshot holds stereoize as 0 ... 1, the host as percent.
    const auto value = setting + sum;
    // The table's row runs 0 ... 100, so its range cannot serve here.
    return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}

float ModulationMatrix::waveShape (float setting, float sum) noexcept
{
    // Wave Scale's row has the same range, so this one serves both.
    return within (rowOf ("Wave Shift"), setting + sum);
}

float ModulationMatrix::potentialAmount (float setting, float sum) noexcept
{
    return within (rowOf ("Potential Amount 1"), setting + 100.0f * sum);
}
