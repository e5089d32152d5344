#pragma once

#include "voice/Voice.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>

/** Which voice the wave display shows: the voice shown, then the voices that started a note
    while it was, waiting their turn in the order they came. A shown voice keeps the display
    until it falls silent or is released; then the first waiting voice still sounding takes it.

    The audio thread changes the choice and publishes it as an index into the pool's voices; any
    thread reads that index. Nothing here allocates, waits or locks.
*/
template <size_t capacity>
class DisplayChoice
{
public:
    /** Nothing shown, nothing waiting. */
    void clear() noexcept
    {
        shownVoice = nullptr;
        queueLength = 0;
    }

    /** A voice that starts a note: shown if nothing is, otherwise waiting (once). */
    void offer (Voice* voice) noexcept
    {
        if (shownVoice == nullptr)
        {
            shownVoice = voice;
            return;
        }

        const auto end = queue.begin() + (std::ptrdiff_t) queueLength;

        if (std::find (queue.begin(), end, voice) == end && queueLength < queue.size())
            queue[queueLength++] = voice;
    }

    /** Takes a voice out of the waiting ones (it stays shown if it is). */
    void removeFromQueue (Voice* voice) noexcept
    {
        const auto end = queue.begin() + (std::ptrdiff_t) queueLength;
        queueLength = (size_t) (std::remove (queue.begin(), end, voice) - queue.begin());
    }

    /** A voice released: it waits no more, and if it was shown, the next sounding one is. */
    void release (Voice* voice) noexcept
    {
        removeFromQueue (voice);

        if (shownVoice == voice)
            showNextSounding();
    }

    /** After rendering: a shown voice that has fallen silent gives way. True if the choice moved. */
    bool moveOnFromSilence() noexcept
    {
        if (shownVoice == nullptr || ! shownVoice->isSilent())
            return false;

        showNextSounding();
        return true;
    }

    /** Publishes the shown voice as its index from `firstVoice`, or -1 for none. */
    void publish (const Voice* firstVoice) noexcept
    {
        published.store (shownVoice != nullptr ? (int) (shownVoice - firstVoice) : -1, std::memory_order_release);
    }

    /** Any thread: the index published last, or -1. */
    int publishedIndex() const noexcept { return published.load (std::memory_order_acquire); }

    Voice* shown() const noexcept { return shownVoice; }
    size_t numWaiting() const noexcept { return queueLength; }
    Voice* waiting (size_t index) const noexcept { return queue[index]; }

private:
    void showNextSounding() noexcept
    {
        shownVoice = nullptr;
        size_t taken = 0;

        while (taken < queueLength && shownVoice == nullptr)
        {
            auto* next = queue[taken++];

            if (next != nullptr && ! next->isSilent())
                shownVoice = next;
        }

        std::move (queue.begin() + (std::ptrdiff_t) taken, queue.begin() + (std::ptrdiff_t) queueLength, queue.begin());
        queueLength -= taken;
    }

    Voice* shownVoice = nullptr;
    std::array<Voice*, capacity> queue {};
    size_t queueLength = 0;
    std::atomic<int> published { -1 };
};
