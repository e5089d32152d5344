#include "voice/BandLimitedTable.h"
#include "physics/SpectralOperator.h"
#include "support/TestHelpers.h"
#include "voice/Voice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr double twoPi = 6.283185307179586476925;

/** What a note does while it is measured. */
enum class Motion
{
    still,
    glide,    // a second note at the start, reached through the portamento
    bend      // the bend swept up `bendSemitones` over the measured span
};

/** One voice's output, sample by sample, with where it read its table and how fast it moved. */
struct VoiceRender
{
    std::vector<float> left, right;
    std::vector<float> position;      // grid points, the read position of each sample
    std::vector<float> increment;     // grid points per sample after each sample
    bool spectralThroughout = true;
    bool steppingThroughout = true;
};

struct Case
{
    const char* name;
    std::vector<std::pair<const char*, float>> settings;
    int note;
    Motion motion;
    int secondNote;                   // glide
    double bendSemitones;             // bend
    double rate;                      // Hz
    bool spectral;                    // the form the settings choose
    double limit;                     // dB: what is not harmonic stays below this on either channel
};

constexpr double leadIn = 0.1;        // seconds before the measured span: attack and settling
constexpr double measured = 0.4;      // seconds measured

/** Plays a case on one voice, one sample a call so that the read position of every sample is
    known exactly. The voice runs in the form its settings choose: an operator is there for it
    whenever the spectral form is wanted, as the engine provides one.
*/
VoiceRender play (const Case& c)
{
    VorneloAudioProcessor processor;
    for (const auto& [id, value] : c.settings)
        setParameter (processor, id, value);

    Snapshot snapshot;
    snapshot.update (processor.hostValues, (float) c.rate);

    std::unique_ptr<SpectralOperator> op;
    if (snapshot.schroedinger && snapshot.samplesPerTimestep < Voice::spectralBelowSamplesPerStep)
    {
        SpectralOperator::Key key;
        key.potential = snapshot.potential;
        key.timestep = snapshot.timestep;
        op = std::make_unique<SpectralOperator> (key);
    }

    Voice voice (&snapshot);
    voice.setSampleRate ((float) c.rate);
    voice.useOperator (op.get());
    voice.noteOn (c.note, 100);

    const auto first = (int) (leadIn * c.rate), total = first + (int) (measured * c.rate);
    VoiceRender r;
    r.left.assign ((size_t) total, 0.0f);
    r.right.assign ((size_t) total, 0.0f);
    r.position.resize ((size_t) total);
    r.increment.resize ((size_t) total);

    for (int n = 0; n < total; ++n)
    {
        if (n == first && c.motion == Motion::glide)
            voice.noteOn (c.secondNote, 100);

        // The bend moves every sample: a wheel moved in steps splatters at each step, which is
        // not a fold-back.
        if (n >= first && c.motion == Motion::bend)
            voice.setPitchBend ((float) std::exp2 (c.bendSemitones * (n - first) / (measured * c.rate) / 12.0));

        r.position[(size_t) n] = voice.getReadHead().position;
        voice.renderSamples (r.left.data(), r.right.data(), n, n + 1);
        r.increment[(size_t) n] = voice.getReadHead().increment;

        if (n >= first)
        {
            r.spectralThroughout = r.spectralThroughout && voice.isSpectral();
            r.steppingThroughout = r.steppingThroughout && ! voice.isSpectral();
        }
    }

    return r;
}

/** Solves the symmetric positive definite system a x = b (n unknowns, a row-major) in place. */
void solveCholesky (std::vector<double>& a, std::vector<double>& b, int n)
{
    for (int j = 0; j < n; ++j)
    {
        auto d = a[(size_t) (j * n + j)];
        for (int k = 0; k < j; ++k)
            d -= a[(size_t) (j * n + k)] * a[(size_t) (j * n + k)];
        d = std::sqrt (std::max (d, 1.0e-300));
        a[(size_t) (j * n + j)] = d;

        for (int i = j + 1; i < n; ++i)
        {
            auto s = a[(size_t) (i * n + j)];
            for (int k = 0; k < j; ++k)
                s -= a[(size_t) (i * n + k)] * a[(size_t) (j * n + k)];
            a[(size_t) (i * n + j)] = s / d;
        }
    }

    for (int i = 0; i < n; ++i)
    {
        auto s = b[(size_t) i];
        for (int k = 0; k < i; ++k)
            s -= a[(size_t) (i * n + k)] * b[(size_t) k];
        b[(size_t) i] = s / a[(size_t) (i * n + i)];
    }

    for (int i = n - 1; i >= 0; --i)
    {
        auto s = b[(size_t) i];
        for (int k = i + 1; k < n; ++k)
            s -= a[(size_t) (k * n + i)] * b[(size_t) k];
        b[(size_t) i] = s / a[(size_t) (i * n + i)];
    }
}

