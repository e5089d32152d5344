#pragma once

#include <chrono>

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
