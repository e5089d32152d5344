#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>

/** Seconds per call of `work`, timed over `calls` calls; the reference a benchmark divides by,
    measured in the same run on the same machine.
*/
template <typename Work>
double secondsPerCall (Work&& work, int calls)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i)
        work();
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count() / calls;
}

/** The smallest of `runs` measurements: the least disturbed one. */
template <typename Measure>
double bestOf (int runs, Measure&& measure)
{
    auto best = measure();
    for (int i = 1; i < runs; ++i)
        best = std::min (best, measure());
    return best;
}

/** CPU seconds the calling thread has used. */
inline double threadCpuSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec;
}

/** Times the benchmark loop itself, for ratios against a reference. */
class LoopTimer
{
public:
    LoopTimer() : start (std::chrono::steady_clock::now()) {}

    double secondsPerIteration (long long iterations) const
    {
        return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count() / (double) iterations;
    }

private:
    std::chrono::steady_clock::time_point start;
};

/** Seconds per call of two pieces of work timed the same way: in turns, `calls` calls of
    `work` then `referenceCalls` calls of `reference` a round, for as many rounds as the
    benchmark runs; the least disturbed round of each counts. The benchmark's own time is the
    two together.
*/
struct TimedPair
{
    double work = 1.0e300;
    double reference = 1.0e300;

    double ratio() const { return work / reference; }
};

template <typename Work, typename Reference>
TimedPair timeInTurns (benchmark::State& state, Work&& work, int calls, Reference&& reference, int referenceCalls)
{
    TimedPair best;

    for (auto _ : state)
    {
        best.work = std::min (best.work, secondsPerCall (work, calls));
        best.reference = std::min (best.reference, secondsPerCall (reference, referenceCalls));
    }

    return best;
}
