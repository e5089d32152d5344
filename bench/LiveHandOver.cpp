// What a live change of the potential costs and how soon it is heard: a voice carried into a new
// operator's eigenbasis against rendering a block, the transfer the builder's thread computes
// against the decomposition, and the time from a knob's move to every voice playing under it.

#include "BenchmarkHelpers.h"
#include "physics/InitialShapes.h"
#include "physics/SpectralOperator.h"
#include "physics/SpectralWave.h"
#include "plugin/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace
{
SpectralOperator::Key harmonicTrap (float amount)
{
    SpectralOperator::Key key;
    InitialShapes::fill (3, 0.0f, 0.0f, key.potential.data());
    for (auto& v : key.potential)
        v *= amount;
    key.timestep = 0.01f;
    return key;
}

std::vector<std::complex<float>> gaussian()
{
    float values[Grid::size];
    InitialShapes::fill (0, -0.2f, 0.0f, values);
    return { values, values + Grid::size };
}
} // namespace

// One voice's wave carried from one operator's basis into the next's (what a voice pays when a
// new operator arrives), with the builder's transfer (arg 1) and through the wave (arg 0), against
// 512 samples of the same wave read in spectral form, timed alike in turns.
static void carryIntoNewBasis (benchmark::State& state)
{
    const auto withTransfer = state.range (0) != 0;
    const SpectralOperator a (harmonicTrap (30.0f));
    SpectralOperator b (harmonicTrap (31.0f));

    if (withTransfer)
    {
        SpectralOperator::Basis basis;
        a.copyBasis (basis);
        b.takeTransferFrom (basis);
    }

    const auto start = gaussian();
    SpectralWave carried, played;
    played.enter (a, start.data(), 0, false);

    std::vector<int> steps (512, 21), points (512);
    for (size_t i = 0; i < points.size(); ++i)
        points[i] = (int) (i * 3) & (Grid::size - 1);
    std::vector<float> out (4 * 512);

    const auto timed = timeInTurns (state, [&] {
        carried.enter (a, start.data(), 0, false);
        carried.carryInto (b);
        benchmark::DoNotOptimize (carried.coefficientCount());
    }, 20, [&] {
        played.advanceAndRead (steps.data(), points.data(), 512, out.data());
        benchmark::DoNotOptimize (out.data());
    }, 20);

    // The carry is timed with the enter that sets it up: an upper bound.
    state.counters["microseconds"] = timed.work * 1.0e6;
    state.counters["vs_512_samples"] = timed.ratio();
}
BENCHMARK (carryIntoNewBasis)->Arg (1)->Arg (0)->ArgName ("transfer")->Unit (benchmark::kMicrosecond);

// What the transfer adds to the builder thread's work for each operator, against the decomposition.
static void transferAgainstDecomposition (benchmark::State& state)
{
    const SpectralOperator a (harmonicTrap (30.0f));
    SpectralOperator::Basis basis;
    a.copyBasis (basis);
    SpectralOperator b (harmonicTrap (31.0f));

    const auto timed = timeInTurns (state, [&] {
        b.takeTransferFrom (basis);
    }, 1, [&] {
        SpectralOperator op (harmonicTrap (32.0f));
        benchmark::DoNotOptimize (op.theta.data());
    }, 1);

    state.counters["transfer_milliseconds"] = timed.work * 1.0e3;
    state.counters["decomposition_milliseconds"] = timed.reference * 1.0e3;
    state.counters["vs_decomposition"] = timed.ratio();
}
BENCHMARK (transferAgainstDecomposition)->Unit (benchmark::kMillisecond)->Iterations (5);

//==============================================================================
namespace
{
void setParameter (VorneloAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.valueTreeState.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

bool everyVoiceUnder (const VorneloAudioProcessor& processor)
{
    const auto& pool = processor.voicePool;
    const auto* op = pool.operators.current();
    return op != nullptr && op->key.potential == processor.snapshot.potential && ! pool.operators.isReplacing();
}
} // namespace

// Live, 8 voices at the top speed, blocks of 512 at 48 kHz paced by the clock: how long from a
// move of "Potential Amount 1" to every voice playing under the new potential (milliseconds from
// the start of the block that first sees the new value to the start of the block whose samples
// play it, over 20 moves a second apart, and how many of them took longer than 30 ms), and during a
// continuous sweep how many operators the builder's thread builds a second.
static void liveHandOver (benchmark::State& state)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    const auto blockDuration = std::chrono::duration<double> (blockSize / rate);

    std::vector<double> latencies;
    double buildsPerSecond = 0.0;

    for (auto _ : state)
    {
        VorneloAudioProcessor processor;
        setParameter (processor, "Simulated sec / Real sec", 10000.0f);
        setParameter (processor, "Timesteps / Simulated sec", 100.0f);
        setParameter (processor, "Reverb Mix", 0.0f);
        setParameter (processor, "Sustain", 1.0f);
        processor.setRateAndBufferSizeDetails (rate, blockSize);
        processor.prepareToPlay (rate, blockSize);

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        for (const auto note : { 48, 52, 55, 60, 64, 67, 72, 79 })
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);

        const auto started = std::chrono::steady_clock::now();
        int block = 0;
        const auto playBlock = [&] {
            std::this_thread::sleep_until (started + std::chrono::duration_cast<std::chrono::steady_clock::duration> (blockDuration * block));
            buffer.clear();
            processor.processBlock (buffer, midi);
            midi.clear();
            ++block;
        };

        for (int i = 0; i < 10; ++i)
            playBlock();

        // Single moves, one a second: blocks until every voice is under the new potential.
        for (int move = 1; move <= 20; ++move)
        {
            setParameter (processor, "Potential Amount 1", (float) (move % 2 == 0 ? 20 : 40));
            const auto from = block;

            do
                playBlock();
            while (! everyVoiceUnder (processor) && block - from < 1000);

            // The last block played is the first under the new potential.
            latencies.push_back ((block - from - 1) * blockDuration.count() * 1.0e3);

            for (int i = 0; i < 80; ++i)
                playBlock();
        }

        // A sweep over 2 s, a new value every block.
        const auto builtBefore = processor.voicePool.operators.operatorsBuilt();
        const auto sweepBlocks = (int) (2.0 / blockDuration.count());

        for (int b = 0; b < sweepBlocks; ++b)
        {
            const auto phase = (double) b / sweepBlocks;
            setParameter (processor, "Potential Amount 1", (float) (100.0 * (phase < 0.5 ? 2.0 * phase : 2.0 - 2.0 * phase)));
            playBlock();
        }

        buildsPerSecond = (double) (processor.voicePool.operators.operatorsBuilt() - builtBefore) / 2.0;
        processor.releaseResources();
    }

    std::sort (latencies.begin(), latencies.end());
    state.counters["latency_median_ms"] = latencies[latencies.size() / 2];
    state.counters["latency_worst_ms"] = latencies.back();
    state.counters["moves_over_30ms"] = (double) std::count_if (latencies.begin(), latencies.end(), [] (double ms) { return ms > 30.0; });
    state.counters["sweep_builds_per_second"] = buildsPerSecond;
}
BENCHMARK (liveHandOver)->Unit (benchmark::kMillisecond)->Iterations (1)->UseRealTime();
