#include "engine/MpeZones.h"

#include <cmath>

void MpeZones::reset() noexcept
{
    layout.setLowerZone (15);
    layout.setUpperZone (0);
    channels.fill ({});
    pending.fill ({});
}

MpeZones::Role MpeZones::roleOf (int channel) const noexcept
{
    for (const auto& zone : { layout.getLowerZone(), layout.getUpperZone() })
    {
        if (! zone.isActive())
            continue;

        if (zone.getMasterChannel() == channel)
            return Role::master;

        if (zone.isUsingChannelAsMemberChannel (channel))
            return Role::member;
    }

    return Role::outside;
}

bool MpeZones::controller (int channel, int number, int value) noexcept
{
    if (channel < 1 || channel > 16 || (number != 101 && number != 100 && number != 6 && number != 38))
        return false;

    auto& rpn = pending[(size_t) channel - 1];

    if (number == 101)
        rpn.parameterCoarse = value;
    else if (number == 100)
        rpn.parameterFine = value;
    else if (number == 6)
        rpn.value = value;

    // RPN 6 (0, 6): the number of member channels of the zone whose master sent it.
    if (rpn.parameterCoarse == 0 && rpn.parameterFine == 6 && rpn.value >= 0)
    {
        const auto members = juce::jlimit (0, 15, rpn.value);

        if (channel == 1)
            layout.setLowerZone (members);
        else if (channel == 16)
            layout.setUpperZone (members);

        // The selection stays, as a parameter number does in MIDI; the value is spent.
        rpn.value = -1;
    }

    return true;
}

void MpeZones::endBlock() noexcept
{
    // A value that came before its parameter number waits only for the rest of its block.
    for (auto& rpn : pending)
        rpn.value = -1;
}

float MpeZones::bendRatio (int position, float semitones) noexcept
{
    // Full down (0) and full up (16383) both reach the whole range.
    const auto offset = (double) (juce::jlimit (0, 16383, position) - 8192);
    const auto share = offset < 0.0 ? offset / 8192.0 : offset / 8191.0;
    const auto range = std::isfinite (semitones) ? (double) semitones : 0.0;
    return (float) std::exp2 (share * range / 12.0);
}
