#pragma once

#include <array>
#include <atomic>
#include <cstddef>

/** Hands the latest value from one writer thread to one reader thread, neither ever waiting.

    Three slots: the writer fills its private slot and exchanges it with the shared one, marking
    it fresh; the reader exchanges the shared slot for its own private one when a fresh value has
    arrived, and reads out of its private slot. A value the writer is filling is never the one
    the reader reads, and the reader always gets the newest value written before its exchange.
*/
template <typename T>
class TripleBuffer
{
public:
    /** Before either thread uses the buffer: `prepare` is called once on each slot, for example
        to reserve room so that later writes do not allocate.
    */
    template <typename Prepare>
    void prepareSlots (Prepare&& prepare)
    {
        for (auto& slot : slots)
            prepare (slot);
    }

    /** Writer thread. Copies `value` in; never allocates if copying T into a slot does not. */
    void write (const T& value) noexcept
    {
        slots[(std::size_t) writerSlot] = value;
        writerSlot = shared.exchange (writerSlot | freshBit, std::memory_order_acq_rel) & slotBits;
    }

    /** Reader thread: takes the newest value if one arrived since the reader last took one, and
        says whether it did.
    */
    bool takeFresh() noexcept
    {
        if ((shared.load (std::memory_order_acquire) & freshBit) == 0)
            return false;

        readerSlot = shared.exchange (readerSlot, std::memory_order_acq_rel) & slotBits;
        return true;
    }

    /** Reader thread: the value taken last (a default T, or what prepareSlots left, before any). */
    const T& lastTaken() const noexcept { return slots[(std::size_t) readerSlot]; }

    /** Reader thread: true, with the value in `destination`, if one arrived since the last read. */
    bool readIfFresh (T& destination) noexcept
    {
        if (! takeFresh())
            return false;

        destination = lastTaken();
        return true;
    }

private:
    // The shared index carries the slot number in its low bits and whether it holds a value the
    // reader has not taken yet in freshBit.
    static constexpr int slotBits = 3;
    static constexpr int freshBit = 4;

    std::array<T, 3> slots {};
    std::atomic<int> shared { 1 };
    int writerSlot = 0;
    int readerSlot = 2;
};
