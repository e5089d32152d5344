#include "voice/Voice.h"

#include "plugin/PluginProcessor.h"
#include "physics/SpectralOperator.h"
#include "physics/InitialShapes.h"

#include "support/ReferenceTransform.h"
#include "support/WaveHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
bool sameCoefficients (const juce::IIRCoefficients& a, const juce::IIRCoefficients& b)
{
    return std::memcmp (a.coefficients, b.coefficients, sizeof (a.coefficients)) == 0;
}

using ExactWave = std::vector<std::complex<double>>;

ExactWave toExact (const Wave& wave)
{
    return ExactWave (wave.begin(), wave.end());
}

/** The unitary discrete Fourier transform on 128 points in double precision, summed directly:
    y_k = 128^-1/2 sum_j x_j exp (-+2 pi i jk / 128), the minus sign going forward.
*/
ExactWave transform (const ExactWave& x, bool forward)
{
    const auto n = x.size();
    const auto turn = (forward ? -2.0 : 2.0) * juce::MathConstants<double>::pi / (double) n;
    ExactWave roots (n), y (n);

    for (size_t m = 0; m < n; ++m)
        roots[m] = std::polar (1.0, turn * (double) m);

    for (size_t k = 0; k < n; ++k)
    {
        for (size_t j = 0; j < n; ++j)
            y[k] += x[j] * roots[(j * k) % n];

        y[k] /= std::sqrt ((double) n);
    }

    return y;
}

/** `steps` split steps exp (+i dt K) exp (+i dt V) in position space: the potential's phase
    point by point, then in momentum space the kinetic phase (2 pi m / 128)^2 dt of wavenumber m,
    m = q below 64 and q - 128 from there on.
*/
ExactWave splitSteps (ExactWave psi, const std::array<float, 128>& potential, double dt, int steps)
{
    const auto unit = 2.0 * juce::MathConstants<double>::pi / 128.0;

    for (int s = 0; s < steps; ++s)
    {
        for (size_t j = 0; j < 128; ++j)
            psi[j] *= std::polar (1.0, (double) potential[j] * dt);

        auto phi = transform (psi, true);

        for (size_t q = 0; q < 128; ++q)
        {
            const auto k = unit * (q < 64 ? (double) q : (double) q - 128.0);
            phi[q] *= std::polar (1.0, k * k * dt);
        }

        psi = transform (phi, false);
    }

    return psi;
}

/** |a - b| / |b| over the grid. */
double relativeDistance (const ExactWave& a, const ExactWave& b)
{
    double difference = 0.0, reference = 0.0;
    for (size_t i = 0; i < b.size(); ++i)
    {
        difference += std::norm (a[i] - b[i]);
        reference += std::norm (b[i]);
    }
    return std::sqrt (difference / reference);
}

class VoiceTest : public ::testing::Test
{
protected:
    VoiceTest()
    {
        snapshot.potential.fill (0.0f);
        voice.setSampleRate (48000.0f);
    }

    void render (int samples)
    {
        left.assign ((size_t) samples, 0.0f);
        right.assign ((size_t) samples, 0.0f);
        voice.renderSamples (left.data(), right.data(), 0, samples);
    }

    Snapshot snapshot = defaultSnapshot();
    Voice voice { &snapshot };
    std::vector<float> left, right;
};
} // namespace

//==============================================================================
TEST_F (VoiceTest, FirstNoteStartsOnPitchLaterNotesGlideLinearly)
{
    snapshot.portamento = 1.0f;
    voice.noteOn (69, 100);
    EXPECT_EQ (voice.getReadHead().frequency, 440.0f);
    EXPECT_EQ (voice.getReadHead().increment, (128.0f / 48000.0f) * 440.0f);
    render (10);
    EXPECT_EQ (voice.getReadHead().frequency, 440.0f);

    voice.noteOn (81, 100);
    EXPECT_EQ (voice.getReadHead().target, 880.0f);
    EXPECT_EQ (voice.getReadHead().glideStart, 440.0f);
    render (1);
    EXPECT_FLOAT_EQ (voice.getReadHead().frequency, 440.0f + 440.0f / 48000.0f);

    auto samples = 1;
    for (; voice.getReadHead().frequency != 880.0f && samples < 60000; ++samples)
        render (1);

    EXPECT_NEAR (samples, 48000, 100);
    EXPECT_EQ (voice.getReadHead().increment, (128.0f / 48000.0f) * 880.0f);
}

