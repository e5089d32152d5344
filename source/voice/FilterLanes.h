#pragma once

#include "voice/LowPassFilter.h"

/** What a voice's span gives its low-pass when the filter runs apart from the voice: the input
    sample by sample (the envelope's output) and the channel gains its output is placed with, each
    indexed from the span's first sample.
*/
struct FilterInput
{
    float* input = nullptr;
    float* gainLeft = nullptr;
    float* gainRight = nullptr;
};

/** Where voices rendered side by side add their outputs (Voice::renderToFilter for several
    voices): the channels, indexed from the span's first sample, and where the voices' level is
    modulated, each voice's level as a line: levelFrom[v] + k * levelStep[v] at sample k of its
    control run, the span's first sample being k = levelFirst.
*/
struct LaneOutput
{
    float* left = nullptr;
    float* right = nullptr;
    const float* levelFrom = nullptr;   // nullptr: the level is not modulated
    const float* levelStep = nullptr;
    int levelFirst = 0;
};

/** Several voices' low-pass filters run side by side, one voice to a lane of one register. A
    filter's state waits on its own previous sample, a chain no single voice can shorten; voices
    side by side share the wait. Each lane computes exactly what LowPassFilter::process and
    CutoffTracking::output compute for its voice, so the samples are the same bits as a voice
    filtering alone.

    Audio thread; nothing here allocates.
*/
namespace FilterLanes
{
    /** Voices a call filters at most. */
    constexpr int width = 4;

    /** Runs filters[v] (v < count <= width) over samples 0 ... length - 1 of inputs[v], leaving
        the outputs in outputs[v] (which may be the inputs), and their states in the filters.
    */
    void run (LowPassFilter* const* filters, const float* const* inputs, float* const* outputs, int count, int length) noexcept;

    /** Adds a filtered span to the channels: left[i] += gainLeft[i] * output[i], and right alike,
        for i < length.
    */
    void place (const float* output, const float* gainLeft, const float* gainRight, float* left, float* right, int length) noexcept;
}
