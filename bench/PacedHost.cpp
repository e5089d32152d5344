#include "support/PacedHost.h"

#include <benchmark/benchmark.h>

// A live host's session, paced by the clock (tests/support/PacedHost.h): 16 voices at the top
// speed, 16 notes held, a passing note with the longest pre-start every 100 ms, and one
// parameter automated as a triangle over 2 s, set once a block. One run per row of the parameter
// table, in host order, then the worst case known (Potential Shift 1 with both potential
// amounts at 30). The reference is the audio's own time: the thread's CPU time in processBlock
// against the time the blocks last, and each block against its own duration, by wall time and
// by the thread's CPU time. A dropout is a block over its budget.
static void pacedHost (benchmark::State& state)
{
    const auto cases = PacedHost::allCases();
    const auto& testCase = cases[(size_t) state.range (0)];
    PacedHost::Figures figures;

    for (auto _ : state)
        figures = PacedHost::play (testCase, 0.25, 2.0, [] (auto& processor, auto& buffer, auto& midi)
        {
            processor.processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        });

    state.SetLabel (testCase.name);
    state.counters["realtime_factor"] = figures.realtimeFactor();
    state.counters["blocks_over_budget"] = figures.overBudgetWall;
    state.counters["blocks_over_budget_cpu"] = figures.overBudgetCpu;
    state.counters["worst_block_vs_budget"] = figures.worstCpuVsBudget;
    state.counters["blocks"] = figures.blocks;
}
BENCHMARK (pacedHost)->DenseRange (0, (int) ParameterTable::size)->ArgName ("parameter")->Unit (benchmark::kMillisecond)->Iterations (1);

// An MPE controller played at the top speed, paced by the clock: 16 notes, each on its own member
// channel, their pressure routed to "Simulation Speed" and their slide to "Filter Frequency",
// each note's pressure and slide moving every block (a triangle over 2 s, each note a step
// behind the one before) and its bend wobbling. A dropout is a block over its budget.
static void mpePacedHost (benchmark::State& state)
{
    using namespace PacedHost;
    PacedHost::Figures figures;

    for (auto _ : state)
    {
        VorneloAudioProcessor processor;
        const auto set = [&processor] (const juce::String& id, float value)
        {
            auto* parameter = processor.valueTreeState.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        };

        set ("Number of Voices", 16.0f);
        set ("Simulated sec / Real sec", 10000.0f);
        set ("Timesteps / Simulated sec", 100.0f);
        set ("MPE", 1.0f);
        set ("Mod 1 Source", (float) ModulationSource::pressure);
        set ("Mod 1 Destination", (float) ModulationDestination::simulationSpeed);
        set ("Mod 1 Amount", -50.0f);
        set ("Mod 2 Source", (float) ModulationSource::slide);
        set ("Mod 2 Destination", (float) ModulationDestination::filterFrequency);
        set ("Mod 2 Amount", -60.0f);

        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (4096);

        const auto warmUpBlocks = (int) std::lround (0.25 / blockSeconds);
        const auto sweepBlocks = (int) std::lround (2.0 / blockSeconds);
        const auto blockDuration = std::chrono::duration_cast<std::chrono::steady_clock::duration> (std::chrono::duration<double> (blockSeconds));
        const auto start = std::chrono::steady_clock::now();
        figures = {};

        for (int block = 0; block < warmUpBlocks + sweepBlocks; ++block)
        {
            midi.clear();

            // The lower zone's 15 member channels, and the master channel for the sixteenth note.
            for (int note = 0; note < 16; ++note)
            {
                const auto channel = 1 + (note + 1) % 16;

                if (block == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (channel, heldNote (note), (juce::uint8) 100), 0);

                const auto value = (int) (127.0f * triangle ((block + 3 * note) % sweepBlocks, sweepBlocks));
                midi.addEvent (juce::MidiMessage::channelPressureChange (channel, value), 0);
                midi.addEvent (juce::MidiMessage::controllerEvent (channel, 74, 127 - value), 0);
                midi.addEvent (juce::MidiMessage::pitchWheel (channel, 8192 + 64 * ((block + note) % 9 - 4)), 0);
            }

            const auto due = start + block * blockDuration;
            std::this_thread::sleep_until (due);

            buffer.clear();
            const auto wallBefore = std::chrono::steady_clock::now();
            const auto cpuBefore = threadCpuSeconds();
            processor.processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
            const auto cpu = threadCpuSeconds() - cpuBefore;
            const auto wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - wallBefore).count();

            if (block < warmUpBlocks)
                continue;

            ++figures.blocks;
            figures.cpuSeconds += cpu;
            figures.overBudgetCpu += cpu > blockSeconds ? 1 : 0;
            figures.overBudgetWall += wall > blockSeconds ? 1 : 0;
            figures.worstCpuVsBudget = std::max (figures.worstCpuVsBudget, cpu / blockSeconds);
        }

        processor.releaseResources();
    }

    state.counters["realtime_factor"] = figures.realtimeFactor();
    state.counters["blocks_over_budget"] = figures.overBudgetWall;
    state.counters["blocks_over_budget_cpu"] = figures.overBudgetCpu;
    state.counters["worst_block_vs_budget"] = figures.worstCpuVsBudget;
    state.counters["blocks"] = figures.blocks;
}
BENCHMARK (mpePacedHost)->Unit (benchmark::kMillisecond)->Iterations (1);
