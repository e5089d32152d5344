#include "BenchmarkHelpers.h"
#include "physics/GridTransform.h"
#include "plugin/PluginProcessor.h"
#include "physics/SpectralOperator.h"
#include "physics/InitialShapes.h"
#include "voice/BandLimitedTable.h"
#include "physics/SpectralWave.h"
#include "voice/Voice.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <memory>

namespace
{
Snapshot snapshotWith (std::initializer_list<std::pair<const char*, float>> settings)
{
    VorneloAudioProcessor processor;
    for (const auto& [id, value] : settings)
    {
        auto* parameter = processor.valueTreeState.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
    processor.snapshot.update (processor.hostValues, 48000.0f);
    return processor.snapshot;
}

SpectralOperator::Key keyOf (const Snapshot& snapshot)
{
    SpectralOperator::Key key;
    key.potential = snapshot.potential;
    key.timestep = snapshot.timestep;
    return key;
}

/** FFTW's planned single-precision 128-point transforms on interleaved values, natural order in
    and out: the reference the solver's own transforms and steps are held against.
*/
struct FftwTransforms
{
    FftwTransforms()
        : data (fftwf_alloc_complex (128)),
          forward (fftwf_plan_dft_1d (128, data, data, FFTW_FORWARD, FFTW_MEASURE)),
          backward (fftwf_plan_dft_1d (128, data, data, FFTW_BACKWARD, FFTW_MEASURE))
    {
        for (int i = 0; i < 128; ++i)
        {
            data[i][0] = (float) i / 128.0f;
            data[i][1] = 0.0f;
        }
    }

    ~FftwTransforms()
    {
        fftwf_destroy_plan (forward);
        fftwf_destroy_plan (backward);
        fftwf_free (data);
    }

    /** A forward and backward transform, scaled back by 1/128. */
    void pair() noexcept
    {
        fftwf_execute (forward);
        fftwf_execute (backward);
        for (int i = 0; i < 128; ++i)
        {
            data[i][0] *= 1.0f / 128.0f;
            data[i][1] *= 1.0f / 128.0f;
        }
        benchmark::DoNotOptimize (data);
    }

    static void multiply (fftwf_complex* x, const float* re, const float* im) noexcept
    {
        for (int j = 0; j < 128; ++j)
        {
            const auto r = x[j][0] * re[j] - x[j][1] * im[j];
            const auto i = x[j][0] * im[j] + x[j][1] * re[j];
            x[j][0] = r;
            x[j][1] = i;
        }
    }

    /** One split step as the solver takes it (see SplitStep::advance), done with FFTW: the wave
        held interleaved in natural order in either space, the same phases in natural order,
        the norm taken back every 16th step.
    */
    void step (const StepPhases& phases, bool inMomentumSpace) noexcept
    {
        if (inMomentumSpace)
        {
            fftwf_execute (backward);
            multiply (data, phases.potentialReal.data(), phases.potentialImag.data());
            fftwf_execute (forward);
            multiply (data, phases.naturalKineticReal.data(), phases.naturalKineticImag.data());
        }
        else
        {
            multiply (data, phases.potentialReal.data(), phases.potentialImag.data());
            fftwf_execute (forward);
            multiply (data, phases.naturalKineticReal.data(), phases.naturalKineticImag.data());
            fftwf_execute (backward);
        }

        if ((++steps & 15) == 0)
        {
            auto sum = 0.0f;
            for (int j = 0; j < 128; ++j)
                sum += data[j][0] * data[j][0] + data[j][1] * data[j][1];

            if (norm < 0.0f)
                norm = sum;

            const auto scale = std::sqrt (norm / sum);
            for (int j = 0; j < 128; ++j)
            {
                data[j][0] *= scale;
                data[j][1] *= scale;
            }
        }

        benchmark::DoNotOptimize (data);
    }

    fftwf_complex* data;
    fftwf_plan forward, backward;
    uint32_t steps = 0;
    float norm = -1.0f;
};

/** A voice playing middle C at 48 kHz under `snapshot`, with `op` for the spectral form (or none). */
std::unique_ptr<Voice> playingVoice (const Snapshot& snapshot, const SpectralOperator* op)
{
    auto voice = std::make_unique<Voice> (&snapshot);
    voice->setSampleRate (48000.0f);
    voice->useOperator (op);
    voice->noteOn (60, 100);
    return voice;
}
} // namespace

// The solver's own transform pair, against FFTW's: both from natural order back to natural order,
// scaled by 1/128, timed alike in turns.
static void transformPair (benchmark::State& state)
{
    alignas (64) float re[128], im[128], scratchRe[128], scratchIm[128];
    for (int i = 0; i < 128; ++i)
    {
        re[i] = (float) i / 128.0f;
        im[i] = 0.0f;
    }

    FftwTransforms fftw;
    const auto timed = timeInTurns (state, [&] {
        GridTransform::forward (re, im, scratchRe, scratchIm);
        GridTransform::backward (re, im, scratchRe, scratchIm);
        for (int i = 0; i < 128; ++i)
        {
            re[i] *= 1.0f / 128.0f;
            im[i] *= 1.0f / 128.0f;
        }
        benchmark::DoNotOptimize (re);
    }, 2000, [&] { fftw.pair(); }, 2000);

    state.counters["vs_fftw_pair"] = timed.ratio();
}
BENCHMARK (transformPair);

// Rebuilding a band-limited table after a step (the spectrum of the converted samples, then the
// oversampled table), against an FFTW transform pair timed alike.
static void bandLimitedRebuild (benchmark::State& state)
{
    float samples[128];
    for (int j = 0; j < 128; ++j)
        samples[j] = std::exp (-0.01f * (float) ((j - 64) * (j - 64)));

    BandLimitedTable table;
    FftwTransforms fftw;
    const auto timed = timeInTurns (state, [&] {
        table.analyse (samples);
        table.build (63);
        benchmark::DoNotOptimize (table.read (3.5f));
    }, 1000, [&] { fftw.pair(); }, 1000);

    state.counters["vs_fftw_pair"] = timed.ratio();
}
BENCHMARK (bandLimitedRebuild);

// One simulation step of the stepping form, against the same step taken with FFTW's transforms
// (same wave layout in and out, same phases, same norm keeping), timed alike in turns.
static void timestep (benchmark::State& state)
{
    const auto snapshot = snapshotWith ({ { "Potential Amount 1", 20.0f } });
    const auto momentum = state.range (0) != 0;
    SimulatedWave wave (&snapshot);
    wave.set (InitialShapes::generate (0, 0.0f, 0.0f).to<std::complex<float>>().vector(), momentum);

    FftwTransforms fftw;
    for (int j = 0; j < 128; ++j)
    {
        fftw.data[j][0] = wave.values()[(size_t) j].real();
        fftw.data[j][1] = wave.values()[(size_t) j].imag();
    }

    const auto timed = timeInTurns (state, [&] { wave.doTimestep (snapshot.timestep); }, 2000,
                                    [&] { fftw.step (snapshot.stepPhases, momentum); }, 2000);

    state.counters["vs_fftw_step"] = timed.ratio();
}
BENCHMARK (timestep)->Arg (0)->Arg (1)->ArgName ("momentum");

// One voice over a 512-sample block at 48 kHz, against the time the block lasts: at the default
// speed (a step every 114 samples, stepping form) and at 10^6 steps a second (spectral form),
// with and without anti-aliasing.
static void voiceBlock (benchmark::State& state)
{
    const auto topSpeed = state.range (1) != 0;
    auto snapshot = topSpeed ? snapshotWith ({ { "Simulated sec / Real sec", 10000.0f }, { "Timesteps / Simulated sec", 100.0f } })
                             : snapshotWith ({});
    snapshot.filterEnvelopeAmount = (float) state.range (0);
    snapshot.antiAliasing = state.range (2) != 0;
    const SpectralOperator op (keyOf (snapshot));
    Voice voice (&snapshot);
    voice.setSampleRate (48000.0f);
    voice.useOperator (&op);
    voice.noteOn (60, 100);

    std::vector<float> left (512), right (512);
    long long blocks = 0;
    LoopTimer timer;

    for (auto _ : state)
    {
        voice.renderSamples (left.data(), right.data(), 0, 512);
        benchmark::DoNotOptimize (left.data());
        ++blocks;

        if (voice.envelopeStage() == Sustain)
            voice.setEnvelope (Attack, voice.getEnvelopeLevel()); // keep the envelope (and the filter) moving
    }

    state.counters["vs_realtime"] = timer.secondsPerIteration (blocks) / (512.0 / 48000.0);
    state.counters["spectral"] = voice.isSpectral() ? 1.0 : 0.0;
}
BENCHMARK (voiceBlock)->Args ({ 0, 0, 0 })->Args ({ 0, 0, 1 })->Args ({ 4, 0, 0 })->Args ({ 0, 1, 0 })->Args ({ 0, 1, 1 })
                      ->ArgNames ({ "filter_envelope", "top_speed", "anti_aliasing" });

namespace
{
constexpr int laneBlock = 512;
constexpr int chordNotes[] = { 48, 52, 55, 60, 64, 67, 72, 79 };
} // namespace

// Eight voices (the chord C3 to G5) over 512-sample blocks as the pool renders them while the
// cutoff is fixed, in runs of 256: side by side where they can (stepping form, each voice in a
// lane, through its filter), otherwise each up to its filter (its reads in runs) and the filters
// four at a time in the lanes of a register; against each voice adding its own output, filtering
// alone. At the defaults and at the top speed, with and without anti-aliasing; timed alike in
// turns.
static void voicesThroughLanes (benchmark::State& state)
{
    const auto topSpeed = state.range (0) != 0;
    auto snapshot = topSpeed ? snapshotWith ({ { "Simulated sec / Real sec", 10000.0f }, { "Timesteps / Simulated sec", 100.0f } })
                             : snapshotWith ({});
    snapshot.antiAliasing = state.range (1) != 0;
    const SpectralOperator op (keyOf (snapshot));
    constexpr int run = laneBlock / 2;

    struct Chord
    {
        std::vector<std::unique_ptr<Voice>> voices;
        std::vector<float> left = std::vector<float> (laneBlock), right = std::vector<float> (laneBlock);
        std::array<std::array<float, run>, Voice::sideBySide> samples {}, gainLeft {}, gainRight {};

        Chord (const Snapshot& settings, const SpectralOperator& op)
        {
            for (const auto note : chordNotes)
            {
                voices.push_back (std::make_unique<Voice> (&settings));
                voices.back()->setSampleRate (48000.0f);
                voices.back()->useOperator (&op);
                voices.back()->noteOn (note, 100);
            }
        }

        void keepSounding()
        {
            for (auto& voice : voices)
                if (voice->envelopeStage() == Sustain)
                    voice->setEnvelope (Attack, voice->getEnvelopeLevel());
        }

        void alone()
        {
            for (auto& voice : voices)
                voice->renderSamples (left.data(), right.data(), 0, laneBlock);
            keepSounding();
        }

        void inLanes()
        {
            static_assert (std::size (chordNotes) == (size_t) Voice::sideBySide, "the chord fills the lanes");

            for (int start = 0; start < laneBlock; start += run)
            {
                Voice* group[Voice::sideBySide];
                FilterInput inputs[Voice::sideBySide];
                bool sounded[Voice::sideBySide], filtered[Voice::sideBySide];

                for (int v = 0; v < Voice::sideBySide; ++v)
                {
                    group[v] = voices[(size_t) v].get();
                    inputs[v] = { samples[(size_t) v].data(), gainLeft[(size_t) v].data(), gainRight[(size_t) v].data() };
                }

                const LaneOutput output { left.data() + start, right.data() + start };

                if (Voice::renderToFilter (group, inputs, sounded, filtered, Voice::sideBySide, start, start + run, &output))
                    continue;

                LowPassFilter* filters[Voice::sideBySide];
                float* signals[Voice::sideBySide];
                auto unfiltered = 0;

                for (int v = 0; v < Voice::sideBySide; ++v)
                {
                    if (! filtered[v])
                    {
                        filters[unfiltered] = &group[v]->filter();
                        signals[unfiltered++] = samples[(size_t) v].data();
                    }
                }

                for (int first = 0; first < unfiltered; first += FilterLanes::width)
                    FilterLanes::run (filters + first, signals + first, signals + first, std::min (FilterLanes::width, unfiltered - first), run);

                for (int v = 0; v < Voice::sideBySide; ++v)
                    FilterLanes::place (samples[(size_t) v].data(), gainLeft[(size_t) v].data(), gainRight[(size_t) v].data(), left.data() + start, right.data() + start, run);
            }

            keepSounding();
        }
    };

    Chord alone (snapshot, op), inLanes (snapshot, op);
    const auto timed = timeInTurns (state, [&] { inLanes.inLanes(); benchmark::DoNotOptimize (inLanes.left.data()); }, 50,
                                    [&] { alone.alone(); benchmark::DoNotOptimize (alone.left.data()); }, 50);

    state.counters["lanes_vs_alone"] = timed.ratio();
    state.counters["lanes_vs_realtime"] = timed.work / (laneBlock / 48000.0);
}
BENCHMARK (voicesThroughLanes)->Args ({ 0, 1 })->Args ({ 0, 0 })->Args ({ 1, 1 })->ArgNames ({ "top_speed", "anti_aliasing" })->Iterations (20);

// A note-on with the longest pre-start (1000 simulated seconds at 100 steps each: 10^5 steps) and
// its first sample, against stepping through the same pre-start, timed alike in turns.
static void preStartNoteOn (benchmark::State& state)
{
    const auto snapshot = snapshotWith ({ { "Pre-start simulated sec", 1000.0f }, { "Timesteps / Simulated sec", 100.0f },
                                          { "Potential Amount 1", 20.0f } });
    const SpectralOperator op (keyOf (snapshot));
    Voice voice (&snapshot);
    voice.setSampleRate (48000.0f);
    voice.useOperator (&op);

    SimulatedWave stepper (&snapshot);
    stepper.set (InitialShapes::generate (0, 0.0f, 0.0f).to<std::complex<float>>().vector(), false);
    float left = 0.0f, right = 0.0f;

    const auto timed = timeInTurns (state, [&] {
        voice.setEnvelope (Idle, voice.getEnvelopeLevel());
        voice.noteOn (60, 100);
        voice.renderSamples (&left, &right, 0, 1);
        benchmark::DoNotOptimize (left);
    }, 1, [&] {
        for (uint64_t s = 0; s < snapshot.preStartTimesteps; ++s)
            stepper.doTimestep (snapshot.timestep);
    }, 1);

    state.counters["microseconds"] = timed.work * 1.0e6;
    state.counters["vs_stepping_through"] = timed.ratio();
}
BENCHMARK (preStartNoteOn)->Unit (benchmark::kMillisecond);

// Decomposing a step, what the builder thread does after a change of potential or step length,
// against one step of the stepping form timed alike: the number of steps it costs.
static void decomposition (benchmark::State& state)
{
    const auto snapshot = snapshotWith ({ { "Potential Amount 1", 20.0f } });
    const auto key = keyOf (snapshot);
    SimulatedWave stepper (&snapshot);
    stepper.set (InitialShapes::generate (0, 0.0f, 0.0f).to<std::complex<float>>().vector(), false);

    const auto timed = timeInTurns (state, [&] {
        SpectralOperator op (key);
        benchmark::DoNotOptimize (op.theta.data());
    }, 1, [&] { stepper.doTimestep (snapshot.timestep); }, 5000);

    state.counters["vs_step"] = timed.ratio();
    state.counters["milliseconds"] = timed.work * 1.0e3;
}
BENCHMARK (decomposition)->Unit (benchmark::kMillisecond);

// Where the spectral form starts to pay (Voice::spectralBelowSamplesPerStep): the
// cost of a sample in the stepping form at `samples_per_step`, against the spectral form timed
// alike in turns, both one voice rendering 512-sample blocks, with and without anti-aliasing.
// The voice runs the spectral form only below the crossover, so from 8 samples a step on it is
// timed at 7.9 (spectral_at): the spectral form's cost barely moves with the step rate, a
// sample's steps being one rotation.
static void formCrossover (benchmark::State& state)
{
    const auto samplesPerStep = (float) state.range (0);
    auto stepping = snapshotWith ({ { "Potential Amount 1", 20.0f } });
    stepping.antiAliasing = state.range (1) != 0;
    stepping.samplesPerTimestep = samplesPerStep;
    auto spectral = stepping;
    spectral.samplesPerTimestep = std::min (samplesPerStep, 7.9f);

    const SpectralOperator op (keyOf (spectral));
    auto steppingVoice = playingVoice (stepping, nullptr);
    auto spectralVoice = playingVoice (spectral, &op);
    std::vector<float> left (512), right (512);
    constexpr int blocks = 4;

    const auto timed = timeInTurns (state, [&] {
        steppingVoice->renderSamples (left.data(), right.data(), 0, 512);
        benchmark::DoNotOptimize (left.data());
    }, blocks, [&] {
        spectralVoice->renderSamples (left.data(), right.data(), 0, 512);
        benchmark::DoNotOptimize (left.data());
    }, blocks);

    if (steppingVoice->isSpectral() || ! spectralVoice->isSpectral())
        state.SkipWithError ("a voice is not in the form it is timed for");

    state.counters["stepping_ns_per_sample"] = timed.work / 512.0 * 1.0e9;
    state.counters["spectral_ns_per_sample"] = timed.reference / 512.0 * 1.0e9;
    state.counters["spectral_at"] = spectral.samplesPerTimestep;
    state.counters["stepping_vs_spectral"] = timed.ratio();
}
BENCHMARK (formCrossover)->ArgsProduct ({ { 2, 4, 6, 8, 12, 16, 24, 32 }, { 0, 1 } })->ArgNames ({ "samples_per_step", "anti_aliasing" });

// Where a pre-start is better applied as one rotation (SimulatedWave::spectralPreStartFromSteps):
// `steps` steps of the stepping form, against the rotation a note-on applies instead (entering
// the spectral form turned on by those steps) and the way back to a wave function that a
// stepping voice then takes, timed alike in turns.
static void preStartCrossover (benchmark::State& state)
{
    const auto steps = (uint64_t) state.range (0);
    const auto snapshot = snapshotWith ({ { "Potential Amount 1", 20.0f } });
    const SpectralOperator op (keyOf (snapshot));
    const auto wave = InitialShapes::generate (0, 0.0f, 0.0f).to<std::complex<float>>().vector();

    SimulatedWave stepper (&snapshot);
    SpectralWave spectral;
    std::vector<std::complex<float>> back (wave.size());
    auto stepsSeconds = 1.0e300, rotationSeconds = 1.0e300, rotationAndBackSeconds = 1.0e300;
    constexpr int calls = 50;

    for (auto _ : state)
    {
        stepsSeconds = std::min (stepsSeconds, secondsPerCall ([&] {
            stepper.set (wave, false);
            for (uint64_t s = 0; s < steps; ++s)
                stepper.doTimestep (snapshot.timestep);
            benchmark::DoNotOptimize (stepper.values().data());
        }, calls));

        rotationSeconds = std::min (rotationSeconds, secondsPerCall ([&] {
            spectral.enter (op, wave.data(), steps, false);
            benchmark::DoNotOptimize (&spectral);
        }, calls));

        rotationAndBackSeconds = std::min (rotationAndBackSeconds, secondsPerCall ([&] {
            spectral.enter (op, wave.data(), steps, false);
            spectral.toWave (back.data());
            benchmark::DoNotOptimize (back.data());
        }, calls));
    }

    state.counters["steps_vs_rotation"] = stepsSeconds / rotationSeconds;
    state.counters["steps_vs_rotation_and_back"] = stepsSeconds / rotationAndBackSeconds;
}
BENCHMARK (preStartCrossover)->Arg (8)->Arg (12)->Arg (16)->Arg (20)->Arg (24)->Arg (32)->Arg (48)->Arg (64)->ArgName ("steps");
