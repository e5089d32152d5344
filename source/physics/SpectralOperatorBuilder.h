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
    here. Until a new operator is ready the voices keep the one they have, so that a moving knob
    never costs the audio thread more than a still one. The worker builds one operator at a time,
    always for the newest key posted, and starts the next only once the audio thread has taken the
    last: however fast a knob moves, it builds no more often than the audio can use. With each it
    computes the transfer from the one before (SpectralOperator::takeTransferFrom), so that a voice
    moves over with one matrix-vector product.

    Offline (and whenever no audio can run) the operator is built at once on the calling thread,
    so that a render never depends on thread timing.
*/
class SpectralOperatorBuilder
{
public:
    SpectralOperatorBuilder() = default;
    ~SpectralOperatorBuilder();

    /** Starts the worker, if it is not running. Not for the audio thread. */
    void start();

    /** Audio thread, once per block: the operator for `key`, built on this thread if `buildNow`
        (offline). Live, while the worker builds it, the newest operator at hand: the one in use, or
        one the worker finished for a key posted earlier (the knob has moved on since), which is
        closer. nullptr only before the first. The operator returned before stays valid until
        releasePrevious, and no other replaces it before then: the caller moves its voices off it
        first, over as many blocks as it likes.
    */
    const SpectralOperator* operatorFor (const SpectralOperator::Key& key, bool buildNow);

    /** Audio thread: no voice uses the operator that operatorFor replaced any more. */
    void releasePrevious();

    /** The operator the last call returned. */
    const SpectralOperator* current() const noexcept { return inUse; }

    /** Audio thread: true while the operator returned before is still held (releasePrevious not
        yet called).
    */
    bool isReplacing() const noexcept { return previous != nullptr; }

    /** Any thread: how many operators the worker built that operatorFor then took into use. */
    uint64_t operatorsHandedOver() const noexcept { return handedOver.load (std::memory_order_relaxed); }

    /** Any thread: how many operators the worker has built. */
    uint64_t operatorsBuilt() const noexcept { return built.load (std::memory_order_relaxed); }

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
    std::atomic<uint64_t> built { 0 };          // written by the worker only

    std::atomic<bool> quit { false };
    std::thread worker;
};
