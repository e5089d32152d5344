/*
 * A read raises the flag before it takes the newest wave already published, so the copy it asks
 * for usually arrives with a later read.
 */
#include "common/WaveMailbox.h"

WaveMailbox::WaveMailbox (size_t length)
{
    waves.prepareSlots ([length] (Wave& slot) { slot.reserve (length); });
}

void WaveMailbox::publish (const Wave& wave) noexcept
{
    waves.write (wave);
    wanted.store (false, std::memory_order_relaxed);
}

bool WaveMailbox::read (Wave& destination)
{
    wanted.store (true, std::memory_order_relaxed);
    waves.takeFresh();
    destination = waves.lastTaken();
    return ! destination.empty();
}
