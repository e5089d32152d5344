#include "physics/SpectralOperator.h"

#include "physics/GridTransform.h"
#include "plugin/PluginProcessor.h"
#include "physics/SpectralOperatorBuilder.h"
#include "physics/SpectralWave.h"
#include "support/TestHelpers.h"
#include "physics/InitialShapes.h"
#include "voice/Voice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace
{
using Wave = std::vector<std::complex<float>>;
using ExactWave = std::vector<std::complex<double>>;
using Matrix = std::vector<std::complex<double>>; // 128 x 128, row-major

constexpr int N = 128;

Matrix multiply (const Matrix& a, const Matrix& b)
{
    Matrix c ((size_t) (N * N));
    for (int i = 0; i < N; ++i)
        for (int k = 0; k < N; ++k)
        {
            const auto aik = a[(size_t) (i * N + k)];
            for (int j = 0; j < N; ++j)
                c[(size_t) (i * N + j)] += aik * b[(size_t) (k * N + j)];
        }
    return c;
}

/** U^steps in double precision, by repeated squaring. */
Matrix power (Matrix u, uint64_t steps)
{
    Matrix result ((size_t) (N * N));
    for (int i = 0; i < N; ++i)
        result[(size_t) (i * N + i)] = 1.0;

    for (; steps > 0; steps >>= 1)
    {
        if (steps & 1)
            result = multiply (result, u);
        u = multiply (u, u);
    }
    return result;
}

ExactWave applyMatrix (const Matrix& m, const ExactWave& wave)
{
    ExactWave out ((size_t) N);
    for (int i = 0; i < N; ++i)
        for (int j = 0; j < N; ++j)
            out[(size_t) i] += m[(size_t) (i * N + j)] * wave[(size_t) j];
    return out;
}

/** The reference: the same step (the same phase angles) applied `steps` times in double
    precision, one split step at a time with unit-modulus phases.
*/
ExactWave steppedInDouble (const SpectralOperator::Key& key, ExactWave wave, uint64_t steps)
{
    const auto u = SpectralOperator::stepMatrix (key);
    for (uint64_t s = 0; s < steps; ++s)
        wave = applyMatrix (u, wave);
    return wave;
}

double relativeRms (const Wave& actual, const ExactWave& expected)
{
    double difference = 0.0, reference = 0.0;
    for (size_t i = 0; i < expected.size(); ++i)
    {
        difference += std::norm (std::complex<double> (actual[i]) - expected[i]);
        reference += std::norm (expected[i]);
    }
    return std::sqrt (difference / reference);
}

double norm (const Wave& wave)
{
    double sum = 0.0;
    for (const auto z : wave)
        sum += std::norm (std::complex<double> (z));
    return sum;
}

std::array<float, N> shape (unsigned long type, float shift, float scale, float amount)
{
    std::array<float, N> values {};
    InitialShapes::fill (type, shift, scale, values.data());
    for (auto& v : values)
        v *= amount;
    return values;
}

/** A potential, a step length and an initial wave the contracts are checked on. */
struct Case
{
    const char* name;
    std::array<float, N> potential;
    float timestep;
    int waveType;
};

const Case cases[] = {
    { "free particle (degenerate pairs)", shape (0, 0.0f, 0.0f, 0.0f), 0.1f, 0 },
    { "harmonic trap", shape (3, 0.0f, 0.0f, 100.0f), 0.1f, 0 },
    { "barrier", shape (4, 0.0f, 0.5f, 1.0f), 0.01f, 5 },
    { "sine well, long steps", shape (1, 0.3f, -0.2f, -20.0f), 100.0f, 6 },
    { "two shapes", [] { auto p = shape (5, 0.1f, 0.4f, 37.0f); auto q = shape (2, -0.5f, 0.0f, -8.0f); for (int i = 0; i < N; ++i) p[(size_t) i] += q[(size_t) i]; return p; }(), 0.03f, 2 },
};

SpectralOperator::Key keyOf (const Case& c)
{
    SpectralOperator::Key key;
    key.potential = c.potential;
    key.timestep = c.timestep;
    return key;
}

/** A snapshot at the defaults, with the case's potential and step, sustaining at level 1. */
Snapshot snapshotFor (const Case& c, double samplesPerStep)
{
    VorneloAudioProcessor processor;
    auto p = processor.snapshot;
    p.potential = c.potential;
    p.timestep = c.timestep;
    p.stepPhases.build (p.potential, p.timestep);
    p.samplesPerTimestep = (float) samplesPerStep;
    p.waveType = c.waveType;
    p.preStartTimesteps = 0;
    p.sustain = 1.0f;
    return p;
}

ExactWave initialWave (int waveType)
{
    ExactWave wave ((size_t) N);
    const auto values = shape ((unsigned long) waveType, 0.0f, 0.0f, 1.0f);
    for (int i = 0; i < N; ++i)
        wave[(size_t) i] = values[(size_t) i];
    return wave;
}

/** Renders `samples` samples of one note on a voice and returns its wave in position space. */
Wave renderVoice (Voice& voice, int samples)
{
    std::vector<float> left ((size_t) samples), right ((size_t) samples);
    voice.renderSamples (left.data(), right.data(), 0, samples);
    auto wave = voice.currentWave();
    if (voice.getWave().isInMomentumSpace())
        GridTransform::unitary (wave.data(), false);
    return wave;
}
} // namespace

