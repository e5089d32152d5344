#pragma once

#include "common/TripleBuffer.h"
#include "physics/SpectralOperator.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>

/** Supplies the voice manager with the decomposed step for the current potential and step
    length, building it where it may take its time.

    Live, the audio thread only posts what it needs and picks up what is ready: a worker thread
    builds the operator and hands it over through an atomic pointer, and it also frees the
    operators the audio thread no longer uses. The audio thread never waits, locks or allocates
    here. Offline (and whenever no audio can run) the operator is built at once on the calling
    thread, so that a render never depends on thread timing.
*/
class SpectralOperatorBuilder
{
public:
    SpectralOperatorBuilder() = default;
    ~SpectralOperatorBuilder();

    /** Starts the worker, if it is not running. Not for the audio thread. */
    void start();

    /** Audio thread, once per block: the operator for `key`, or nullptr while the worker is still
        building it. With `buildNow` (offline) it is built on this thread. The operator returned
        before stays valid until releasePrevious: the caller moves its voices off it first.
    */
    const SpectralOperator* operatorFor (const SpectralOperator::Key& key, bool buildNow);

    /** Audio thread: no voice uses the operator that operatorFor replaced any more. */
    void releasePrevious();

    /** The operator the last call returned. */
    const SpectralOperator* current() const noexcept { return inUse; }

    /** Any thread: how many operators the worker built that operatorFor then took into use. */
    uint64_t operatorsHandedOver() const noexcept { return handedOver.load (std::memory_order_relaxed); }

private:
    void retire (SpectralOperator* op);
    void run();

    // The audio thread's side.
    SpectralOperator* inUse = nullptr;
    SpectralOperator* previous = nullptr;       // replaced, still held by voices until released
    SpectralOperator::Key lastRequest;
    bool requested = false;

    TripleBuffer<SpectralOperator::Key> request;

    std::atomic<SpectralOperator*> ready { nullptr };
    std::array<std::atomic<SpectralOperator*>, 16> retired {};

    std::atomic<uint64_t> handedOver { 0 };     // written by the audio thread only

    std::atomic<bool> quit { false };
    std::thread worker;
};
