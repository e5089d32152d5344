#pragma once

#include "Parameter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <complex>
#include <memory>
#include <vector>

/** Envelope stages of a voice; Idle means silent. */
enum EnvelopeState
{
    Idle = 0,
    Attack = 1,
    Decay = 2,
    Sustain = 3,
    Release = 4
};

/** A value the audio thread writes and another thread may read at any time. Relaxed ordering:
    readers need the value itself, not the memory around it. Copying copies the current value.
*/
template <typename T>
class RelaxedAtomic
{
public:
    RelaxedAtomic (T initial = {}) noexcept : value (initial) {}
    RelaxedAtomic (const RelaxedAtomic& other) noexcept : value (other.load()) {}
    RelaxedAtomic& operator= (const RelaxedAtomic& other) noexcept { store (other.load()); return *this; }
    RelaxedAtomic& operator= (T newValue) noexcept { store (newValue); return *this; }
    operator T() const noexcept { return load(); }

    T load() const noexcept { return value.load (std::memory_order_relaxed); }
    void store (T newValue) noexcept { value.store (newValue, std::memory_order_relaxed); }

private:
    std::atomic<T> value;
};

/** Hands the latest copy of a wave function from the audio thread to one reader on another
    thread, with neither side ever waiting: a triple buffer. The writer fills its private slot
    and exchanges it with the shared slot; the reader exchanges the shared slot for its own
    private slot when a fresh copy has arrived, and copies out of its private slot.
*/
class WaveMailbox
{
public:
    using Wave = std::vector<std::complex<float>>;

    WaveMailbox();

    /** Audio thread. Never allocates once the slots have the wave's length. */
    void publish (const Wave& wave) noexcept;

    /** Reader thread (one at a time). Copies the latest published wave into destination;
        returns false, leaving destination empty, while nothing has been published.
    */
    bool read (Wave& destination);

private:
    static constexpr int freshBit = 4;

    std::array<Wave, 3> slots;
    std::atomic<int> sharedSlot { 1 };
    int writerSlot = 0;
    int readerSlot = 2;
};

/** One voice: a simulated wave function played as a single-cycle wavetable, with glide,
    envelope, an envelope-following low-pass filter and stereo placement by read position.

    Every member is written by the audio thread only. The display reads `envelopeState` (an
    atomic) and takes its copy of the wave through `readPublishedWave`, which never blocks the
    audio thread; `waveFunction` itself is not for other threads.
*/
class WavetableOscillator
{
public:
    /** Exists only so a list of voices can be default-constructed first; never rendered. */
    WavetableOscillator() = default;

    explicit WavetableOscillator (const Parameter* parameters);

    /** Starts a note (MIDI note and velocity 0 ... 127) on this voice, whatever its stage. */
    void noteOn (int noteNumber, int velocity);

    /** Adds this voice's output for samples start <= i < end into both channels. */
    void renderSamples (float* left, float* right, int start, int end);

    /** Advances waveFunction by one split-step Fourier step of `timestep` simulated seconds under
        the snapshot's potential, keeping the current representation.

        The step is exp (+i dt K) exp (+i dt V): a full potential phase in position space, then
        a full kinetic phase (K = -d2/dx2 on the periodic 128-point grid with unit spacing,
        eigenvalue (2 pi m / 128)^2 for wavenumber index m) in momentum space. Both factors have
        magnitude 1 and the transforms are unitary, so the norm is kept up to rounding.
    */
    void doTimestep (float timestep);

    /** Unitary discrete Fourier transform: y_k = N^-1/2 sum_j x_j exp (-+2 pi i jk / N), the minus
        sign for forward. Forward then backward returns the input up to rounding.
    */
    static std::vector<std::complex<float>> fft (std::vector<std::complex<float>> data, bool forward);

    /** The number of simulation steps to run before the next sample, `samplesPerStep` being the
        audio samples per step; advances stepAccumulator. A changed setting (or a NaN) restarts
        the count and runs no step for that sample; with the simulation off nothing is counted.
    */
    int stepsDueForNextSample (double samplesPerStep, bool simulating) noexcept;

    /** Message thread: copies the wave as of the end of the last rendered span. */
    bool readPublishedWave (std::vector<std::complex<float>>& destination) const;

    int note = -1;
    std::vector<std::complex<float>> waveFunction;
    float sampleRate = 0.0f;                  // Hz
    const Parameter* parameters = nullptr;
    bool inMomentumSpace = false;
    RelaxedAtomic<int> envelopeState { Idle };
    float envelopeLevel = 0.0f;               // 0 ... 1
    float velocityGain = 0.0f;
    float startFrequency = 0.0f;              // Hz, where the current glide started
    float targetFrequency = 0.0f;             // Hz, pitch of the current note
    float currentFrequency = 0.0f;            // Hz, 0 until the voice has played a note
    float readPosition = 0.0f;                // grid points, 0 <= position < 128
    float readIncrement = 0.0f;               // grid points per sample
    std::shared_ptr<juce::SingleThreadedIIRFilter> filter;
    double stepAccumulator = 0.0;             // samples counted toward the next step
    double lastSamplesPerTimestep = 0.0;

private:
    /** fft() in place, for the grid length; other lengths fall back to fft(). */
    static void transformInPlace (std::vector<std::complex<float>>& data, bool forward);

    // What the filter's coefficients were made for; they are remade only when one changes.
    float filterCutoff = -1.0f;
    float filterResonance = -1.0f;
    float filterSampleRate = -1.0f;

    std::shared_ptr<WaveMailbox> publishedWave;
};