TEST_F (VoiceTest, NoPortamentoJumpsOnTheFirstSample)
{
    snapshot.portamento = 0.0f;
    voice.noteOn (60, 100);
    render (5);
    voice.noteOn (72, 100);
    EXPECT_NE (voice.getReadHead().frequency, voice.getReadHead().target);
    render (1);
    EXPECT_EQ (voice.getReadHead().frequency, voice.getReadHead().target);
}

// The shortest glide at 22.05 kHz lasts 22.05 samples, so its 23rd step overshoots a falling
// target by most of a step: from note 127 to note 0 that is about -530 Hz for one sample, and the
// read position moves back. It wraps into the table, where it used to be read at a negative index
// (found by the session fuzzer).
TEST_F (VoiceTest, AGlideOvershootingBelowZeroHertzWrapsThePosition)
{
    for (const auto antiAliasing : { false, true })
    {
        SCOPED_TRACE (antiAliasing ? "band-limited" : "stepping");
        snapshot.antiAliasing = antiAliasing;
        snapshot.portamento = 0.001f;

        Voice gliding { &snapshot };
        gliding.setSampleRate (22050.0f);
        gliding.noteOn (127, 100);
        gliding.noteOn (0, 100);

        auto samplesMovingBack = 0;
        for (int i = 0; i < 30; ++i)
        {
            gliding.setReadPosition (1.0f);     // a step back of more than one point leaves [0, 128)
            float sampleLeft = 0.0f, sampleRight = 0.0f;
            gliding.renderSamples (&sampleLeft, &sampleRight, 0, 1);

            samplesMovingBack += gliding.getReadHead().increment < -1.0f ? 1 : 0;
            EXPECT_TRUE (gliding.getReadHead().position >= 0.0f && gliding.getReadHead().position < 128.0f) << gliding.getReadHead().position;
            EXPECT_TRUE (std::isfinite (sampleLeft) && std::isfinite (sampleRight));
        }

        EXPECT_EQ (samplesMovingBack, 1);
        EXPECT_EQ (gliding.getReadHead().frequency, gliding.getReadHead().target);
    }
}

TEST_F (VoiceTest, VelocityGain)
{
    struct Case
    {
        int velocity;
        float gain, tolerance;
    };

    for (const auto& c : { Case { 127, 1.0f, 0.0f }, Case { 64, 0.3191f, 1.0e-4f }, Case { 0, 0.1f, 1.0e-7f } })
    {
        Voice fresh (&snapshot);
        fresh.setSampleRate (48000.0f);
        fresh.noteOn (60, c.velocity);
        EXPECT_NEAR (fresh.getVelocityGain(), c.gain, c.tolerance) << c.velocity;
    }

    // A restart during the attack keeps the gain it started with.
    voice.noteOn (60, 127);
    voice.noteOn (60, 1);
    EXPECT_EQ (voice.getVelocityGain(), 1.0f);
}

TEST_F (VoiceTest, EnvelopeStagesWithSustainAtOne)
{
    snapshot.sustain = 1.0f;
    voice.noteOn (60, 127);
    EXPECT_EQ (voice.envelopeStage(), Attack);
    EXPECT_EQ (voice.getEnvelopeLevel(), 0.01f);

    while (voice.envelopeStage() == Attack)
        render (1);

    EXPECT_EQ (voice.envelopeStage(), Decay);
    EXPECT_EQ (voice.getEnvelopeLevel(), 1.0f);
    render (1);
    EXPECT_EQ (voice.envelopeStage(), Sustain);
    EXPECT_EQ (voice.getEnvelopeLevel(), 1.0f);
}

TEST_F (VoiceTest, ReleaseEndsIdleAndSilent)
{
    snapshot.release = 0.9f;
    voice.noteOn (60, 127);
    render (100);
    voice.release();

    // The release ends inside this span; the voice still runs to the span's end.
    auto expectedPosition = voice.getReadHead().position;
    for (int i = 0; i < 1000; ++i)
        expectedPosition = std::fmod (voice.getReadHead().increment + expectedPosition, 128.0f);
    render (1000);
    EXPECT_EQ (voice.envelopeStage(), Idle);
    EXPECT_EQ (voice.getEnvelopeLevel(), 0.0f);
    EXPECT_EQ (voice.getReadHead().position, expectedPosition);

    const auto position = voice.getReadHead().position;
    render (100);
    EXPECT_EQ (voice.getReadHead().position, position);
    EXPECT_TRUE (std::all_of (left.begin(), left.end(), [] (float s) { return s == 0.0f; }));
}

