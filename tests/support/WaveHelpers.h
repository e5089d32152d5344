#pragma once

#include "plugin/PluginProcessor.h"
#include "physics/InitialShapes.h"

#include <algorithm>
#include <array>
#include <complex>
#include <numeric>
#include <vector>

using Wave = std::vector<std::complex<float>>;

/** The sum of |psi|^2 over the grid, in double precision. */
inline double norm (const Wave& wave)
{
    return std::accumulate (wave.begin(), wave.end(), 0.0, [] (double sum, std::complex<float> z) { return sum + (double) std::norm (z); });
}

/** The largest |a - b| over the grid. */
inline double maximumDifference (const Wave& a, const Wave& b)
{
    double difference = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        difference = std::max (difference, (double) std::abs (a[i] - b[i]));
    return difference;
}

/** The snapshot at the parameter defaults, then adjusted by each test. */
inline Snapshot defaultSnapshot()
{
    VorneloAudioProcessor processor;
    return processor.snapshot;
}

/** Shape `type` times `amount`, as a potential. */
inline std::array<float, 128> scaledShape (unsigned long type, float shift, float scale, float amount)
{
    std::array<float, 128> values {};
    InitialShapes::fill (type, shift, scale, values.data());
    for (auto& v : values)
        v *= amount;
    return values;
}

/** Sets the snapshot's potential and the step phases made from it, as Snapshot::update does. */
inline void usePotential (Snapshot& snapshot, const std::array<float, 128>& potential)
{
    snapshot.potential = potential;
    snapshot.stepPhases.build (snapshot.potential, snapshot.timestep);
}

/** Initial shape `type` as a complex wave. */
inline Wave shapeWave (unsigned long type, float shift, float scale)
{
    return InitialShapes::generate (type, shift, scale).to<std::complex<float>>().vector();
}
