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
