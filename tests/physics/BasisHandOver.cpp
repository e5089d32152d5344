// A wave carried from one operator's eigenbasis into another's, and the builder thread that
// supplies the operators while a knob moves.

#include "physics/InitialShapes.h"
#include "physics/SpectralOperator.h"
#include "physics/SpectralOperatorBuilder.h"
#include "physics/SpectralWave.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
constexpr int N = Grid::size;
using Wave = std::vector<std::complex<float>>;

/** A potential of one of the initial shapes, times `amount`. */
SpectralOperator::Key keyWith (unsigned long shape, float shift, float amount, float timestep)
{
    SpectralOperator::Key key;
    InitialShapes::fill (shape, shift, 0.0f, key.potential.data());
    for (auto& v : key.potential)
        v *= amount;
    key.timestep = timestep;
    return key;
}

using ExactWave = std::vector<std::complex<double>>;

template <typename W>
double relativeRms (const W& actual, const W& expected)
{
    double difference = 0.0, reference = 0.0;
    for (size_t i = 0; i < expected.size(); ++i)
    {
        difference += std::norm (std::complex<double> (actual[i]) - std::complex<double> (expected[i]));
        reference += std::norm (std::complex<double> (expected[i]));
    }
    return std::sqrt (difference / reference);
}

/** A wave of the given initial shape entered into `op`, then turned sample by sample (three steps
    a sample, so that the single-precision coefficients have moved on from the exact ones).
*/
void enterAndPlay (SpectralWave& wave, const SpectralOperator& op, int waveType, bool momentumSpace, int samples)
{
    float values[N];
    InitialShapes::fill ((unsigned long) waveType, 0.1f, 0.0f, values);
    Wave start ((size_t) N);
    for (int i = 0; i < N; ++i)
        start[(size_t) i] = values[i];

    wave.enter (op, start.data(), 0, momentumSpace);

    std::vector<int> steps ((size_t) samples, 3), points ((size_t) samples, 5);
    std::vector<float> out ((size_t) (4 * samples));
    if (samples > 0)
        wave.advanceAndRead (steps.data(), points.data(), samples, out.data());
}

struct CarryCase
{
    const char* name;
    SpectralOperator::Key from, to;
    int waveType;
    bool momentumSpace;
    int samplesPlayed;
};

const CarryCase carryCases[] = {
    { "a potential's amount moves", keyWith (3, 0.0f, 100.0f, 0.1f), keyWith (3, 0.0f, 110.0f, 0.1f), 0, false, 37 },
    { "in momentum space", keyWith (3, 0.0f, 100.0f, 0.1f), keyWith (3, 0.0f, 110.0f, 0.1f), 0, true, 37 },
    { "from the free particle (degenerate pairs)", keyWith (0, 0.0f, 0.0f, 0.1f), keyWith (4, 0.0f, 1.0f, 0.1f), 5, false, 100 },
    { "a barrier moves", keyWith (4, -0.3f, 1.0f, 0.01f), keyWith (4, 0.3f, 1.0f, 0.01f), 2, false, 0 },
    { "the step length changes", keyWith (1, 0.3f, -20.0f, 100.0f), keyWith (1, 0.3f, -20.0f, 50.0f), 6, true, 64 },
};
} // namespace

// The wave formed under the new operator right after the carry is the wave formed under the old
// one right before it, with the precomputed transfer and without it (through the wave): formed
// exactly (in double precision), to rounding; as the voice reads it (single precision), to what
// that reading is good for on either side.
TEST (BasisHandOver, CarriedWaveEqualsTheWaveInTheOldBasis)
{
    for (const auto& c : carryCases)
    {
        const SpectralOperator from (c.from);

        for (const auto precomputed : { true, false })
        {
            SpectralOperator to (c.to);

            if (precomputed)
            {
                SpectralOperator::Basis basis;
                from.copyBasis (basis);
                to.takeTransferFrom (basis);
            }

            ASSERT_EQ (to.hasTransferFrom (from), precomputed) << c.name;

            SpectralWave wave;
            enterAndPlay (wave, from, c.waveType, c.momentumSpace, c.samplesPlayed);
            Wave before ((size_t) N), after ((size_t) N);
            ExactWave exactBefore ((size_t) N), exactAfter ((size_t) N);
            wave.toWave (before.data());
            wave.toExactWave (exactBefore.data());

            wave.carryInto (to);
            ASSERT_EQ (wave.getOperator(), &to) << c.name;
            wave.toWave (after.data());
            wave.toExactWave (exactAfter.data());

            const auto where = ::testing::Message() << c.name << (precomputed ? ", transfer" : ", through the wave");
            EXPECT_LT (relativeRms (exactAfter, exactBefore), 1.0e-10) << where;
            EXPECT_LT (relativeRms (after, before), 3.0e-6) << where;
        }
    }
}

