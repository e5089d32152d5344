// Prints which build of the vectorised kernels this processor runs ("level x86-64-v4",
// "level x86-64-v3", "level baseline", or "level single" where only one is built), then one line
// "<name> <hash>" for each of a set of computations through those kernels: fixed data through the
// transforms, the split step, the band-limited table and the spectral form, and short renders of
// the processor. Run on processors of every level, the hashes must be the same.

#include "voice/BandLimitedTable.h"
#include "physics/GridTransform.h"
#include "physics/SpectralOperator.h"
#include "physics/SpectralWave.h"
#include "physics/SplitStep.h"
#include "support/TestHelpers.h"
#include "common/Vectorised.h"
#include "physics/InitialShapes.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <vector>

namespace
{
/** The level the loader's choice among the kernel builds (see Vectorised.h) is made for. */
const char* kernelLevel()
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && ! defined(VORNELO_SANITIZED)
    // Loads the processor data that __builtin_cpu_supports reads. The levels are then tried from
    // the highest down, because a v4 processor passes the v3 test as well.
    __builtin_cpu_init();
 #if defined(__clang__)
    // This branch asks for the AVX-512 features one by one, where the other asks for the level by
    // name.
    if (__builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512bw") && __builtin_cpu_supports ("avx512cd")
        && __builtin_cpu_supports ("avx512dq") && __builtin_cpu_supports ("avx512vl"))
        return "x86-64-v4";
    if (__builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma") && __builtin_cpu_supports ("bmi2"))
        return "x86-64-v3";
 #else
    if (__builtin_cpu_supports ("x86-64-v4"))
        return "x86-64-v4";
    if (__builtin_cpu_supports ("x86-64-v3"))
        return "x86-64-v3";
 #endif
    return "baseline";
#else
    return "single";
#endif
}

/** 64-bit FNV-1a of some bytes, continuing from `hash`. */
uint64_t fnv (const void* data, size_t bytes, uint64_t hash = 14695981039346656037ull)
{
    const auto* p = static_cast<const uint8_t*> (data);
    // The bytes are hashed as they lie in memory, so a difference in a float's last bit, or 0.0
    // against -0.0, changes the result. The product wraps modulo 2^64. With no bytes, `hash` comes
    // back unchanged.
    for (size_t i = 0; i < bytes; ++i)
        hash = (hash ^ p[i]) * 1099511628211ull;
    return hash;
}

void print (const char* name, uint64_t hash)
{
    // The cast matches %llx, since uint64_t may be unsigned long. Zeros pad the hash to 16 digits.
    std::printf ("%s %016llx\n", name, (unsigned long long) hash);
}

/** 128 values of a fixed, uneven wave, nothing special about any of them. */
std::vector<float> fixedValues (uint32_t seed)
{
    std::vector<float> values (128);
    auto state = seed;
    for (auto& v : values)
    {
        // Unsigned arithmetic wraps modulo 2^32, so a seed gives the same sequence everywhere.
        // Seed 1 gives state 1015568748, whose top 24 bits are 3967065, and so a first value of
        // about -0.2635.
        state = state * 1664525u + 1013904223u;
        // 24 bits fit a float exactly, so the conversion, division and subtraction don't round.
        // The values lie in [-0.5, 0.5).
        v = (float) (state >> 8) / 16777216.0f - 0.5f;
    }
    return values;
}

void transforms()
{
    auto re = fixedValues (1), im = fixedValues (2);
    // c and d go in uninitialised and are never hashed; only a and b count.
    alignas (64) float a[128], b[128], c[128], d[128];
    uint64_t hash = 14695981039346656037ull;

    std::copy (re.begin(), re.end(), a);
    std::copy (im.begin(), im.end(), b);
    // Each of these four calls starts from what the one before left in a and b, so their order is
    // part of the fingerprint.
    GridTransform::forward (a, b, c, d);
    // The inner call runs first: b is hashed, then a continues from it.
    hash = fnv (a, sizeof (a), fnv (b, sizeof (b), hash));
    GridTransform::backward (a, b, c, d);
    hash = fnv (a, sizeof (a), fnv (b, sizeof (b), hash));
    GridTransform::backwardToTransformOrder (a, b, c, d);
    hash = fnv (a, sizeof (a), fnv (b, sizeof (b), hash));
    GridTransform::forwardFromTransformOrder (a, b, c, d);
    hash = fnv (a, sizeof (a), fnv (b, sizeof (b), hash));

    std::complex<float> wave[128];
    for (size_t j = 0; j < 128; ++j)
        wave[j] = { re[j], im[j] };
    // This starts again from the original re and im, and is hashed only after both calls.
    GridTransform::unitary (wave, true);
    GridTransform::unitary (wave, false);
    print ("transforms", fnv (wave, sizeof (wave), hash));
}

StepPhases phasesFor (float amount, float timestep)
{
    std::array<float, 128> potential {};
    float shape[128];
    InitialShapes::fill (WaveType::Parabola, 0.0f, 0.0f, shape);
    for (size_t j = 0; j < 128; ++j)
        potential[j] = amount * shape[j];

    StepPhases phases;
    phases.build (potential, timestep);
    return phases;
}

void splitSteps()
{
    const auto phases = phasesFor (20.0f, 0.1f);

    // Both passes use the same phases and starting data, so only the flag sets them apart.
    for (const auto momentum : { false, true })
    {
        const auto re = fixedValues (3), im = fixedValues (4);
        std::complex<float> wave[128];
        for (size_t j = 0; j < 128; ++j)
            wave[j] = { re[j], im[j] };

        auto norm = -1.0f;
        // The last argument is true on every 16th step: 16, 32 and so on to 192, twelve in 200
        // steps.
        for (int step = 1; step <= 200; ++step)
            SplitStep::advance (wave, phases, momentum, norm, (step & 15) == 0);

        // A floating-point sum depends on the order of its additions, so the sum is hashed along
        // with the wave.
        const auto sum = SplitStep::sumOfSquares (wave);
        print (momentum ? "split-steps-momentum" : "split-steps-position", fnv (&sum, sizeof (sum), fnv (wave, sizeof (wave))));
    }
}

void bandLimitedTables()
{
    const auto samples = fixedValues (5);
    BandLimitedTable table;
    table.analyse (samples.data());
    uint64_t hash = 14695981039346656037ull;

    for (const auto harmonics : { 63, 21, 5, 1 })
    {
        table.build (harmonics);
        // The three entries past `length` are hashed too. One analysis serves all four builds.
        hash = fnv (table.entries(), sizeof (float) * (BandLimitedTable::length + 3), hash);
    }

    print ("band-limited-tables", hash);
}

void spectralForm()
{
    SpectralOperator::Key key;
    float shape[128];
    InitialShapes::fill (WaveType::Parabola, 0.0f, 0.0f, shape);
    // The same potential and timestep as in splitSteps, here given as a key.
    for (size_t j = 0; j < 128; ++j)
        key.potential[j] = 20.0f * shape[j];
    key.timestep = 0.1f;

    const SpectralOperator op (key);
    uint64_t hash = fnv (op.theta.data(), sizeof (double) * op.theta.size());
    // For each p the position row comes before the momentum row, and in each the real part before
    // the imaginary.
    for (int p = 0; p < 128; ++p)
        for (const auto momentum : { false, true })
            hash = fnv (op.rowImag (momentum, p), sizeof (float) * 128, fnv (op.rowReal (momentum, p), sizeof (float) * 128, hash));
    print ("spectral-operator", hash);

    const auto wave = InitialShapes::generate (WaveType::Square, 0.0f, 0.0f).to<std::complex<float>>().vector();
    SpectralWave spectral;
    spectral.enter (op, wave.data(), 1000, false);

    int steps[200], points[200];
    float values[4 * 200];
    for (int i = 0; i < 200; ++i)
    {
        steps[i] = i % 3;
        // 37 has no factor in common with 128, so the first 128 reads touch each point once (0,
        // 37, 74, 111, 20...) and the other 72 revisit some.
        points[i] = (37 * i) % 128;
    }

    // Each read gives four floats, hence 800 in `values`.
    spectral.advanceAndRead (steps, points, 200, values);
    hash = fnv (values, sizeof (values));
    spectral.advance (12345);
    float whole[256];
    spectral.readWave (whole);
    hash = fnv (whole, sizeof (whole), hash);
    std::complex<float> later[128];
    spectral.toWave (later, 77);
    // The hash chains all three readings: `values`, the whole wave after the long advance, then
    // `later`.
    print ("spectral-wave", fnv (later, sizeof (later), hash));
}

juce::MidiMessage on (int note) { return juce::MidiMessage::noteOn (1, note, (juce::uint8) 100); }
juce::MidiMessage off (int note) { return juce::MidiMessage::noteOff (1, note); }

void renders()
{
    // Settings a scene doesn't list keep the processor's defaults, so a changed default can change
    // these hashes. Speed times timesteps gives the step rate: 500 x 30 is 15000 steps a second,
    // about 2040 in 6000 samples at 44100 Hz.
    const Scene scenes[] = {
        { "render-stepping", { { "Anti-Aliasing", 0 }, { "Potential Amount 1", 10 }, { "Sample Type", 2 } }, { { 0, on (60) }, { 0, on (64) }, { 3000, off (60) } }, 6000 },
        { "render-stepping-band-limited", { { "Wave Type", 5 }, { "Sample Type", 0 }, { "Stereoize", 60 } }, { { 0, on (72) }, { 2000, juce::MidiMessage::pitchWheel (1, 12000) } }, 6000 },
        { "render-momentum", { { "FFT", 1 }, { "Sample Type", 1 }, { "Potential Amount 1", 5 }, { "Reverb Mix", 40 } }, { { 0, on (57) }, { 1000, on (69) } }, 6000 },
        { "render-spectral", { { "Anti-Aliasing", 0 }, { "Simulated sec / Real sec", 500 }, { "Timesteps / Simulated sec", 30 }, { "Potential Amount 1", -20 } }, { { 0, on (64) } }, 6000 },
        { "render-spectral-band-limited", { { "Simulated sec / Real sec", 800 }, { "Timesteps / Simulated sec", 40 }, { "Portamento", 0.05f }, { "Number of Voices", 1 } },
          { { 0, on (55) }, { 2000, on (79) }, { 4000, off (79) } }, 6000 },
        { "render-pre-start", { { "Pre-start simulated sec", 5 }, { "Timesteps / Simulated sec", 50 }, { "Potential Amount 1", 10 } }, { { 0, on (62) } }, 6000 },
    };

    for (const auto& scene : scenes)
    {
        const auto output = renderScene (scene, 512);
        // The render must have at least two channels. Channel 0's hash seeds channel 1's, so
        // swapping them would show.
        auto hash = fnv (output.getReadPointer (0), sizeof (float) * (size_t) output.getNumSamples());
        print (scene.name, fnv (output.getReadPointer (1), sizeof (float) * (size_t) output.getNumSamples(), hash));
    }
}
} // namespace

int main()
{
    // Must outlive renders(), which creates a processor for each scene.
    juce::ScopedJuceInitialiser_GUI juce;
    // The level may differ between processors, so only the lines after it are to be compared.
    std::printf ("level %s\n", kernelLevel());
    transforms();
    splitSteps();
    bandLimitedTables();
    spectralForm();
    renders();
    return 0;
}