/** The share of a channel's power over the measured span that is not harmonic, in dB.

    The span is cut into Hann windows of 1024 samples. In each, every harmonic h that fits below
    Nyquist (h f < rate / 2, f being the pitch the voice plays, from its read increment) is
    fitted as a cosine and a sine of h times the phase the voice read its table at, sample by
    sample, each with an amplitude that may move linearly across the window (the wave's own
    slow change, the filter along a glide), and the same for the DC; what the fit leaves is
    what folded back, plus the images of the readout and whatever else is not a harmonic of the
    note. Following the exact read phase makes glides and bends as easy to measure as a held
    note. A window over which the number of harmonics that fit changes is left out: a harmonic
    leaving at Nyquist is not a fold-back.
*/
double inharmonicDecibels (const std::vector<float>& channel, const VoiceRender& r, double rate)
{
    constexpr int window = 1024;
    const auto first = (int) (leadIn * rate), end = (int) r.position.size();
    auto total = 0.0, residual = 0.0;

    std::vector<double> weight (window), t (window), y (window);
    for (int k = 0; k < window; ++k)
    {
        weight[(size_t) k] = 0.5 - 0.5 * std::cos (twoPi * (k + 0.5) / window);
        t[(size_t) k] = (k + 0.5) / window - 0.5;
    }

    for (int start = first; start + window <= end; start += window)
    {
        auto lowest = BandLimitedTable::highestHarmonic, highest = 0;
        for (int n = start; n < start + window; ++n)
        {
            const auto h = BandLimitedTable::harmonicsBelowNyquist ((double) r.increment[(size_t) n] * rate / 128.0, rate);
            lowest = std::min (lowest, h);
            highest = std::max (highest, h);
        }

        if (lowest != highest)
            continue;

        // Unknowns: DC, its slope and curvature, then per harmonic cos and sin, each with its
        // slope and curvature.
        const auto unknowns = 3 + 6 * highest;
        std::vector<double> normal ((size_t) (unknowns * unknowns), 0.0), rhs ((size_t) unknowns, 0.0), basis ((size_t) unknowns);
        std::vector<std::vector<double>> bases ((size_t) window);

        for (int k = 0; k < window; ++k)
        {
            const auto n = (size_t) (start + k);
            const auto w = weight[(size_t) k];
            const auto phase = twoPi * (double) r.position[n] / 128.0;
            const auto tk = t[(size_t) k], tt = tk * tk;
            basis[0] = w;
            basis[1] = w * tk;
            basis[2] = w * tt;

            for (int h = 1; h <= highest; ++h)
            {
                const auto c = w * std::cos (h * phase), s = w * std::sin (h * phase);
                const auto at = (size_t) (6 * h - 3);
                basis[at] = c;
                basis[at + 1] = s;
                basis[at + 2] = c * tk;
                basis[at + 3] = s * tk;
                basis[at + 4] = c * tt;
                basis[at + 5] = s * tt;
            }

            y[(size_t) k] = w * (double) channel[n];
            for (int i = 0; i < unknowns; ++i)
            {
                rhs[(size_t) i] += basis[(size_t) i] * y[(size_t) k];
                for (int j = 0; j <= i; ++j)
                    normal[(size_t) (i * unknowns + j)] += basis[(size_t) i] * basis[(size_t) j];
            }

            bases[(size_t) k] = basis;
        }

        solveCholesky (normal, rhs, unknowns);

        for (int k = 0; k < window; ++k)
        {
            auto fitted = 0.0;
            for (int i = 0; i < unknowns; ++i)
                fitted += rhs[(size_t) i] * bases[(size_t) k][(size_t) i];

            total += y[(size_t) k] * y[(size_t) k];
            residual += (y[(size_t) k] - fitted) * (y[(size_t) k] - fitted);
        }
    }

    return total > 0.0 ? 10.0 * std::log10 (std::max (residual, 1.0e-300) / total) : 0.0;
}

/** A square wave read as its real value: the table holds every harmonic the grid has. */
std::vector<std::pair<const char*, float>> square (std::vector<std::pair<const char*, float>> more)
{
    std::vector<std::pair<const char*, float>> settings { { "Wave Type", 6.0f }, { "Sample Type", 0.0f }, { "Schroedinger", 0.0f }, { "Attack", 0.001f },
                                                          { "Sustain", 1.0f }, { "Portamento", 0.3f }, { "Pitch Bend Range", 12.0f } };
    settings.insert (settings.end(), more.begin(), more.end());
    return settings;
}

