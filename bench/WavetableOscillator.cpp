#include "BenchmarkHelpers.h"
#include "PluginProcessor.h"
#include "Wavetable.h"
#include "WavetableOscillator.h"

#include <benchmark/benchmark.h>

namespace
{
Parameter snapshotWith (float potentialAmount)
{
    VorneloAudioProcessor processor;
    auto* amount = processor.valueTreeState.getParameter ("Potential Amount 1");
    amount->setValueNotifyingHost (amount->convertTo0to1 (potentialAmount));
    processor.parameters.update (processor.valueTreeState, 48000.0f);
    return processor.parameters;
}

/** The least a step can cost: the two 128-point transforms it needs. */
double twoTransformsSeconds()
{
    auto wave = Wavetable::generate (0, 0.0f, 0.0f).to<std::complex<float>>().vector();
    return secondsPerCall ([&wave] {
        wave = WavetableOscillator::fft (WavetableOscillator::fft (wave, true), false);
        benchmark::DoNotOptimize (wave.data());
    }, 20000);
}
} // namespace

// One simulation step, against the two transforms it is built around.
static void timestep (benchmark::State& state)
{
    const auto snapshot = snapshotWith (20.0f);
    WavetableOscillator voice (&snapshot);
    voice.waveFunction = Wavetable::generate (0, 0.0f, 0.0f).to<std::complex<float>>().vector();
    voice.inMomentumSpace = state.range (0) != 0;

    const auto reference = twoTransformsSeconds();
    long long steps = 0;
    LoopTimer timer;

    for (auto _ : state)
    {
        voice.doTimestep (0.1f);
        ++steps;
    }

    state.counters["vs_two_transforms"] = timer.secondsPerIteration (steps) / reference;
}
BENCHMARK (timestep)->Arg (0)->Arg (1)->ArgName ("momentum");

// One voice over a 512-sample block at the default 48 kHz settings (a step every 114 samples),
// against the time the block lasts.
static void voiceBlock (benchmark::State& state)
{
    auto snapshot = snapshotWith (0.0f);
    snapshot.filterEnvelopeAmount = (float) state.range (0);
    WavetableOscillator voice (&snapshot);
    voice.sampleRate = 48000.0f;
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
}
BENCHMARK (voiceBlock)->Arg (0)->Arg (4)->ArgName ("filter_envelope");