//==============================================================================
TEST (SpectralOperator, IsUnitaryAndReproducesOneStep)
{
    for (const auto& c : cases)
    {
        const auto key = keyOf (c);
        const SpectralOperator op (key);
        const auto start = initialWave (c.waveType);
        Wave wave ((size_t) N);
        for (int i = 0; i < N; ++i)
            wave[(size_t) i] = (std::complex<float>) start[(size_t) i];

        double re[N], im[N];
        op.toCoefficients (wave.data(), re, im);

        double coefficientNorm = 0.0;
        for (int j = 0; j < N; ++j)
            coefficientNorm += re[j] * re[j] + im[j] * im[j];
        EXPECT_NEAR (coefficientNorm, norm (wave), 1.0e-12 * norm (wave)) << c.name;

        Wave back ((size_t) N);
        op.toWave (re, im, back.data());
        EXPECT_LT (relativeRms (back, start), 1.0e-6) << c.name;

        for (int j = 0; j < N; ++j)
        {
            const auto z = std::complex<double> (re[j], im[j]) * std::polar (1.0, op.theta[(size_t) j]);
            re[j] = z.real();
            im[j] = z.imag();
        }

        op.toWave (re, im, back.data());
        EXPECT_LT (relativeRms (back, steppedInDouble (key, start, 1)), 1.0e-6) << c.name;
    }
}

// The eigenbasis is a real orthonormal basis R turned by one unit phase a grid point, Q = D R
// (the step being a symmetric one turned by the potential's half phases), so that a whole wave
// sums real columns: R is orthonormal to single-precision rounding, the phases have magnitude 1,
// and each phase times R's entry is Q's (kept in double) to that rounding.
TEST (SpectralOperator, BasisIsRealButForAPhaseAtEachPoint)
{
    for (const auto& c : cases)
    {
        const SpectralOperator op (keyOf (c));
        SpectralOperator::Basis q;
        op.copyBasis (q);

        auto worstOrthonormality = 0.0, worstBasis = 0.0, worstTurn = 0.0;

        for (int p = 0; p < N; ++p)
        {
            const std::complex<double> turn (op.pointTurnsReal()[p], op.pointTurnsImag()[p]);
            worstTurn = std::max (worstTurn, std::abs (std::abs (turn) - 1.0));

            for (int k = 0; k < N; ++k)
            {
                const auto index = (size_t) (p * N + k);
                const auto formed = turn * (double) op.realColumn (k)[p];
                worstBasis = std::max (worstBasis, std::abs (formed - std::complex<double> (q.real[index], q.imag[index])));
            }
        }

        for (int k = 0; k < N; ++k)
        {
            for (int l = k; l < N; ++l)
            {
                auto dot = 0.0;
                for (int p = 0; p < N; ++p)
                    dot += (double) op.realColumn (k)[p] * (double) op.realColumn (l)[p];

                worstOrthonormality = std::max (worstOrthonormality, std::abs (dot - (k == l ? 1.0 : 0.0)));
            }
        }

        EXPECT_LT (worstTurn, 1.0e-7) << c.name;
        EXPECT_LT (worstBasis, 2.0e-7) << c.name;
        EXPECT_LT (worstOrthonormality, 1.0e-6) << c.name;
    }
}