TEST_F (VoiceTest, CutoffIsClampedToAQuarterOfTheSetFrequencyAndBelowNyquist)
{
    snapshot.filterEnvelopeAmount = 10.0f;
    snapshot.sustain = 0.25f;
    snapshot.filterFrequency = 1000.0f;
    voice.noteOn (60, 127);
    render (1);

    const auto low = juce::IIRCoefficients::makeLowPass (48000.0, 250.0, (double) snapshot.filterResonance);
    EXPECT_TRUE (sameCoefficients (voice.getFilterCoefficients(), low));

    snapshot.filterFrequency = 20000.0f;
    snapshot.sustain = 0.0f;
    voice.setEnvelope (Sustain, 1.0f);
    render (1);
    const auto high = juce::IIRCoefficients::makeLowPass (48000.0, 23999.0, (double) snapshot.filterResonance);
    EXPECT_TRUE (sameCoefficients (voice.getFilterCoefficients(), high));
}

TEST_F (VoiceTest, NyquistWinsOverTheQuarterFloorAtLowSampleRates)
{
    // At 8 kHz a quarter of 20 kHz lies above Nyquist; a filter tuned there would blow up.
    voice.setSampleRate (8000.0f);
    voice.noteOn (60, 127);
    render (8000);

    const auto nyquist = juce::IIRCoefficients::makeLowPass (8000.0, 3999.0, (double) snapshot.filterResonance);
    EXPECT_TRUE (sameCoefficients (voice.getFilterCoefficients(), nyquist));

    for (const auto* channel : { &left, &right })
        for (const auto sample : *channel)
            ASSERT_LT (std::abs (sample), 10.0f);
}

TEST_F (VoiceTest, ReadoutInterpolatesAcrossTheWrapAndPlacesByPosition)
{
    snapshot.sampleType = SampleType::real;
    snapshot.antiAliasing = false;
    for (size_t n = 0; n < 128; ++n)
        snapshot.stereoGains[n] = (float) n + 1.0f;
    voice.noteOn (60, 127);
    Wave twoPoints (128, 0.0f);
    twoPoints[127] = 2.0f;
    twoPoints[0] = 4.0f;
    voice.setWave (twoPoints, false);
    voice.setReadPosition (127.5f);
    voice.setEnvelope (Sustain, 0.5f);
    snapshot.sustain = 0.5f;

    render (1);
    const auto b0 = voice.getFilterCoefficients().coefficients[0];
    const auto y = b0 * (0.5f * 1.0f * 3.0f);
    EXPECT_FLOAT_EQ (left[0], 128.0f * y);
    EXPECT_FLOAT_EQ (right[0], 1.0f * y);
}

TEST_F (VoiceTest, FreshNotesBuildTheirWaveRestartsKeepIt)
{
    snapshot.preStartTimesteps = 5;
    usePotential (snapshot, scaledShape (3, 0.0f, 0.0f, 3.0f));
    snapshot.fft = true;
    snapshot.waveType = 2;

    SimulatedWave reference (&snapshot);
    reference.set (shapeWave (2, 0.0f, 0.0f), false);
    for (int i = 0; i < 5; ++i)
        reference.doTimestep (snapshot.timestep);

    voice.noteOn (60, 127);
    EXPECT_TRUE (voice.getWave().isInMomentumSpace());
    EXPECT_LT (maximumDifference (voice.getWave().values(), referenceTransform (reference.values(), true)), 1.0e-6);
    EXPECT_EQ (voice.getReadHead().position, 0.0f);

    render (50);
    const auto sounding = voice.getWave().values();
    const auto position = voice.getReadHead().position;
    voice.noteOn (64, 127);
    EXPECT_EQ (voice.getWave().values(), sounding);
    EXPECT_EQ (voice.getReadHead().position, position);
}

