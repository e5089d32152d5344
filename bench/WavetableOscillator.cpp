#include "BenchmarkHelpers.h"
#include "GridTransform.h"
#include "PluginProcessor.h"
#include "SpectralOperator.h"
#include "Wavetable.h"
#include "BandLimitedTable.h"
#include "WavetableOscillator.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

namespace
{
Parameter snapshotWith (std::initializer_list<std::pair<const char*, float>> settings)
{
    VorneloAudioProcessor processor;
    for (const auto& [id, value] : settings)
    {
        auto* parameter = processor.valueTreeState.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
    processor.parameters.update (processor.valueTreeState, 48000.0f);
    return processor.parameters;
}

SpectralOperator::Key keyOf (const Parameter& snapshot)
{
    SpectralOperator::Key key;
    key.potential = snapshot.potential;
    key.timestep = snapshot.timestep;
    return key;
}

/** The reference a step is held against: a planned single-precision 128-point transform pair. */
double fftwPairSeconds()
{
    auto* data = fftwf_alloc_complex (128);
    const auto forward = fftwf_plan_dft_1d (128, data, data, FFTW_FORWARD, FFTW_MEASURE);
    const auto backward = fftwf_plan_dft_1d (128, data, data, FFTW_BACKWARD, FFTW_MEASURE);

    for (int i = 0; i < 128; ++i)
    {
        data[i][0] = (float) i / 128.0f;
        data[i][1] = 0.0f;
    }

    const auto seconds = bestOf (5, [&] {
        return secondsPerCall ([&] {
            fftwf_execute (forward);
            fftwf_execute (backward);
            for (int i = 0; i < 128; ++i)
            {
                data[i][0] *= 1.0f / 128.0f;
                data[i][1] *= 1.0f / 128.0f;
            }
            benchmark::DoNotOptimize (data);
        }, 20000);
    });

    fftwf_destroy_plan (forward);
    fftwf_destroy_plan (backward);
    fftwf_free (data);
    return seconds;
}
} // namespace

// The solver's own transform pair, against FFTW's.
static void transformPair (benchmark::State& state)
{
    alignas (64) float re[128], im[128], spectrumRe[128], spectrumIm[128];
    for (int i = 0; i < 128; ++i)
    {
        re[i] = (float) i / 128.0f;
        im[i] = 0.0f;
    }

    const auto reference = fftwPairSeconds();
    long long pairs = 0;
    LoopTimer timer;

    for (auto _ : state)
    {
        GridTransform::forward (re, im, spectrumRe, spectrumIm);
        GridTransform::backward (spectrumRe, spectrumIm, re, im);
        for (int i = 0; i < 128; ++i)
        {
            re[i] *= 1.0f / 128.0f;
            im[i] *= 1.0f / 128.0f;
        }
        benchmark::DoNotOptimize (re);
        ++pairs;
    }

    state.counters["vs_fftw_pair"] = timer.secondsPerIteration (pairs) / reference;
}
BENCHMARK (transformPair);

// Rebuilding a band-limited table after a step (the spectrum of the converted samples, then the
// oversampled table), against an FFTW transform pair.
static void bandLimitedRebuild (benchmark::State& state)
{
    float samples[128];
    for (int j = 0; j < 128; ++j)
        samples[j] = std::exp (-0.01f * (float) ((j - 64) * (j - 64)));

    BandLimitedTable table;
    const auto reference = fftwPairSeconds();
    long long builds = 0;
    LoopTimer timer;

    for (auto _ : state)
    {
        table.analyse (samples);
        table.build (63);
        benchmark::DoNotOptimize (table.read (3.5f));
        ++builds;
    }

    state.counters["vs_fftw_pair"] = timer.secondsPerIteration (builds) / reference;
}
BENCHMARK (bandLimitedRebuild);

// One simulation step of the stepping form, against an FFTW transform pair.
static void timestep (benchmark::State& state)
{
    const auto snapshot = snapshotWith ({ { "Potential Amount 1", 20.0f } });
    WavetableOscillator voice (&snapshot);
    voice.waveFunction = Wavetable::generate (0, 0.0f, 0.0f).to<std::complex<float>>().vector();
    voice.inMomentumSpace = state.range (0) != 0;

    const auto reference = fftwPairSeconds();
    long long steps = 0;
    LoopTimer timer;

    for (auto _ : state)
    {
        voice.doTimestep (snapshot.timestep);
        ++steps;
    }

    state.counters["vs_fftw_pair"] = timer.secondsPerIteration (steps) / reference;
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
    WavetableOscillator voice (&snapshot);
    voice.sampleRate = 48000.0f;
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

        if (voice.envelopeState == Sustain)
            voice.envelopeState = Attack; // keep the envelope (and the filter) moving
    }

    state.counters["vs_realtime"] = timer.secondsPerIteration (blocks) / (512.0 / 48000.0);
    state.counters["spectral"] = voice.isSpectral() ? 1.0 : 0.0;
}
BENCHMARK (voiceBlock)->Args ({ 0, 0, 0 })->Args ({ 0, 0, 1 })->Args ({ 4, 0, 0 })->Args ({ 0, 1, 0 })->Args ({ 0, 1, 1 })
                      ->ArgNames ({ "filter_envelope", "top_speed", "anti_aliasing" });

// A note-on with the longest pre-start (1000 simulated seconds at 100 steps each: 10^5 steps) and
// its first sample, against stepping through the same pre-start.
static void preStartNoteOn (benchmark::State& state)
{
    const auto snapshot = snapshotWith ({ { "Pre-start simulated sec", 1000.0f }, { "Timesteps / Simulated sec", 100.0f },
                                          { "Potential Amount 1", 20.0f } });
    const SpectralOperator op (keyOf (snapshot));
    WavetableOscillator voice (&snapshot);
    voice.sampleRate = 48000.0f;
    voice.useOperator (&op);

    WavetableOscillator stepper (&snapshot);
    stepper.waveFunction = Wavetable::generate (0, 0.0f, 0.0f).to<std::complex<float>>().vector();
    const auto stepSeconds = secondsPerCall ([&] { stepper.doTimestep (snapshot.timestep); }, 20000);

    float left = 0.0f, right = 0.0f;
    long long notes = 0;
    LoopTimer timer;

    for (auto _ : state)
    {
        voice.envelopeState = Idle;
        voice.noteOn (60, 100);
        voice.renderSamples (&left, &right, 0, 1);
        benchmark::DoNotOptimize (left);
        ++notes;
    }

    const auto seconds = timer.secondsPerIteration (notes);
    state.counters["microseconds"] = seconds * 1.0e6;
    state.counters["vs_stepping_through"] = seconds / (stepSeconds * (double) snapshot.preStartTimesteps);
}
BENCHMARK (preStartNoteOn);

// Decomposing a step: what the builder thread does after a change of potential or step length.
static void decomposition (benchmark::State& state)
{
    const auto snapshot = snapshotWith ({ { "Potential Amount 1", 20.0f } });
    const auto key = keyOf (snapshot);

    for (auto _ : state)
    {
        SpectralOperator op (key);
        benchmark::DoNotOptimize (op.theta.data());
    }
}
BENCHMARK (decomposition)->Unit (benchmark::kMillisecond);
