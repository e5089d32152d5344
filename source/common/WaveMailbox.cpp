#include "common/WaveMailbox.h"

WaveMailbox::WaveMailbox (size_t length)
{
    for (auto& slot : slots)
        slot.reserve (length);
}

void WaveMailbox::publish (const Wave& wave) noexcept
{
    slots[(size_t) writerSlot] = wave;
    writerSlot = sharedSlot.exchange (writerSlot | freshBit, std::memory_order_acq_rel) & 3;
    wanted.store (false, std::memory_order_relaxed);
}

bool WaveMailbox::read (Wave& destination)
{
    wanted.store (true, std::memory_order_relaxed);

    if ((sharedSlot.load (std::memory_order_acquire) & freshBit) != 0)
        readerSlot = sharedSlot.exchange (readerSlot, std::memory_order_acq_rel) & 3;

    destination = slots[(size_t) readerSlot];
    return ! destination.empty();
}

