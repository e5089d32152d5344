/*
 * Plays an evolving complex wave of 128 points as a looped waveform and hands copies of it to a
 * display thread. A note start on an idle voice fills waveFunction and runs the pre-start steps;
 * renderSamples then goes sample by sample, running the simulation steps that are due, reading the
 * wave and applying glide, envelope, filter and stereo gains. inMomentumSpace records which
 * representation waveFunction is in, and doTimestep relies on it and leaves it unchanged. Once per
 * rendered span the envelope stage is stored and the wave is published.
 */
#include "WavetableOscillator.h"

#include "Wavetable.h"

#include <pocketfft_hdronly.h>

#include <cmath>

//==============================================================================
WaveMailbox::WaveMailbox()
{
    // Reserving here lets publish copy a grid-length wave into any slot without allocating.
    for (auto& slot : slots)
        slot.reserve (Wavetable::SIZE);
}

void WaveMailbox::publish (const Wave& wave) noexcept
{
    slots[(size_t) writerSlot] = wave;
    // The low two bits are a slot index and freshBit marks unread data. The first publish fills
    // slot 0, stores 4 and gets slot 1 back to write next.
    writerSlot = sharedSlot.exchange (writerSlot | freshBit, std::memory_order_acq_rel) & 3;
}

bool WaveMailbox::read (Wave& destination)
{
    // Swapping without a fresh mark would trade the newest wave for an older one, so repeated
    // reads keep using the same private slot.
    if ((sharedSlot.load (std::memory_order_acquire) & freshBit) != 0)
        readerSlot = sharedSlot.exchange (readerSlot, std::memory_order_acq_rel) & 3;

    destination = slots[(size_t) readerSlot];
    return ! destination.empty();
}

//==============================================================================
WavetableOscillator::WavetableOscillator (const Parameter* snapshot)
    : parameters (snapshot),
      filter (std::make_shared<juce::SingleThreadedIIRFilter>()),
      publishedWave (std::make_shared<WaveMailbox>())
{
}

std::vector<std::complex<float>> WavetableOscillator::fft (std::vector<std::complex<float>> data, bool forward)
{
    std::vector<std::complex<float>> result (data.size());

    if (data.empty())
        return result;

    // Scaling by 1/sqrt(N) in both directions makes a round trip neutral; the empty case has
    // returned before this division.
    const auto scale = (float) (1.0 / std::sqrt ((double) data.size()));
    pocketfft::c2c<float> ({ data.size() },
                           { sizeof (std::complex<float>) },
                           { sizeof (std::complex<float>) },
                           { 0 },
                           forward,
                           data.data(),
                           result.data(),
                           scale,
                           1);
    return result;
}

void WavetableOscillator::doTimestep (float timestep)
{
    const auto n = waveFunction.size();
    const auto& p = *parameters;

    // The snapshot holds the phase factors for its own step length.
    const auto tabulated = timestep == p.timestep && p.potentialPhases.size() == n && p.kineticPhases.size() == n;

    // The potential factor is a pointwise product only in position space. Either representation
    // costs two transforms per step: this one and the forward one, or the forward one and the
    // last.
    if (inMomentumSpace)
        transformInPlace (waveFunction, false);

    for (size_t j = 0; j < n; ++j)
        waveFunction[j] = waveFunction[j] * (tabulated ? p.potentialPhases[j]
                                                       : Parameter::potentialPhase (j < p.potential.size() ? p.potential[j] : 0.0f, timestep));

    transformInPlace (waveFunction, true);

    for (size_t q = 0; q < n; ++q)
        waveFunction[q] = waveFunction[q] * (tabulated ? p.kineticPhases[q] : Parameter::kineticPhase (n, q, timestep));

    if (! inMomentumSpace)
        transformInPlace (waveFunction, false);
}

void WavetableOscillator::transformInPlace (std::vector<std::complex<float>>& data, bool forward)
{
    // The same plan and scaling as fft(), without its copies, allocations and plan-cache lock.
    static const pocketfft::detail::pocketfft_c<float> plan (Wavetable::SIZE);
    static const auto scale = (float) (1.0 / std::sqrt ((double) Wavetable::SIZE));

    // The plan and scale are fixed to the grid length, so any other length must not reach exec.
    if (data.size() != Wavetable::SIZE)
    {
        data = fft (data, forward);
        return;
    }

    plan.exec (reinterpret_cast<pocketfft::detail::cmplx<float>*> (data.data()), scale, forward);
}