/** The simulation running slowly enough (0.5 simulated seconds a second, 100 steps each) that
    the square wave keeps its shape over a window: a step every 960 samples at 48 kHz.
*/
const std::vector<std::pair<const char*, float>> slowStepping { { "Schroedinger", 1.0f }, { "Simulated sec / Real sec", 0.5f }, { "Timesteps / Simulated sec", 100.0f } };

/** The spectral form (a step every 6.4 samples at 48 kHz), playing a wave that holds still
    while the coefficients turn: the square wave's squared magnitude in momentum space, without
    potential. That table is a comb of spikes, its harmonics about as strong at 20 as at 1.
*/
const std::vector<std::pair<const char*, float>> frozenSpectral { { "Schroedinger", 1.0f }, { "Simulated sec / Real sec", 75.0f }, { "Timesteps / Simulated sec", 100.0f },
                                                                  { "FFT", 1.0f }, { "Sample Type", 2.0f } };

/** The same with a weak potential: the wave changes from segment to segment, and the spectral
    form fades between its tables.
*/
const std::vector<std::pair<const char*, float>> movingSpectral { { "Schroedinger", 1.0f }, { "Simulated sec / Real sec", 75.0f }, { "Timesteps / Simulated sec", 100.0f },
                                                                  { "FFT", 1.0f }, { "Sample Type", 2.0f }, { "Potential Amount 1", 0.5f } };

std::vector<std::pair<const char*, float>> with (std::vector<std::pair<const char*, float>> a, const std::vector<std::pair<const char*, float>>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

const std::vector<std::pair<const char*, float>> stereo { { "Stereoize", 100.0f } };
} // namespace

// What folds back, on both channels, for held, gliding and bending notes of 1 to 3 kHz in both
// forms of the simulation.
TEST (AntiAliasing, WhatIsNotHarmonicStaysBelowTheMeasuredLevel)
{
    const Case cases[] = {
        { "held C6",                             square ({}),                             84, Motion::still, 0,  0.0, 48000.0, false, -125.0 },
        { "held C7",                             square ({}),                             96, Motion::still, 0,  0.0, 48000.0, false, -130.0 },
        { "held E7 at 44.1 kHz",                 square ({}),                             100, Motion::still, 0, 0.0, 44100.0, false, -135.0 },
        { "held C7, slow simulation",            square (slowStepping),                   96, Motion::still, 0,  0.0, 48000.0, false, -115.0 },
        { "glide C6 up to G6",                   square ({}),                             84, Motion::glide, 91, 0.0, 48000.0, false, -105.0 },
        { "glide G6 down to C6",                 square ({}),                             91, Motion::glide, 84, 0.0, 48000.0, false, -105.0 },
        { "bend G6 up a fifth",                  square ({}),                             91, Motion::bend,  0,  7.0, 48000.0, false, -110.0 },
        { "held C7, spectral",                   square (frozenSpectral),                 96, Motion::still, 0,  0.0, 48000.0, true,  -118.0 },
        { "held C7, spectral, wave moving",      square (movingSpectral),                 96, Motion::still, 0,  0.0, 48000.0, true,  -112.0 },
        { "glide C6 up to G6, spectral",         square (frozenSpectral),                 84, Motion::glide, 91, 0.0, 48000.0, true,  -94.0 },
        { "glide G6 down to C6, spectral",       square (frozenSpectral),                 91, Motion::glide, 84, 0.0, 48000.0, true,  -94.0 },
        { "bend G6 up a fifth, spectral",        square (frozenSpectral),                 91, Motion::bend,  0,  7.0, 48000.0, true,  -98.0 },
        // Stereoize weighs each sample by a gain taken from the grid point it was read at: a
        // staircase in the phase, whose steps fold back.
        { "held C7, stereoized",                 square (stereo),                         96, Motion::still, 0,  0.0, 48000.0, false, -22.0 },
        { "glide C6 up to G6, stereoized",       square (stereo),                         84, Motion::glide, 91, 0.0, 48000.0, false, -25.0 },
        { "held C7, spectral, stereoized",       square (with (frozenSpectral, stereo)),  96, Motion::still, 0,  0.0, 48000.0, true,  -3.0 },
    };

    for (const auto& c : cases)
    {
        const auto r = play (c);
        EXPECT_TRUE (c.spectral ? r.spectralThroughout : r.steppingThroughout) << c.name << ": not in the form its settings choose";

        const auto left = inharmonicDecibels (r.left, r, c.rate);
        const auto right = inharmonicDecibels (r.right, r, c.rate);
        EXPECT_LT (left, c.limit) << c.name << " (left)";
        EXPECT_LT (right, c.limit) << c.name << " (right)";
        RecordProperty ((juce::String (c.name).retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ").replaceCharacter (' ', '_')
                         + "_dB").toStdString(), juce::String (left, 1).toStdString() + " / " + juce::String (right, 1).toStdString());
    }
}