// What the display reads is the voice's wave as of the end of the span it rendered last, in the
// voice's representation, in either form: the stepping form copies its wave, the spectral form
// forms it from its coefficients when asked, with the steps of an unfinished anti-aliasing
// segment taken. The reference is the documented step worked out here in double precision, as
// many times as the schedule runs over the samples rendered (none on the first sample, then one
// every samplesPerStep samples). Both forms round a step's phase angles to single precision,
// which this reference does not: they part from it by some 1e-7 a step.
TEST_F (VoiceTest, PublishedWaveIsTheWaveAtTheEndOfTheRenderedSpan)
{
    struct Case
    {
        const char* name;
        double samplesPerStep;
        bool withOperator, momentumSpace, antiAliasing;
    };

    const Case cases[] = {
        { "stepping, a step every 8 samples", 8.0, true, false, false },
        { "stepping in momentum space, band-limited", 3.0, false, true, true },
        { "spectral, band-limited (steps pending in a segment)", 0.25, true, false, true },
        { "spectral, read sample by sample", 0.5, true, false, false },
        { "spectral in momentum space", 2.0, true, true, false },
    };

    snapshot.timestep = 0.1f;
    usePotential (snapshot, scaledShape (3, 0.2f, 0.0f, 37.0f));
    snapshot.preStartTimesteps = 0;
    snapshot.schroedinger = true;
    snapshot.waveType = 0;
    snapshot.waveShift = -0.3f;
    snapshot.waveScale = 0.0f;

    SpectralOperator::Key key;
    key.potential = snapshot.potential;
    key.timestep = snapshot.timestep;
    const SpectralOperator op (key);

    ExactWave initial (128);
    const auto shape = InitialShapes::generate (0, -0.3f, 0.0f).vector();
    for (size_t j = 0; j < 128; ++j)
        initial[j] = shape[j];

    for (const auto& c : cases)
    {
        snapshot.samplesPerTimestep = (float) c.samplesPerStep;
        snapshot.fft = c.momentumSpace;
        snapshot.antiAliasing = c.antiAliasing;

        Voice played (&snapshot);
        played.setSampleRate (48000.0f);
        played.useOperator (c.withOperator ? &op : nullptr);
        played.noteOn (60, 127);

        Wave published;
        EXPECT_FALSE (played.readPublishedWave (published)) << c.name;

        int rendered = 0;

        for (const auto span : { 301, 77 })
        {
            std::vector<float> l ((size_t) span), r ((size_t) span);
            played.renderSamples (l.data(), r.data(), 0, span);
            rendered += span;

            ASSERT_TRUE (played.readPublishedWave (published)) << c.name;
            EXPECT_EQ (played.isSpectral(), c.samplesPerStep < 8.0 && c.withOperator) << c.name;

            const auto steps = (int) std::floor ((rendered - 1) / c.samplesPerStep);
            auto expected = splitSteps (initial, snapshot.potential, (double) snapshot.timestep, steps);
            const auto moved = relativeDistance (expected, initial);

            if (c.momentumSpace)
                expected = transform (expected, true);

            const auto where = ::testing::Message() << c.name << ", " << steps << " steps after " << rendered << " samples";
            ASSERT_GT (moved, 0.1) << where;
            ASSERT_EQ (published.size(), 128u) << where;
            EXPECT_LT (relativeDistance (toExact (published), expected), 1.0e-6 + 1.0e-7 * steps) << where;
        }
    }
}

//==============================================================================
// The low-pass stays stable at every rate from 8 to 384 kHz, at any cutoff from 30 Hz to
// Nyquist, any resonance from 0.1 to 100, with the envelope swinging the cutoff as far as it
// goes. In single precision a 30 Hz cutoff at 384 kHz with resonance 100 put a pole outside the
// unit circle and the output grew to 1e20.
TEST (VoiceFilter, StableAtEveryRateCutoffResonanceAndEnvelope)
{
    for (const auto rate : { 8000.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f, 384000.0f })
    {
        for (const auto cutoff : { 30.0f, 1000.0f, 20000.0f })
        {
            for (const auto resonance : { 0.1f, 0.71f, 100.0f })
            {
                for (const auto envelopeAmount : { 0.0f, 10.0f })
                {
                    auto snapshot = defaultSnapshot();
                    snapshot.waveType = WaveType::Square;
                    snapshot.sampleType = SampleType::real;           // the square itself, DC and all, read straight
                    snapshot.antiAliasing = false;
                    snapshot.filterFrequency = cutoff;
                    snapshot.filterResonance = resonance;
                    snapshot.filterEnvelopeAmount = envelopeAmount;
                    snapshot.attack = 1.0f - std::pow (0.01f, 1.0f / (0.001f * rate));
                    snapshot.release = std::pow (0.00001f, 1.0f / (0.05f * rate));

                    for (const auto note : { 0, 64, 127 })
                    {
                        Voice voice (&snapshot);
                        voice.setSampleRate (rate);
                        voice.noteOn (note, 127);

                        std::vector<float> left ((size_t) (rate / 4)), right (left.size());
                        auto worstRadius = 0.0;
                        auto peak = 0.0f;

                        for (size_t start = 0; start < left.size(); start += 256)
                        {
                            if (start == left.size() / 2)
                                voice.release();

                            const auto end = std::min (left.size(), start + 256);
                            voice.renderSamples (left.data(), right.data(), (int) start, (int) end);
                            worstRadius = std::max (worstRadius, voice.filterPoleRadius());
                        }

                        for (const auto x : left)
                            peak = std::isfinite (x) ? std::max (peak, std::abs (x)) : std::numeric_limits<float>::infinity();

                        const auto where = ::testing::Message() << rate << " Hz, cutoff " << cutoff << ", Q " << resonance
                                                                << ", envelope " << envelopeAmount << ", note " << note;
                        EXPECT_LT (worstRadius, 1.0) << where;
                        EXPECT_LT (peak, 4.0f * std::max (1.0f, resonance)) << where;
                    }
                }
            }
        }
    }
}