// The momentum-space rows are F Q rounded to single precision, F the unitary transform: checked
// against the dense product in long double. A value may round the other way where the two sums
// straddle a rounding boundary, by one step of the last place at most; that happens for a tiny
// share of the values, if any. Where the exact value is zero, both leave noise near 1e-17.
TEST (SpectralOperator, MomentumRowsAreTheTransformOfTheBasis)
{
    for (const auto& c : cases)
    {
        const SpectralOperator op (keyOf (c));
        SpectralOperator::Basis q;
        op.copyBasis (q);

        std::vector<std::complex<long double>> twiddle ((size_t) N);
        for (int n = 0; n < N; ++n)
            twiddle[(size_t) n] = std::polar (1.0L / std::sqrt ((long double) N), -2.0L * 3.14159265358979323846264338327950288L * n / N);

        // One step of the last place, or 1e-15 where the exact value is zero.
        const auto ulp = [] (float x) { return std::max (std::nextafter (std::abs (x), INFINITY) - std::abs (x), 1.0e-15f); };
        int rounded = 0;

        for (int r = 0; r < N; ++r)
        {
            for (int j = 0; j < N; ++j)
            {
                std::complex<long double> sum = 0.0L;
                for (int k = 0; k < N; ++k)
                    sum += twiddle[(size_t) ((r * k) % N)] * std::complex<long double> (q.real[(size_t) (k * N + j)], q.imag[(size_t) (k * N + j)]);

                const auto expectedReal = (float) sum.real(), expectedImag = (float) sum.imag();
                const auto actualReal = op.rowReal (true, r)[j], actualImag = op.rowImag (true, r)[j];
                ASSERT_LE (std::abs (actualReal - expectedReal), ulp (expectedReal)) << c.name << " row " << r << " column " << j;
                ASSERT_LE (std::abs (actualImag - expectedImag), ulp (expectedImag)) << c.name << " row " << r << " column " << j;
                rounded += (std::abs (expectedReal) > 1.0e-6f && actualReal != expectedReal) + (std::abs (expectedImag) > 1.0e-6f && actualImag != expectedImag);
            }
        }

        EXPECT_LT (rounded, N) << c.name;
    }
}

// The contract of the spectral form: within 1e-5 (relative RMS) of the double-precision reference
// after a million steps, in position and in momentum space.
TEST (SpectralOperator, VoiceStaysOnTheDoubleReferenceForAMillionSteps)
{
    constexpr uint64_t steps = 1000000;

    for (const auto& c : cases)
    {
        const auto key = keyOf (c);
        const SpectralOperator op (key);
        const auto expected = applyMatrix (power (SpectralOperator::stepMatrix (key), steps), initialWave (c.waveType));

        for (const auto momentum : { false, true })
        {
            // 16 steps a sample, exactly: the first sample after the setting runs none.
            auto snapshot = snapshotFor (c, 1.0 / 16.0);
            snapshot.fft = momentum;
            Voice voice (&snapshot);
            voice.setSampleRate (48000.0f);
            voice.useOperator (&op);
            voice.noteOn (60, 100);

            const auto wave = renderVoice (voice, (int) (steps / 16) + 1);
            EXPECT_TRUE (voice.isSpectral());
            EXPECT_LT (relativeRms (wave, expected), 1.0e-5) << c.name << (momentum ? ", momentum space" : "");
        }
    }
}

// Repeated squaring and plain stepping agree, so the reference above is the stepped one.
TEST (SpectralOperator, SquaredReferenceEqualsSteppedReference)
{
    const auto key = keyOf (cases[3]);
    const auto start = initialWave (cases[3].waveType);
    const auto stepped = steppedInDouble (key, start, 3000);
    const auto squared = applyMatrix (power (SpectralOperator::stepMatrix (key), 3000), start);

    double difference = 0.0;
    for (int i = 0; i < N; ++i)
        difference = std::max (difference, std::abs (stepped[(size_t) i] - squared[(size_t) i]));
    EXPECT_LT (difference, 1.0e-10);
}

