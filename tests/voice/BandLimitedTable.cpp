#include "voice/BandLimitedTable.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <vector>

namespace
{
constexpr double twoPi = 6.283185307179586476925;

/** A wave of a few harmonics (with DC) and its value at any position in grid points. */
struct Harmonic { int number; double amplitude, phase; };

double waveAt (const std::vector<Harmonic>& harmonics, double position, int highest)
{
    auto value = 0.0;
    for (const auto& h : harmonics)
        if (h.number >= 1 && h.number <= highest)
            value += h.amplitude * std::cos (twoPi * h.number * position / 128.0 + h.phase);
    return value;
}
} // namespace

TEST (BandLimitedTable, HarmonicsBelowNyquist)
{
    struct Case { double frequency, rate; int harmonics; };
    const Case cases[] = {
        { 261.6256, 44100.0, 63 },    // C4: more fit than the grid holds
        { 1046.502, 44100.0, 21 },    // C6
        { 2093.005, 48000.0, 11 },    // C7
        { 4186.009, 44100.0, 5 },     // C8
        { 11025.0, 44100.0, 1 },      // harmonic 2 would sit exactly at Nyquist: out
        { 22050.0, 44100.0, 0 },      // the fundamental at Nyquist
        { 30000.0, 44100.0, 0 },
        { 0.0, 44100.0, 0 },
        { std::nan (""), 44100.0, 0 },
        { 440.0, 0.0, 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (BandLimitedTable::harmonicsBelowNyquist (c.frequency, c.rate), c.harmonics) << c.frequency << " Hz at " << c.rate;
}

// The quick check a moving pitch takes agrees with the count worked out in full, for every count
// it could be asked about: across a sweep of pitches, and at the frequencies where a harmonic sits
// exactly at Nyquist or one representable step either side of it.
TEST (BandLimitedTable, StillFitsOnlyTheCountWorkedOutInFull)
{
    std::vector<double> frequencies;
    for (auto f = 20.0; f < 30000.0; f *= 1.0007)
        frequencies.push_back (f);
    for (const auto rate : { 44100.0, 48000.0 })
        for (int h = 1; h <= 64; ++h)
            for (const auto f : { 0.5 * rate / h, std::nextafter (0.5 * rate / h, 0.0), std::nextafter (0.5 * rate / h, 1.0e9) })
                frequencies.push_back (f);
    frequencies.insert (frequencies.end(), { 0.0, -10.0, std::nan (""), std::numeric_limits<double>::infinity() });

    auto mismatches = 0;

    for (const auto rate : { 44100.0, 48000.0, 96000.0, 0.0 })
    {
        for (const auto f : frequencies)
        {
            const auto counted = BandLimitedTable::harmonicsBelowNyquist (f, rate);

            for (int h = 0; h <= 64; ++h)
                if (BandLimitedTable::stillFits (h, f, rate) != (h == counted && h >= 1))
                    ++mismatches;
        }
    }

    EXPECT_EQ (mismatches, 0);
}

// The table plays harmonics 1 ... H of its samples, whatever the position: the DC, harmonic 64 and
// everything above H are gone, and what is kept is read between the grid points as the sum of
// its cosines.
TEST (BandLimitedTable, PlaysHarmonicsOneToHBetweenTheGridPoints)
{
    const std::vector<Harmonic> harmonics { { 0, 0.7, 0.0 }, { 1, 1.0, 0.3 }, { 5, 0.5, -1.0 }, { 21, 0.25, 2.0 },
                                            { 22, 0.25, 0.5 }, { 50, 0.1, 1.1 }, { 63, 0.05, -0.4 }, { 64, 0.3, 0.0 } };
    float samples[128];
    for (int j = 0; j < 128; ++j)
        samples[j] = (float) (waveAt (harmonics, j, 64) + 0.7);

    BandLimitedTable table;
    table.analyse (samples);

    struct Case { int highest; double tolerance; };
    // The spline's images grow towards harmonic 63, at a quarter of the table's rate.
    for (const auto& c : { Case { 63, 2.0e-4 }, Case { 21, 2.0e-5 }, Case { 5, 2.0e-6 }, Case { 0, 1.0e-7 } })
    {
        table.build (c.highest);
        EXPECT_EQ (table.harmonics(), c.highest);
        auto worst = 0.0;

        for (int i = 0; i < 128 * 37; ++i)
        {
            const auto position = (double) i / 37.0;
            worst = std::max (worst, std::abs ((double) table.read ((float) position) - waveAt (harmonics, position, c.highest)));
        }

        EXPECT_LT (worst, c.tolerance) << "H = " << c.highest;
    }
}

//==============================================================================
namespace
{
/** A held note of a static square wave, read as its real value with the simulation off, no
    reverb, attack 0.001 s and sustain 1: every harmonic of the 128-point table there is.
*/
juce::AudioBuffer<float> squareNote (int note, double rate, bool antiAliasing)
{
    VorneloAudioProcessor processor;
    for (const auto& [id, value] : { std::pair<const char*, float> { "Wave Type", 6.0f }, { "Sample Type", 0.0f }, { "Schroedinger", 0.0f },
                                     { "Reverb Mix", 0.0f }, { "Attack", 0.001f }, { "Sustain", 1.0f }, { "Anti-Aliasing", antiAliasing ? 1.0f : 0.0f } })
        setParameter (processor, id, value);

    juce::MidiMessageSequence notes;
    notes.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0.0);
    return OfflineRenderer::render (processor, notes, (int) (1.5 * rate), rate, 512);
}

/** The share of the power of 0.5 ... 1.5 s (Hann window) that is not harmonic, in dB.

    Each harmonic below Nyquist is fitted (as a cosine and a sine) against the phase the voice
    reads the table at, position for position as it steps in single precision, and taken away;
    what remains is aliasing, images and DC. Fitting the exact phase makes the measure exact to
    some -200 dB, where a spectrum's window would leak its own -47 dB around every harmonic.
*/
double inharmonicDecibels (const juce::AudioBuffer<float>& output, int note, double rate)
{
    const auto frequency = 440.0f * std::pow (2.0f, (float) (note - 69) / 12.0f);
    const auto increment = (128.0f / (float) rate) * frequency;
    const auto first = (int) (0.5 * rate), count = (int) rate;
    const auto highest = (int) std::floor (0.5 * rate / (double) frequency - 1.0e-9);

    // The windowed samples, the window, and the phase the voice reads each sample at.
    std::vector<double> residual ((size_t) count), window ((size_t) count);
    std::vector<std::complex<double>> phase ((size_t) count);
    auto position = 0.0f;

    for (int n = 0; n < first + count; ++n)
    {
        if (n >= first)
        {
            const auto k = (size_t) (n - first);
            window[k] = 0.5 - 0.5 * std::cos (twoPi * (double) k / (count - 1));
            residual[k] = window[k] * (double) output.getSample (0, n);
            phase[k] = std::polar (1.0, twoPi * (double) position / 128.0);
        }

        position = increment + position;
        if (position >= 128.0f)
            position -= 128.0f;
    }

    auto energy = [&residual]
    {
        auto sum = 0.0;
        for (const auto r : residual)
            sum += r * r;
        return sum;
    };

    const auto total = energy();

    // Each harmonic's cosine and sine, fitted by least squares and taken away; twice over, so that
    // what one fit leaves of another (near Nyquist, where they come close) goes too.
    for (int pass = 0; pass < 2; ++pass)
    {
        std::vector<std::complex<double>> power ((size_t) count, 1.0);

        for (int h = 1; h <= highest; ++h)
        {
            double cc = 0, cs = 0, ss = 0, rc = 0, rs = 0;

            for (size_t k = 0; k < (size_t) count; ++k)
            {
                power[k] *= phase[k];
                const auto c = window[k] * power[k].real(), s = window[k] * power[k].imag();
                cc += c * c; cs += c * s; ss += s * s;
                rc += residual[k] * c; rs += residual[k] * s;
            }

            const auto determinant = cc * ss - cs * cs;
            const auto a = (ss * rc - cs * rs) / determinant;
            const auto b = (cc * rs - cs * rc) / determinant;

            for (size_t k = 0; k < (size_t) count; ++k)
                residual[k] -= window[k] * (a * power[k].real() + b * power[k].imag());
        }
    }

    return 10.0 * std::log10 (energy() / total);
}
} // namespace

// The square wave puts every harmonic up to the table's 64th into its table. With anti-aliasing
// nothing of it folds back: at least 80 dB below the note at any pitch. Without, the linear
// readout folds it back at -17 dB.
TEST (BandLimitedTable, AliasingOfASquareWaveIsBelowMinus80Decibels)
{
    struct Case { int note; double rate; };
    const Case cases[] = { { 60, 44100.0 }, { 84, 44100.0 }, { 96, 44100.0 }, { 108, 44100.0 },
                           { 60, 48000.0 }, { 84, 48000.0 }, { 96, 48000.0 }, { 108, 48000.0 } };

    for (const auto& c : cases)
    {
        const auto inharmonic = inharmonicDecibels (squareNote (c.note, c.rate, true), c.note, c.rate);
        EXPECT_LT (inharmonic, -80.0) << "note " << c.note << " at " << c.rate << " Hz";
        RecordProperty (("inharmonic_dB_note_" + std::to_string (c.note) + "_at_" + std::to_string ((int) c.rate)).c_str(), (int) std::round (inharmonic));
    }

    EXPECT_GT (inharmonicDecibels (squareNote (96, 44100.0, false), 96, 44100.0), -20.0);
}

//==============================================================================
namespace
{
/** The share of a render's power (both channels) that is DC. */
double dcShare (const juce::AudioBuffer<float>& buffer)
{
    auto worst = 0.0;

    for (int channel = 0; channel < 2; ++channel)
    {
        auto sum = 0.0, squares = 0.0;
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto x = (double) buffer.getSample (channel, i);
            sum += x;
            squares += x * x;
        }

        const auto mean = sum / buffer.getNumSamples();
        worst = std::max (worst, mean * mean / (squares / buffer.getNumSamples()));
    }

    return worst;
}

juce::AudioBuffer<float> defaultChord (bool antiAliasing, std::vector<std::pair<const char*, float>> settings = {})
{
    settings.push_back ({ "Anti-Aliasing", antiAliasing ? 1.0f : 0.0f });
    const Scene chord { "chord", settings, { { 0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) }, { 0, juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100) },
                                             { 0, juce::MidiMessage::noteOn (1, 67, (juce::uint8) 100) }, { 44100, juce::MidiMessage::noteOff (1, 60) },
                                             { 44100, juce::MidiMessage::noteOff (1, 64) }, { 44100, juce::MidiMessage::noteOff (1, 67) } }, 2 * 44100 };
    return renderScene (chord, 512);
}
} // namespace

// The default sound ("Squared Absolute", never below 0) carried half its power as DC. Its
// band-limited playback carries none (below 1e-6 of the power), in the stepping form (the default speed) and in the
// spectral form (a fast simulation).
TEST (BandLimitedTable, TheDefaultSoundCarriesNoDC)
{
    EXPECT_GT (dcShare (defaultChord (false)), 0.1);
    EXPECT_LT (dcShare (defaultChord (true)), 1.0e-6);

    const std::vector<std::pair<const char*, float>> fast { { "Simulated sec / Real sec", 2000.0f }, { "Timesteps / Simulated sec", 50.0f } };
    const auto spectral = defaultChord (true, fast);
    EXPECT_GT (spectral.getMagnitude (0, spectral.getNumSamples()), 1.0e-3f);
    EXPECT_LT (dcShare (spectral), 1.0e-6);
}