//==============================================================================
// A voice in spectral form moved onto another operator (a knob turned while it plays): its wave
// right after equals its wave right before, unfinished band-limited segments included, and its
// output goes on from where it was, as the same voice left on the old operator would for the
// first samples (the potentials differ by a millionth).
TEST_F (VoiceTest, CarriedIntoANewOperatorTheVoicePlaysOnWithoutABreak)
{
    struct Case
    {
        const char* name;
        double samplesPerStep;
        bool momentumSpace, antiAliasing;
    };

    const Case cases[] = {
        { "read sample by sample", 0.5, false, false },
        { "in momentum space", 0.1, true, false },
        { "band-limited, steps pending in a segment", 0.25, false, true },
        { "band-limited in momentum space", 0.05, true, true },
    };

    snapshot.timestep = 0.1f;
    usePotential (snapshot, scaledShape (3, 0.2f, 0.0f, 37.0f));
    snapshot.preStartTimesteps = 0;
    snapshot.schroedinger = true;
    snapshot.sustain = 1.0f;
    snapshot.waveType = 1;

    SpectralOperator::Key oldKey, newKey;
    oldKey.potential = newKey.potential = snapshot.potential;
    oldKey.timestep = newKey.timestep = snapshot.timestep;
    for (auto& v : newKey.potential)
        v *= 1.000001f;

    const SpectralOperator oldOperator (oldKey);
    SpectralOperator newOperator (newKey);
    SpectralOperator::Basis basis;
    oldOperator.copyBasis (basis);
    newOperator.takeTransferFrom (basis);

    for (const auto& c : cases)
    {
        snapshot.samplesPerTimestep = (float) c.samplesPerStep;
        snapshot.fft = c.momentumSpace;
        snapshot.antiAliasing = c.antiAliasing;

        Voice carried (&snapshot), kept (&snapshot);
        std::vector<float> carriedLeft (64), carriedRight (64), keptLeft (64), keptRight (64);

        for (auto* v : { &carried, &kept })
        {
            v->setSampleRate (48000.0f);
            v->useOperator (&oldOperator);
            v->noteOn (60, 127);
            std::vector<float> l (1001), r (1001);
            v->renderSamples (l.data(), r.data(), 0, 1001);
            ASSERT_TRUE (v->isSpectral()) << c.name;
        }

        const auto before = carried.currentWave();
        carried.carryInto (&newOperator);
        ASSERT_EQ (carried.getOperator(), &newOperator) << c.name;
        ASSERT_TRUE (carried.isSpectral()) << c.name;
        EXPECT_LT (relativeDistance (toExact (carried.currentWave()), toExact (before)), 1.0e-6) << c.name;

        carried.renderSamples (carriedLeft.data(), carriedRight.data(), 0, 64);
        kept.renderSamples (keptLeft.data(), keptRight.data(), 0, 64);

        auto peak = 0.0f, difference = 0.0f;
        for (size_t i = 0; i < 32; ++i)
        {
            peak = std::max (peak, std::abs (keptLeft[i]));
            difference = std::max ({ difference, std::abs (carriedLeft[i] - keptLeft[i]), std::abs (carriedRight[i] - keptRight[i]) });
        }

        ASSERT_GT (peak, 1.0e-3f) << c.name;
        EXPECT_LT (difference, 1.0e-3f * peak) << c.name;
    }
}