// A held note kept its level only to single-precision rounding, some 1e-7 a step: at 10^6 steps a
// second a note faded by a quarter within seconds. Both forms now keep the norm.
TEST (SpectralOperator, NormIsKeptForTenMillionStepsInBothForms)
{
    constexpr uint64_t steps = 10000000;
    const auto& c = cases[1];
    const SpectralOperator op (keyOf (c));

    for (const auto spectral : { true, false })
    {
        auto snapshot = snapshotFor (c, 1.0 / 128.0);
        Voice voice (&snapshot);
        voice.setSampleRate (48000.0f);
        voice.useOperator (spectral ? &op : nullptr);
        voice.noteOn (60, 100);
        const auto before = norm (voice.getWave().values());

        Wave wave;

        if (spectral)
        {
            wave = renderVoice (voice, (int) (steps / 128) + 1);
        }
        else
        {
            for (uint64_t s = 0; s < steps; ++s)
                voice.doTimestep (snapshot.timestep);
            wave = voice.getWave().values();
        }

        EXPECT_EQ (voice.isSpectral(), spectral);
        EXPECT_NEAR (norm (wave), before, 1.0e-4 * before) << (spectral ? "spectral" : "stepping");
    }
}

// Both forms follow the same operator. The stepping form works in single precision, whose
// rounded phase factors put it off the reference by some 1e-7 a step; it runs only where steps
// are rare (a step every 8 samples or more).
TEST (SpectralOperator, SteppingAndSpectralFormsFollowTheSameReference)
{
    constexpr uint64_t steps = 8000;

    for (const auto& c : cases)
    {
        const auto key = keyOf (c);
        const SpectralOperator op (key);
        const auto expected = applyMatrix (power (SpectralOperator::stepMatrix (key), steps), initialWave (c.waveType));
        auto snapshot = snapshotFor (c, 0.25);
        Voice stepping (&snapshot), spectral (&snapshot);

        for (auto* voice : { &stepping, &spectral })
        {
            voice->setSampleRate (48000.0f);
            voice->useOperator (voice == &spectral ? &op : nullptr);
            voice->noteOn (60, 100);
        }

        // Four steps a sample; the first sample runs none.
        const auto samples = (int) (steps / 4) + 1;
        EXPECT_LT (relativeRms (renderVoice (spectral, samples), expected), 1.0e-5) << c.name;
        EXPECT_LT (relativeRms (renderVoice (stepping, samples), expected), 1.0e-7 * (double) steps) << c.name;
        EXPECT_FALSE (stepping.isSpectral());
        EXPECT_TRUE (spectral.isSpectral());
    }
}

// The whole wave a segment's table is made from, formed from the operator's columns (real ones
// turned a point at a time in position space), is the wave
// the rows give, in position and in momentum space, to single-precision rounding; and the
// position-space one is the exact wave.
TEST (SpectralOperator, WholeWaveIsTheWaveOfTheCoefficients)
{
    for (const auto& c : cases)
    {
        const SpectralOperator op (keyOf (c));
        const auto start = initialWave (c.waveType);
        Wave wave ((size_t) N);
        for (int i = 0; i < N; ++i)
            wave[(size_t) i] = (std::complex<float>) start[(size_t) i];

        for (const auto momentum : { false, true })
        {
            SpectralWave spectral;
            spectral.enter (op, wave.data(), 1000, momentum);
            spectral.advance (12345);

            float whole[2 * N];
            spectral.readWave (whole);
            Wave formed ((size_t) N), rows ((size_t) N);
            for (int p = 0; p < N; ++p)
                formed[(size_t) p] = { whole[2 * p], whole[2 * p + 1] };

            spectral.toWave (rows.data());
            ExactWave reference ((size_t) N);
            for (int p = 0; p < N; ++p)
                reference[(size_t) p] = rows[(size_t) p];

            EXPECT_LT (relativeRms (formed, reference), 2.0e-6) << c.name << (momentum ? ", momentum space" : "");

            if (! momentum)
            {
                ExactWave exact ((size_t) N);
                spectral.toExactWave (exact.data());
                EXPECT_LT (relativeRms (formed, exact), 2.0e-6) << c.name;
            }
        }
    }
}

