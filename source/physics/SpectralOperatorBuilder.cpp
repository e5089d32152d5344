#include "physics/SpectralOperatorBuilder.h"

#include <chrono>

SpectralOperatorBuilder::~SpectralOperatorBuilder()
{
    quit = true;

    if (worker.joinable())
        worker.join();

    delete ready.exchange (nullptr);

    for (auto& slot : retired)
        delete slot.exchange (nullptr);

    delete inUse;
    delete previous;
}

void SpectralOperatorBuilder::start()
{
    if (! worker.joinable())
        worker = std::thread ([this] { run(); });
}

const SpectralOperator* SpectralOperatorBuilder::operatorFor (const SpectralOperator::Key& key, bool buildNow)
{
    if (buildNow || ! worker.joinable())
    {
        // Offline, or before the worker runs (no audio yet): the caller may take its time.
        if (inUse != nullptr && inUse->key == key)
            return inUse;

        // The voices may still hold the old one: it goes when they have left it (releasePrevious).
        if (previous != nullptr)
            retire (previous);

        previous = inUse;
        delete ready.exchange (nullptr);
        inUse = new SpectralOperator (key);
        return inUse;
    }

    if (inUse != nullptr && inUse->key == key)
    {
        // Back at the key in use (a knob returned to where it was): what was built meanwhile is
        // for a key passed by.
        if (auto* passed = ready.exchange (nullptr, std::memory_order_acq_rel))
            retire (passed);

        requested = false;
        return inUse;
    }

    if (! requested || lastRequest != key)
    {
        request.write (key);
        lastRequest = key;
        requested = true;
    }

    // The newest operator built replaces the one in use, for its key or an earlier one, once the
    // voices have left the one before.
    if (previous == nullptr)
    {
        if (auto* op = ready.exchange (nullptr, std::memory_order_acq_rel))
        {
            previous = inUse;
            inUse = op;
            handedOver.store (handedOver.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        }
    }

    return inUse;
}

void SpectralOperatorBuilder::releasePrevious()
{
    if (previous != nullptr)
    {
        retire (previous);
        previous = nullptr;
    }
}

void SpectralOperatorBuilder::retire (SpectralOperator* op)
{
    for (auto& slot : retired)
    {
        SpectralOperator* empty = nullptr;

        if (slot.compare_exchange_strong (empty, op, std::memory_order_acq_rel))
            return;
    }

    // Every slot taken means the worker has not run for many builds' time; freeing here is
    // better than losing the memory.
    delete op;
}

void SpectralOperatorBuilder::run()
{
    SpectralOperator::Key key;
    SpectralOperator::Basis handedOut;          // of the operator put out last, for the next transfer

    while (! quit.load())
    {
        for (auto& slot : retired)
            delete slot.exchange (nullptr, std::memory_order_acq_rel);

        // One at a time, and no faster than the audio thread takes them: the next build starts
        // once the last is taken, from the newest request (any older one is passed by).
        if (ready.load (std::memory_order_acquire) == nullptr && request.readIfFresh (key))
        {
            auto* op = new SpectralOperator (key);
            op->takeTransferFrom (handedOut);
            op->copyBasis (handedOut);
            built.store (built.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);

            // Only this thread fills the slot, and the audio thread only empties it.
            delete ready.exchange (op, std::memory_order_acq_rel);
            continue;
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
}
