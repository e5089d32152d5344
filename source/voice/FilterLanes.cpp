/*
 * Gathers the coefficients and states of up to four filters into arrays with one slot per lane,
 * steps all lanes together through the span, then scatters the states back to their filters.
 * Mixing into the channels is a separate pass, so the filtered samples must be complete before
 * they are placed.
 */
#include "voice/FilterLanes.h"

#include "voice/CutoffTracking.h"
#include "common/Vectorised.h"

#include <cstring>

namespace
{
using Lanes = double __attribute__ ((vector_size (8 * FilterLanes::width)));

/** The lanes' filters, each with LowPassFilter::step as LowPassFilter::process runs it, so lane
    by lane the same results.
*/
VORNELO_VECTORISED
void filterLanes (const double* coefficients, double* states, const float* const* inputs, float* const* outputs, int count, int length) noexcept
{
    // Working on local copies keeps the states out of memory during the loop, so they must be
    // stored back after it.
    Lanes a1, a2, a3, s1, s2;
    std::memcpy (&a1, coefficients, sizeof (Lanes));
    std::memcpy (&a2, coefficients + FilterLanes::width, sizeof (Lanes));
    std::memcpy (&a3, coefficients + 2 * FilterLanes::width, sizeof (Lanes));
    std::memcpy (&s1, states, sizeof (Lanes));
    std::memcpy (&s2, states + FilterLanes::width, sizeof (Lanes));

    for (int n = 0; n < length; ++n)
    {
        // Zeroed so that lanes from count upwards hold a defined input.
        Lanes x {};

        for (int v = 0; v < count; ++v)
            x[v] = (double) inputs[v][n];

        // Updates s1 and s2 by reference, so samples must be taken in order.
        const auto v2 = LowPassFilter::step (a1, a2, a3, s1, s2, x);

        // Sample n of every input has been read by now, which is what lets outputs[v] be
        // inputs[v].
        for (int v = 0; v < count; ++v)
            outputs[v][n] = CutoffTracking::output (v2[v]);
    }

    std::memcpy (states, &s1, sizeof (Lanes));
    std::memcpy (states + FilterLanes::width, &s2, sizeof (Lanes));
}

VORNELO_VECTORISED
void placeKernel (const float* __restrict output, const float* __restrict gainLeft, const float* __restrict gainRight,
                  float* __restrict left, float* __restrict right, int length) noexcept
{
    for (int i = 0; i < length; ++i)
    {
        left[i] += gainLeft[i] * output[i];
        right[i] += gainRight[i] * output[i];
    }
}
} // namespace

void FilterLanes::run (LowPassFilter* const* filters, const float* const* inputs, float* const* outputs, int count, int length) noexcept
{
    // Unused lanes filter silence with a filter of zeros; their results go nowhere.
    alignas (32) double coefficients[3 * width] {};
    alignas (32) double states[2 * width] {};

    // Grouped by quantity, then lane: with width 4, voice 1 has a1 at index 1, a2 at 5 and a3 at
    // 9. A count of 5 would overwrite lane 0's a2 at index 4.
    for (int v = 0; v < count; ++v)
    {
        coefficients[v] = filters[v]->a1;
        coefficients[width + v] = filters[v]->a2;
        coefficients[2 * width + v] = filters[v]->a3;
        states[v] = filters[v]->s1;
        states[width + v] = filters[v]->s2;
    }

    filterLanes (coefficients, states, inputs, outputs, count, length);

    for (int v = 0; v < count; ++v)
    {
        filters[v]->s1 = states[v];
        filters[v]->s2 = states[width + v];
    }
}

void FilterLanes::place (const float* output, const float* gainLeft, const float* gainRight, float* left, float* right, int length) noexcept
{
    placeKernel (output, gainLeft, gainRight, left, right, length);
}