// Voices playing the same sound share packed rows; a sixth different sound, with every shared
// slot held, packs its own. Each lands on the reference either way.
TEST (SpectralOperator, VoicesBeyondTheSharedRowsPackTheirOwn)
{
    const auto& c = cases[1];
    const auto key = keyOf (c);
    const SpectralOperator op (key);
    const auto u = power (SpectralOperator::stepMatrix (key), 16 * 300);

    std::vector<Snapshot> snapshots;
    for (int type = 0; type < 6; ++type)
    {
        snapshots.push_back (snapshotFor (c, 1.0 / 16.0));
        snapshots.back().waveType = type;
    }

    std::vector<std::unique_ptr<Voice>> voices;
    for (auto& snapshot : snapshots)
    {
        voices.push_back (std::make_unique<Voice> (&snapshot));
        voices.back()->setSampleRate (48000.0f);
        voices.back()->useOperator (&op);
        voices.back()->noteOn (60, 100);
    }

    for (int type = 0; type < 6; ++type)
    {
        const auto wave = renderVoice (*voices[(size_t) type], 301);
        EXPECT_LT (relativeRms (wave, applyMatrix (u, initialWave (type))), 1.0e-5) << "wave type " << type;
    }

    // Six waves each made of one eigenvector need six sets; the operator shares four, and the
    // voices above already hold what they use.
    for (auto& voice : voices)
        voice->useOperator (nullptr);

    std::vector<SpectralWave> waves (6);
    auto sharing = 0;
    for (int j = 0; j < 6; ++j)
    {
        double re[N] {}, im[N] {};
        re[j] = 1.0;
        Wave eigenvector ((size_t) N);
        op.toWave (re, im, eigenvector.data());
        waves[(size_t) j].enter (op, eigenvector.data(), 0, false);
        sharing += waves[(size_t) j].sharesRows() ? 1 : 0;

        float values[4];
        const int noSteps[1] = { 0 }, point[1] = { 5 };
        waves[(size_t) j].advanceAndRead (noSteps, point, 1, values);
        EXPECT_NEAR (values[0], eigenvector[5].real(), 1.0e-6f) << j;
        EXPECT_NEAR (values[3], eigenvector[6].imag(), 1.0e-6f) << j;
    }
    EXPECT_EQ (sharing, 4);
}

// A pre-start of any length costs one rotation and lands on the reference.
TEST (SpectralOperator, LongPreStartIsOneRotation)
{
    const auto& c = cases[2];
    const auto key = keyOf (c);
    const SpectralOperator op (key);
    auto snapshot = snapshotFor (c, 1000.0);
    snapshot.preStartTimesteps = 100000;
    snapshot.schroedinger = false;

    Voice voice (&snapshot);
    voice.setSampleRate (48000.0f);
    voice.useOperator (&op);
    voice.noteOn (60, 100);

    const auto expected = applyMatrix (power (SpectralOperator::stepMatrix (key), 100000), initialWave (c.waveType));
    EXPECT_LT (relativeRms (voice.currentWave(), expected), 1.0e-5);

    // The simulation is off: the voice plays the pre-started wave as a static table.
    const auto played = renderVoice (voice, 64);
    EXPECT_FALSE (voice.isSpectral());
    EXPECT_LT (relativeRms (played, expected), 1.0e-5);
}

//==============================================================================
namespace
{
/** Middle C held from the first sample, rendered at 48 kHz in blocks of 512, offline (the
    operator built at once, OfflineRenderer) or live (built on the builder's thread while the
    voice steps).
*/
juce::AudioBuffer<float> renderHeldNote (bool offline, const std::vector<std::pair<const char*, float>>& settings, int seconds)
{
    VorneloAudioProcessor processor;
    for (const auto& [id, value] : settings)
        setParameter (processor, id, value);

    const auto numSamples = 48000 * seconds;
    const auto noteOn = juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100);

    if (offline)
    {
        juce::MidiMessageSequence notes;
        notes.addEvent (noteOn, 0.0);
        auto output = OfflineRenderer::render (processor, notes, numSamples, 48000.0, 512);
        EXPECT_EQ (processor.isNonRealtime(), offline);
        return output;
    }

    processor.setNonRealtime (false);
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    processor.prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> output (2, numSamples), block (2, 512);
    juce::MidiBuffer midi;
    midi.addEvent (noteOn, 0);

    for (int start = 0; start < numSamples; start += 512)
    {
        const auto length = juce::jmin (512, numSamples - start);
        block.setSize (2, length, false, false, true);
        processor.processBlock (block, midi);
        midi.clear();

        for (int channel = 0; channel < 2; ++channel)
            output.copyFrom (channel, start, block, channel, 0, length);
    }

    EXPECT_EQ (processor.isNonRealtime(), offline);
    processor.releaseResources();
    return output;
}

double rms (const juce::AudioBuffer<float>& buffer, int from, int to)
{
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += (double) buffer.getSample (0, i) * (double) buffer.getSample (0, i);
    return std::sqrt (sum / (to - from));
}
} // namespace

