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
    if (inUse != nullptr && inUse->key == key)
        return inUse;

    // The voices may still hold the old one: it goes when they have left it (releasePrevious).
    if (inUse != nullptr)
    {
        if (previous != nullptr)
            retire (previous);

        previous = inUse;
        inUse = nullptr;
    }

    if (buildNow || ! worker.joinable())
    {
        // Offline, or before the worker runs (no audio yet): the caller may take its time.
        delete ready.exchange (nullptr);
        inUse = new SpectralOperator (key);
        return inUse;
    }

    if (! requested || lastRequest != key)
    {
        request.write (key);
        lastRequest = key;
        requested = true;
    }

    if (auto* op = ready.exchange (nullptr, std::memory_order_acq_rel))
    {
        if (op->key == key)
        {
            inUse = op;
            handedOver.store (handedOver.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        }
        else
            retire (op);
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

    while (! quit.load())
    {
        for (auto& slot : retired)
            delete slot.exchange (nullptr, std::memory_order_acq_rel);

        // Only the newest request counts; one the audio thread has moved past is dropped there.
        if (request.readIfFresh (key))
        {
            delete ready.exchange (new SpectralOperator (key), std::memory_order_acq_rel);
            continue;
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
}
