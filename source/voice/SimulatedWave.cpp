#include "voice/SimulatedWave.h"

#include "physics/GridTransform.h"
#include "physics/InitialShapes.h"
#include "physics/SplitStep.h"

#include <algorithm>

SimulatedWave::SimulatedWave (const VoiceSettings* s)
    : snapshot (s),
      waveFunction ((size_t) Grid::size),
      publishedWave (std::make_shared<WaveMailbox> ((size_t) Grid::size))
{
}

void SimulatedWave::reset() noexcept
{
    std::fill (waveFunction.begin(), waveFunction.end(), std::complex<float>());
    inMomentumSpace = false;
    normToKeep = -1.0f;
    stepsSinceRescale = 0;
    spectralWave.leave();
    spectral = false;
    waitingForOperator = false;
    pendingPreStartSteps = 0;
}

void SimulatedWave::start() noexcept
{
    start (snapshot->waveShift, snapshot->waveScale);
}

void SimulatedWave::start (float shift, float scale) noexcept
{
    const auto& p = *snapshot;

    float shape[Grid::size];
    const auto generated = InitialShapes::fill ((unsigned long) p.waveType, shift, scale, shape);

    waveFunction.resize ((size_t) Grid::size);
    for (size_t i = 0; i < (size_t) Grid::size; ++i)
        waveFunction[i] = generated ? std::complex<float> (shape[i]) : std::complex<float>();

    inMomentumSpace = false;
    spectralWave.leave();
    spectral = false;
    waitingForOperator = false;
    normToKeep = SplitStep::sumOfSquares (waveFunction.data());
    stepsSinceRescale = 0;

    // A long pre-start is one rotation of the coefficients; live, without an operator yet, the
    // note waits for one rather than stalling the block with thousands of steps.
    const auto preStartSteps = p.preStartTimesteps;

    if (preStartSteps >= spectralPreStartFromSteps && spectralOperator != nullptr)
    {
        applyPreStartSpectrally (preStartSteps);
    }
    else if (preStartSteps >= spectralPreStartFromSteps && preStartMayWait)
    {
        waitingForOperator = true;
        pendingPreStartSteps = preStartSteps;
    }
    else
    {
        for (uint64_t step = 0; step < preStartSteps; ++step)
            doTimestep (p.timestep);
    }
}

void SimulatedWave::set (const Values& values, bool momentumSpace)
{
    spectralWave.leave();
    spectral = false;
    waveFunction = values;
    inMomentumSpace = momentumSpace;
    normToKeep = -1.0f;
    stepsSinceRescale = 0;
}

bool SimulatedWave::followRepresentation() noexcept
{
    if (! snapshot->fft || inMomentumSpace || waitingForOperator)
        return false;

    // Coefficients are the same in either space: only the rows they are read through change.
    if (spectral)
        spectralWave.setMomentumSpace (true);
    else
        GridTransform::unitary (waveFunction.data(), true);

    inMomentumSpace = true;
    return true;
}

void SimulatedWave::doTimestep (float timestep)
{
    if (waveFunction.size() != (size_t) Grid::size)
        return;

    const auto& p = *snapshot;
    const auto* phases = &p.stepPhases;

    // The snapshot holds the phases of its own step; another step length gets its own.
    if (! (p.stepPhases.valid && timestep == p.timestep))
    {
        otherStepPhases.build (p.potential, timestep);
        phases = &otherStepPhases;
    }

    // The norm drifts by some 1e-7 a step; taking it back every 16th keeps it within 3e-6.
    SplitStep::advance (waveFunction.data(), *phases, inMomentumSpace, normToKeep, (++stepsSinceRescale & 15) == 0);
}

void SimulatedWave::useOperator (const SpectralOperator* op, uint64_t pendingSteps) noexcept
{
    if (op == spectralOperator)
        return;

    if (spectral)
        leaveSpectralForm (pendingSteps);

    spectralOperator = op;
}

void SimulatedWave::carryInto (const SpectralOperator* op, uint64_t pendingSteps) noexcept
{
    if (op == spectralOperator)
        return;

    if (spectral && op != nullptr)
    {
        if (pendingSteps > 0)
            spectralWave.advance (pendingSteps);

        spectralWave.carryInto (*op);
    }
    else if (spectral)
    {
        leaveSpectralForm (pendingSteps);
    }

    spectralOperator = op;
}

void SimulatedWave::startWaitingNote() noexcept
{
    waitingForOperator = false;
    applyPreStartSpectrally (pendingPreStartSteps);
    pendingPreStartSteps = 0;

    if (snapshot->fft)
    {
        spectralWave.setMomentumSpace (true);
        inMomentumSpace = true;
    }
}

void SimulatedWave::stopWaiting() noexcept
{
    waitingForOperator = false;
    pendingPreStartSteps = 0;
}

void SimulatedWave::enterSpectralForm() noexcept
{
    std::complex<float> positionWave[Grid::size];
    std::copy (waveFunction.begin(), waveFunction.end(), positionWave);

    if (inMomentumSpace)
        GridTransform::unitary (positionWave, false);

    spectralWave.enter (*spectralOperator, positionWave, 0, inMomentumSpace);
    spectral = true;
}

void SimulatedWave::leaveSpectralForm (uint64_t pendingSteps) noexcept
{
    // The pending steps are taken exactly, then the wave formed, as at a segment's end.
    if (pendingSteps > 0)
        spectralWave.advance (pendingSteps);

    spectralWave.toWave (waveFunction.data());
    spectralWave.leave();
    spectral = false;
}

void SimulatedWave::applyPreStartSpectrally (uint64_t steps) noexcept
{
    spectralWave.enter (*spectralOperator, waveFunction.data(), steps, false);
    spectral = true;
}

const SimulatedWave::Values& SimulatedWave::currentWave (uint64_t pendingSteps)
{
    if (spectral)
        spectralWave.toWave (waveFunction.data(), pendingSteps);

    return waveFunction;
}

void SimulatedWave::publish (uint64_t pendingSteps)
{
    // Only when the display has asked for a wave: stepping form copies it, spectral form forms it.
    if (! publishedWave->isWanted())
        return;

    if (! spectral)
    {
        publishedWave->publish (waveFunction);
    }
    else
    {
        publishedWave->publish (currentWave (pendingSteps));
        spectralPublishes = spectralPublishes + 1;
    }
}

bool SimulatedWave::readPublishedWave (Values& destination) const
{
    if (publishedWave == nullptr)
    {
        destination.clear();
        return false;
    }

    return publishedWave->read (destination);
}
