#pragma once

#include "voice/VoiceSettings.h"
#include "physics/SpectralOperator.h"
#include "physics/SpectralWave.h"
#include "physics/StepPhases.h"
#include "common/RelaxedAtomic.h"
#include "common/WaveMailbox.h"

#include <complex>
#include <cstdint>
#include <memory>
#include <vector>

/** A voice's simulated wave function, in one of two forms:
    - stepping: the 128 values are advanced by split steps (doTimestep), in position or momentum
      space;
    - spectral: the wave is held as coefficients in the eigenbasis of the step operator
      (SpectralOperator), and a run of steps is one rotation of them. The values are then formed
      only when wanted (currentWave).

    Starting a note sets the snapshot's initial shape and takes its pre-start: as steps, as one
    rotation where an operator is at hand, or, where the pre-start may wait (live use, operators
    built on another thread), once an operator arrives.

    Audio thread only, except readPublishedWave (one reader thread) and getSpectralPublishes (any
    thread). Nothing here allocates after construction.
*/
class SimulatedWave
{
public:
    using Values = std::vector<std::complex<float>>;

    /** Exists only so a list of voices can be default-constructed first; never stepped. */
    SimulatedWave() = default;

    /** A wave (all zero, position space) stepped under the potential and step of `snapshot`. */
    explicit SimulatedWave (const VoiceSettings* snapshot);

    /** All zero, position space, stepping form, no note waiting; the operator stays. */
    void reset() noexcept;

    /** A fresh note: the snapshot's initial shape, the norm the steps keep taken from it, then
        its pre-start of preStartTimesteps steps.
    */
    void start() noexcept;

    /** The same with the initial shape shifted and scaled by `shift` and `scale` (-1 ... 1) in
        place of the snapshot's.
    */
    void start (float shift, float scale) noexcept;

    /** Takes `values` (128 of them, in momentum space if `momentumSpace`) as the wave in
        stepping form; the steps keep its norm from now on.
    */
    void set (const Values& values, bool momentumSpace);

    /** Into momentum space where the snapshot asks for it and no pre-start is waiting; true if
        the representation changed.
    */
    bool followRepresentation() noexcept;

    /** Advances the wave by one split-step Fourier step of `timestep` simulated seconds under
        the snapshot's potential, keeping the current representation.

        The step is exp (+i dt K) exp (+i dt V): a full potential phase in position space, then
        a full kinetic phase (K = -d2/dx2 on the periodic 128-point grid with unit spacing,
        eigenvalue (2 pi m / 128)^2 for wavenumber index m) in momentum space. Both factors have
        magnitude 1 and the transforms are unitary, so the norm is kept up to rounding; the
        rounding is not left to accumulate: every 16th step scales the wave back to the norm it
        started with.
    */
    void doTimestep (float timestep);

    /** The decomposed step for the snapshot's current potential and step length, or nullptr
        while there is none. A wave in spectral form under another operator returns to its values
        first (taking `pendingSteps` more steps on the way out).
    */
    void useOperator (const SpectralOperator* op, uint64_t pendingSteps = 0) noexcept;
    const SpectralOperator* getOperator() const noexcept { return spectralOperator; }

    /** Takes `op` without leaving the spectral form: a wave held as coefficients carries them into
        the new eigenbasis (see SpectralWave::carryInto), the same wave to rounding. `pendingSteps`
        steps are taken under the operator it leaves first.
    */
    void carryInto (const SpectralOperator* op, uint64_t pendingSteps = 0) noexcept;

    /** Lets a note whose long pre-start needs an operator wait for one instead of stepping
        through it.
    */
    void setPreStartMayWait (bool mayWait) noexcept { preStartMayWait = mayWait; }

    /** A note waits for an operator to take its pre-start. */
    bool isWaitingForOperator() const noexcept { return waitingForOperator; }

    /** The waiting note's pre-start as one rotation; needs an operator. */
    void startWaitingNote() noexcept;

    /** Forgets a waiting note's pre-start (the note was silenced). */
    void stopWaiting() noexcept;

    bool isSpectral() const noexcept { return spectral; }
    bool isInMomentumSpace() const noexcept { return inMomentumSpace; }

    /** From the values into the operator's eigenbasis (needs an operator). */
    void enterSpectralForm() noexcept;

    /** From the coefficients back to the values, `pendingSteps` steps on. */
    void leaveSpectralForm (uint64_t pendingSteps = 0) noexcept;

    /** Spectral form: the coefficients, for reading the wave sample by sample. */
    SpectralWave& spectralForm() noexcept { return spectralWave; }

    /** Stepping form: the values, 128 of them, interleaved real and imaginary parts. */
    const float* interleaved() const noexcept { return reinterpret_cast<const float*> (waveFunction.data()); }

    /** The values now, in the current representation (formed from the coefficients in spectral
        form, `pendingSteps` steps on). Audio thread, or any thread while no audio runs.
    */
    const Values& currentWave (uint64_t pendingSteps = 0);

    /** The values as last formed or stepped, without forming them. */
    const Values& values() const noexcept { return waveFunction; }

    /** Audio thread, at the end of a span: hands the wave to the display where it has asked
        for one since the last. Stepping form copies it; spectral form forms it (`pendingSteps`
        steps on).
    */
    void publish (uint64_t pendingSteps = 0);

    /** Message thread: copies the wave as of the last publish. */
    bool readPublishedWave (Values& destination) const;

    /** Waves formed from the coefficients because the display asked for one. Any thread. */
    uint64_t getSpectralPublishes() const noexcept { return spectralPublishes; }

    /** A pre-start of at least this many steps is applied as one rotation of the coefficients;
        the benchmark preStartCrossover finds the rotation as cheap as some 22 steps.
    */
    static constexpr uint64_t spectralPreStartFromSteps = 24;

private:
    void applyPreStartSpectrally (uint64_t steps) noexcept;

    const VoiceSettings* snapshot = nullptr;
    Values waveFunction;
    bool inMomentumSpace = false;
    float normToKeep = -1.0f;                 // sum of |psi|^2 the steps hold; < 0: take it from the wave
    uint32_t stepsSinceRescale = 0;
    StepPhases otherStepPhases;               // for a step length other than the snapshot's

    // Spectral form: the wave as coefficients under `spectralOperator`.
    const SpectralOperator* spectralOperator = nullptr;
    bool spectral = false;
    SpectralWave spectralWave;

    bool preStartMayWait = false;
    bool waitingForOperator = false;
    uint64_t pendingPreStartSteps = 0;

    std::shared_ptr<WaveMailbox> publishedWave;
    RelaxedAtomic<uint64_t> spectralPublishes { 0 };
};