void WavetableOscillator::noteOn (int noteNumber, int velocity)
{
    const auto& p = *parameters;

    note = noteNumber;
    // Equal temperament around note 69: note 81 gives 440 * 2^(12/12) = 880 Hz.
    targetFrequency = 440.0f * std::pow (2.0f, (float) (noteNumber - 69) / 12.0f);

    // The first note of a voice starts on pitch; later ones glide from where the voice is.
    if (currentFrequency == 0.0f)
        currentFrequency = targetFrequency;

    startFrequency = currentFrequency;
    readIncrement = (128.0f / sampleRate) * currentFrequency;

    // Only an idle voice gets a new wave; a sounding one keeps its evolved wave and read position,
    // so the waveform does not jump.
    if (envelopeState == Idle)
    {
        const auto wave = Wavetable::generate ((unsigned long) p.waveType, p.waveShift, p.waveScale).to<std::complex<float>>();

        // An unknown shape yields an empty list; zeros of full length keep the indexing in
        // renderSamples valid.
        if (wave.size() == Wavetable::SIZE)
            waveFunction = wave.vector();
        else
            waveFunction.assign (Wavetable::SIZE, {});

        inMomentumSpace = false;

        const auto preStartSteps = p.preStartTimesteps;

        for (uint64_t step = 0; step < preStartSteps; ++step)
            doTimestep (p.timestep);

        readPosition = 0.0f;
    }

    if (p.fft && ! inMomentumSpace)
    {
        waveFunction = fft (waveFunction, true);
        inMomentumSpace = true;
    }

    // A restart during attack, decay or release keeps the gain it started with.
    if (envelopeState == Idle || envelopeState == Sustain)
    {
        // Velocity maps linearly to -20 ... 0 dB: 127 gives gain 1, 64 gives about -9.9 dB or
        // 0.32, and 0 gives 0.1.
        const auto decibels = (float) (velocity * 20) / 127.0f - 20.0f;
        velocityGain = juce::Decibels::decibelsToGain (decibels);
    }

    envelopeState = Attack;

    // The attack grows multiplicatively and needs a non-zero start.
    if (envelopeLevel < 0.01f)
        envelopeLevel = 0.01f;
}

