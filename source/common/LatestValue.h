#pragma once

#include <array>
#include <atomic>
#include <cstddef>

/** Hands the latest value from one writer thread to one reader thread, neither ever waiting: a
    triple buffer. The writer fills its private slot and swaps it with the shared one; the reader
    swaps the shared slot for its own when a fresh value has arrived.
*/
template <typename T>
class LatestValue
{
public:
    /** Writer thread. Copies `value` in; never allocates if T does not. */
    void write (const T& value) noexcept
    {
        slots[(std::size_t) writerSlot] = value;
        writerSlot = shared.exchange (writerSlot | freshBit, std::memory_order_acq_rel) & 3;
    }

    /** Reader thread: true, with the value in `destination`, if one arrived since the last read. */
    bool readIfFresh (T& destination) noexcept
    {
        if ((shared.load (std::memory_order_acquire) & freshBit) == 0)
            return false;

        readerSlot = shared.exchange (readerSlot, std::memory_order_acq_rel) & 3;
        destination = slots[(std::size_t) readerSlot];
        return true;
    }

private:
    static constexpr int freshBit = 4;

    std::array<T, 3> slots {};
    std::atomic<int> shared { 1 };
    int writerSlot = 0;
    int readerSlot = 2;
};