// At the top simulation speed (some 21 steps a sample) a held note keeps its level over four
// seconds, offline and live; live, the voice steps until the builder's operator arrives.
TEST (SpectralProcessor, HeldNoteKeepsItsLevelAtTheTopSpeed)
{
    for (const auto offline : { true, false })
    {
        const auto output = renderHeldNote (offline, { { "Simulated sec / Real sec", 10000.0f }, { "Timesteps / Simulated sec", 100.0f },
                                                       { "Sustain", 1.0f }, { "Reverb Mix", 0.0f }, { "Attack", 0.001f } }, 4);
        const auto early = rms (output, 24000, 48000);
        const auto late = rms (output, 168000, 192000);
        ASSERT_GT (early, 0.0) << (offline ? "offline" : "live");
        EXPECT_NEAR (late / early, 1.0, 0.01) << (offline ? "offline" : "live");
    }
}

// Live, a new potential is decomposed on the builder's thread. Meanwhile the voices play on in
// spectral form under the operator they have, and a note with a long pre-start takes it there
// instead of stepping through it; once the new operator is delivered, every voice carries its wave
// over without leaving the spectral form.
TEST (SpectralProcessor, LiveChangesKeepTheVoicesInSpectralForm)
{
    VorneloAudioProcessor processor;
    setParameter (processor, "Simulated sec / Real sec", 2000.0f);
    setParameter (processor, "Timesteps / Simulated sec", 100.0f);
    setParameter (processor, "Reverb Mix", 0.0f);
    processor.prepareToPlay (48000.0, 256);
    ASSERT_FALSE (processor.isNonRealtime());

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    processor.processBlock (buffer, midi);

    const auto& first = processor.voicePool.voices[0];
    const auto* before = processor.voicePool.operators.current();
    ASSERT_NE (before, nullptr);
    EXPECT_TRUE (first.isSpectral());

    setParameter (processor, "Potential Amount 1", 50.0f);
    setParameter (processor, "Pre-start simulated sec", 1000.0f);
    midi.clear();
    midi.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100), 0);
    processor.processBlock (buffer, midi);

    const auto& second = processor.voicePool.voices[1];
    EXPECT_TRUE (first.isSpectral());
    EXPECT_FALSE (second.isWaitingForOperator());
    EXPECT_TRUE (second.isSpectral());
    const auto steppingSpans = processor.voicePool.getActivity().steppingSpans;

    midi.clear();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    const auto arrived = [&processor]
    {
        const auto* op = processor.voicePool.operators.current();
        return op != nullptr && op->key.potential == processor.snapshot.potential && ! processor.voicePool.operators.isReplacing();
    };

    while (! arrived() && std::chrono::steady_clock::now() < deadline)
    {
        processor.processBlock (buffer, midi);
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    ASSERT_TRUE (arrived());
    EXPECT_NE (processor.voicePool.operators.current(), before);
    EXPECT_GE (processor.voicePool.getActivity().operatorsHandedOver, 1u);
    processor.processBlock (buffer, midi);

    for (const auto* voice : { &first, &second })
    {
        EXPECT_TRUE (voice->isSpectral());
        EXPECT_EQ (voice->getOperator(), processor.voicePool.operators.current());
    }

    // Not one span stepped while the operator was built.
    EXPECT_EQ (processor.voicePool.getActivity().steppingSpans, steppingSpans);
    EXPECT_GT (buffer.getMagnitude (0, 256), 0.0f);
}

// The operator a new one replaces must outlive the voices' move off it: it is freed only after
// releasePrevious. (It used to go to the builder thread at once, which freed it while voices
// still formed their waves from it.)
TEST (SpectralOperatorBuilder, KeepsTheReplacedOperatorUntilItIsReleased)
{
    SpectralOperatorBuilder builder;
    builder.start();

    auto first = keyOf (cases[1]);
    auto second = keyOf (cases[2]);
    const auto* old = builder.operatorFor (first, true);
    ASSERT_NE (old, nullptr);

    const auto* replacement = builder.operatorFor (second, true);
    ASSERT_NE (replacement, nullptr);
    std::this_thread::sleep_for (std::chrono::milliseconds (50)); // the builder frees what it is given

    EXPECT_EQ (old->key, first);
    Wave wave ((size_t) N);
    const double re[N] { 1.0 }, im[N] {};
    old->toWave (re, im, wave.data());
    EXPECT_GT (std::abs (wave[0]) + std::abs (wave[64]), 0.0f);

    builder.releasePrevious();
    EXPECT_EQ (builder.current(), replacement);
}
