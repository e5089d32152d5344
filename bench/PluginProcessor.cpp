#include "BenchmarkHelpers.h"
#include "PluginProcessor.h"

#include <benchmark/benchmark.h>

// A full block with 16 sounding voices at 48 kHz, parameters refreshed as in a host, against
// the time the block lasts.
static void processBlock16Voices (benchmark::State& state)
{
    VorneloAudioProcessor processor;
    const auto blockSize = (int) state.range (0);
    processor.setRateAndBufferSizeDetails (48000.0, blockSize);
    processor.prepareToPlay (48000.0, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer notes;
    for (int i = 0; i < 16; ++i)
        notes.addEvent (juce::MidiMessage::noteOn (1, 40 + 3 * i, (juce::uint8) 100), 0);
    processor.processBlock (buffer, notes);

    juce::MidiBuffer none;
    long long blocks = 0;
    LoopTimer timer;

    for (auto _ : state)
    {
        processor.processBlock (buffer, none);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        ++blocks;
    }

    state.counters["vs_realtime"] = timer.secondsPerIteration (blocks) / (blockSize / 48000.0);
}
BENCHMARK (processBlock16Voices)->Arg (64)->Arg (512)->ArgName ("block");

// The per-block refresh of the parameter snapshot, against a 64-sample block's duration.
static void snapshotUpdate (benchmark::State& state)
{
    VorneloAudioProcessor processor;
    Parameter snapshot;
    long long updates = 0;
    LoopTimer timer;

    for (auto _ : state)
    {
        snapshot.update (processor.valueTreeState, 48000.0f);
        benchmark::DoNotOptimize (&snapshot);
        ++updates;
    }

    state.counters["vs_64_sample_block"] = timer.secondsPerIteration (updates) / (64.0 / 48000.0);
}
BENCHMARK (snapshotUpdate);