void WavetableOscillator::renderSamples (float* left, float* right, int start, int end)
{
    // An idle voice publishes nothing, so the reader keeps the last wave it was given.
    if (envelopeState == Idle)
        return;

    const auto& p = *parameters;
    const auto sampleType = p.sampleType;
    const auto& gains = p.stereoGains;
    auto stage = envelopeState.load();

    for (int i = start; i < end; ++i)
    {
        const auto position = readPosition;

        for (auto steps = stepsDueForNextSample ((double) p.samplesPerTimestep, p.schroedinger); steps > 0; --steps)
            doTimestep (p.timestep);

        // Linear interpolation between neighbouring grid points, wrapping from 127 to 0.
        const auto below = std::floor ((double) position);
        // At a whole-numbered position both indices are equal and the interpolation term is zero.
        const auto above = std::ceil ((double) position);
        const auto s0 = Parameter::convertSample (sampleType, waveFunction[(size_t) below]);
        const auto s1 = Parameter::convertSample (sampleType, waveFunction[(size_t) above % Wavetable::SIZE]);
        const auto sample = (float) ((double) s0 + ((double) position - below) * (double) (s1 - s0));

        if (targetFrequency != currentFrequency)
        {
            const auto glideTime = p.portamento;
            // True while the pitch is still on the starting side of the target. Once a step passes
            // the target, the next sample snaps to it.
            const auto stillGliding = (targetFrequency > currentFrequency && targetFrequency > startFrequency)
                                   || (targetFrequency < currentFrequency && targetFrequency < startFrequency);

            // The glide is linear in Hz: 440 to 880 Hz in 0.5 s at 44100 Hz adds about 0.02 Hz per
            // sample.
            if (glideTime != 0.0f && stillGliding)
                currentFrequency += ((targetFrequency - startFrequency) / glideTime) / sampleRate;
            else
                currentFrequency = targetFrequency;

            readIncrement = (128.0f / sampleRate) * currentFrequency;
        }

        const auto x = envelopeLevel * velocityGain * sample;

        readPosition = std::fmod (readIncrement + position, 128.0f);

        switch (stage)
        {
            case Attack:
                // Exponential growth: with attack 0.001, going from 0.01 to 1 takes about 4,600
                // samples.
                envelopeLevel = p.attack * envelopeLevel + envelopeLevel;

                if (envelopeLevel >= 1.0f)
                {
                    envelopeLevel = 1.0f;
                    stage = Decay;
                }
                break;

            case Decay:
            {
                // The gap is taken before the update and shrinks by the factor 1 - decay per
                // sample. A negative gap, as when sustain is raised above the level, ends the
                // stage at once.
                const auto gap = envelopeLevel - p.sustain;
                envelopeLevel = envelopeLevel - gap * p.decay;

                if (gap < 9.9999994e-8f)
                {
                    envelopeLevel = p.sustain;
                    stage = Sustain;
                }
                break;
            }

            case Release:
                envelopeLevel = p.release * envelopeLevel;

                // Multiplying never reaches zero, so a small threshold ends the note. The rest of
                // the span still runs with zero input, letting the filter ring on until the span
                // ends.
                if (envelopeLevel < 9.9999994e-8f)
                {
                    envelopeLevel = 0.0f;
                    stage = Idle;
                }
                break;

            default:
                break;
        }

        // The cutoff follows the envelope around its sustain level, kept between a quarter of
        // the set frequency and 1 Hz below Nyquist. Where the two bounds cross (a set frequency
        // above twice Nyquist, at low sample rates) Nyquist wins: a biquad tuned above it is
        // unstable.
        auto cutoff = p.filterFrequency + (envelopeLevel - p.sustain) * (p.filterEnvelopeAmount * p.filterFrequency);
        // With a set frequency of 1000 Hz, amount 2 and sustain 0.5, level 1 gives 2000 Hz, while
        // level 0 gives 0 and is raised to 250 Hz.
        cutoff = std::max (p.filterFrequency * 0.25f, cutoff);
        cutoff = std::min (sampleRate * 0.5f - 1.0f, cutoff);

        // The coefficients only change with the cutoff (or the resonance or rate).
        if (! (cutoff == filterCutoff && p.filterResonance == filterResonance && sampleRate == filterSampleRate))
        {
            filter->setCoefficients (juce::IIRCoefficients::makeLowPass ((double) sampleRate, (double) cutoff, (double) p.filterResonance));
            filterCutoff = cutoff;
            filterResonance = p.filterResonance;
            filterSampleRate = sampleRate;
        }

        const auto y = filter->processSingleSampleRaw (x);

        left[i] += gains[(size_t) position] * y;
        // The right channel reads the table mirrored: position 0 uses entry 0 on the left and 127
        // on the right. At 127.5 the difference of -0.5 truncates to entry 0.
        right[i] += gains[(size_t) (int) (127.0f - position)] * y;
    }

    // The stage is kept in a local during the loop, so other threads see it change only at span
    // ends.
    envelopeState = stage;
    publishedWave->publish (waveFunction);
}

int WavetableOscillator::stepsDueForNextSample (double samplesPerStep, bool simulating) noexcept
{
    // The negated equality is also true for NaN, which therefore never reaches the counting below.
    if (! (samplesPerStep == lastSamplesPerTimestep))
    {
        lastSamplesPerTimestep = samplesPerStep;
        stepAccumulator = 0.0;
        return 0;
    }

    // The accumulator is left alone here, so counting resumes where it stopped.
    if (! simulating)
        return 0;

    auto t = stepAccumulator;
    auto steps = 0;

    if (samplesPerStep >= 1.0)
    {
        t += 1.0;

        if (t >= samplesPerStep)
            steps = 1;

        // Keeping the remainder preserves the average rate: at 2.5 samples per step, steps fall on
        // the third and fifth samples, two in every five.
        stepAccumulator = std::fmod (t, samplesPerStep);
        return steps;
    }

    // Several steps per sample: the last one may reach into the next sample.
    while (t < 1.0)
    {
        // At 0.375 samples per step, successive samples run 3, 3 and 2 steps, carrying 0.125, 0.25
        // and 0: eight steps in three samples.
        t += samplesPerStep;
        ++steps;
    }

    stepAccumulator = t - 1.0;
    return steps;
}

bool WavetableOscillator::readPublishedWave (std::vector<std::complex<float>>& destination) const
{
    // A default-constructed voice has no mailbox.
    if (publishedWave == nullptr)
    {
        destination.clear();
        return false;
    }

    return publishedWave->read (destination);
}