// Carried on, the wave follows the new operator as a wave entered there afresh does.
TEST (BasisHandOver, CarriedWaveEvolvesUnderTheNewOperator)
{
    const auto& c = carryCases[0];
    const SpectralOperator from (c.from);
    SpectralOperator to (c.to);
    SpectralOperator::Basis basis;
    from.copyBasis (basis);
    to.takeTransferFrom (basis);

    SpectralWave carried, entered;
    enterAndPlay (carried, from, c.waveType, false, 20);
    Wave now ((size_t) N);
    carried.toWave (now.data());
    carried.carryInto (to);
    entered.enter (to, now.data(), 0, false);

    for (auto* wave : { &carried, &entered })
        wave->advance (12345);

    ExactWave a ((size_t) N), b ((size_t) N);
    carried.toExactWave (a.data());
    entered.toExactWave (b.data());
    EXPECT_LT (relativeRms (a, b), 1.0e-6);
}

//==============================================================================
namespace
{
/** Calls operatorFor (key) every millisecond, as blocks would, until `done` or 20 s pass. */
template <typename Done>
bool pollUntil (SpectralOperatorBuilder& builder, const SpectralOperator::Key& key, Done done, bool release = true)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);

    while (std::chrono::steady_clock::now() < deadline)
    {
        builder.operatorFor (key, false);
        if (release)
            builder.releasePrevious();
        if (done())
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    return false;
}
} // namespace

// A knob that moves through many values while one operator is built: the builder goes straight on
// to the newest, and each operator it hands over carries a transfer from the one handed over before.
TEST (BasisHandOver, BuilderSkipsToTheNewestKeyWithATransferFromTheLast)
{
    SpectralOperatorBuilder builder;
    builder.start();
    const auto* initial = builder.operatorFor (keyWith (3, 0.0f, 0.0f, 0.1f), true);
    builder.releasePrevious();
    const auto initialSerial = initial->serial;   // the operator is freed once the voices leave it

    // Meanwhile the voices keep the operator in use.
    for (int i = 1; i <= 20; ++i)
        EXPECT_EQ (builder.operatorFor (keyWith (3, 0.0f, (float) i, 0.1f), false), initial);

    const auto newest = keyWith (3, 0.0f, 20.0f, 0.1f);
    ASSERT_TRUE (pollUntil (builder, newest, [&] { return builder.current()->key == newest; }));
    EXPECT_LE (builder.operatorsBuilt(), 2u) << "keys passed by were built";

    // The next one, from an operator the worker built, comes with the transfer from it. The voices
    // hold the one before meanwhile, so it is not freed.
    const auto* last = builder.current();
    const auto next = keyWith (3, 0.0f, 21.0f, 0.1f);
    ASSERT_TRUE (pollUntil (builder, next, [&] { return builder.current()->key == next; }, false));

    EXPECT_TRUE (builder.current()->hasTransferFrom (*last));
    EXPECT_NE (last->transferSource(), initialSerial) << "the first came after an operator built on the audio thread";
    builder.releasePrevious();
}

// The worker builds one operator at a time and never more than the audio thread takes: while the
// voices still hold the one before (no releasePrevious), nothing new is taken, and at most one
// more is built.
TEST (BasisHandOver, BuilderNeverRunsAheadOfTheAudioThread)
{
    SpectralOperatorBuilder builder;
    builder.start();
    builder.operatorFor (keyWith (3, 0.0f, 0.0f, 0.1f), true);
    builder.releasePrevious();

    const auto first = keyWith (3, 0.0f, 1.0f, 0.1f);
    ASSERT_TRUE (pollUntil (builder, first, [&] { return builder.current()->key == first; }, false));
    ASSERT_TRUE (builder.isReplacing());
    const auto* held = builder.current();

    // The knob moves on; the voices are slow to leave the operator before. The worker builds the
    // next one and then waits, however long the knob keeps moving.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    int moves = 0;

    for (int i = 2; (builder.operatorsBuilt() < 2 || moves < 200) && std::chrono::steady_clock::now() < deadline; ++i, ++moves)
    {
        EXPECT_EQ (builder.operatorFor (keyWith (3, 0.0f, (float) i, 0.1f), false), held);
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    EXPECT_EQ (builder.operatorsBuilt(), 2u);
    EXPECT_EQ (builder.operatorsHandedOver(), 1u);

    builder.releasePrevious();
    const auto last = keyWith (3, 0.0f, (float) (moves + 1), 0.1f);
    ASSERT_TRUE (pollUntil (builder, last, [&] { return builder.current()->key == last; }));
    EXPECT_LE (builder.operatorsBuilt(), 3u);
}

// A knob that returns to where it was: what was built for the values in between is dropped.
TEST (BasisHandOver, BuilderDropsWhatWasBuiltForAKeyPassedBy)
{
    SpectralOperatorBuilder builder;
    builder.start();
    const auto home = keyWith (3, 0.0f, 0.0f, 0.1f);
    const auto* initial = builder.operatorFor (home, true);
    builder.releasePrevious();

    builder.operatorFor (keyWith (3, 0.0f, 5.0f, 0.1f), false);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    while (builder.operatorsBuilt() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    ASSERT_EQ (builder.operatorsBuilt(), 1u);

    for (int block = 0; block < 20; ++block)
    {
        EXPECT_EQ (builder.operatorFor (home, false), initial);
        builder.releasePrevious();
    }

    EXPECT_EQ (builder.operatorsHandedOver(), 0u);
}
