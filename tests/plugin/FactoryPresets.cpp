// The factory bank: what hosts see of it as programs, and how every sound plays.

#include "plugin/FactoryPresets.h"
#include "render/OfflineRenderer.h"
#include "plugin/PluginProcessor.h"

#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <pocketfft_hdronly.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numeric>
#include <set>

namespace
{
/** A C-major chord (C4, E4, G4) at velocity 100, held for 2 s, then 1.5 s of release and tail. */
juce::AudioBuffer<float> renderChord (VorneloAudioProcessor& processor, double sampleRate)
{
    juce::MidiMessageSequence chord;
    for (const auto note : { 60, 64, 67 })
    {
        chord.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0.0);
        chord.addEvent (juce::MidiMessage::noteOff (1, note), 2.0 * sampleRate);
    }

    return OfflineRenderer::render (processor, chord, (int) (3.5 * sampleRate), sampleRate, 512);
}

/** What a listener tells sounds apart by: the level (dB) in octave bands from 62.5 Hz up, over
    the whole render, and in eight stretches of time.
*/
std::vector<double> fingerprint (const juce::AudioBuffer<float>& audio, double sampleRate)
{
    constexpr int size = 8192;
    std::vector<double> bands (9, 1.0e-12), stretches (8, 1.0e-12);
    std::vector<double> frame (size);
    std::vector<std::complex<double>> spectrum (size / 2 + 1);

    for (int start = 0; start + size <= audio.getNumSamples(); start += size)
    {
        for (int i = 0; i < size; ++i)
            frame[(size_t) i] = (double) audio.getSample (0, start + i) + audio.getSample (1, start + i);

        pocketfft::r2c<double> ({ (size_t) size }, { sizeof (double) }, { sizeof (std::complex<double>) }, 0, true,
                                frame.data(), spectrum.data(), 1.0);

        for (int bin = 1; bin < size / 2; ++bin)
        {
            const auto band = (int) std::floor (std::log2 (bin * sampleRate / size / 62.5));
            if (band >= 0 && band < (int) bands.size())
                bands[(size_t) band] += std::norm (spectrum[(size_t) bin]);
        }
    }

    const auto stretch = audio.getNumSamples() / (int) stretches.size();
    for (size_t s = 0; s < stretches.size(); ++s)
        for (int channel = 0; channel < 2; ++channel)
            stretches[s] += std::pow (audio.getRMSLevel (channel, (int) s * stretch, stretch), 2.0);

    std::vector<double> levels;
    const auto totalBands = std::accumulate (bands.begin(), bands.end(), 0.0);
    for (const auto band : bands)
        levels.push_back (10.0 * std::log10 (band / totalBands));    // the spectrum's shape
    for (const auto power : stretches)
        levels.push_back (10.0 * std::log10 (power));                 // the level over time
    return levels;
}

double meanDifference (const std::vector<double>& a, const std::vector<double>& b)
{
    auto sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += std::abs (a[i] - b[i]);
    return sum / (double) a.size();
}
} // namespace

TEST (FactoryPresets, TheBankHasNamedDescribedSounds)
{
    const auto& bank = factoryPresets();
    ASSERT_GE (bank.size(), 17u);    // a new instance's sound and sixteen more
    EXPECT_EQ (bank.front().name, "Init");

    std::set<juce::String> names;
    for (const auto& preset : bank)
    {
        EXPECT_TRUE (preset.name.isNotEmpty());
        EXPECT_GT (preset.description.length(), 20) << preset.name;
        EXPECT_GT (preset.state.getSize(), 100u) << preset.name;
        EXPECT_TRUE (names.insert (preset.name.toLowerCase()).second) << "two presets named " << preset.name;
    }

    EXPECT_EQ (findFactoryPreset ("harmonic trap"), findFactoryPreset ("Harmonic Trap"));
    EXPECT_EQ (findFactoryPreset ("1"), 0);
    EXPECT_EQ (findFactoryPreset (juce::String ((int) bank.size())), (int) bank.size() - 1);

    for (const auto* missing : { "", "0", "-1", "99999", "No Such Sound", "1.5" })
        EXPECT_EQ (findFactoryPreset (missing), -1) << missing;
}

TEST (FactoryPresets, ANewInstanceIsTheFirstProgram)
{
    VorneloAudioProcessor fresh, chosen;
    chosen.setCurrentProgram (3);
    chosen.setCurrentProgram (0);

    EXPECT_EQ (fresh.getCurrentProgram(), 0);
    EXPECT_TRUE (stateOf (fresh) == stateOf (chosen));
}

// Hosts list the bank as programs; choosing one restores its state as a session would, and every
// sound uses anti-aliasing and the bend range as a new instance does.
TEST (FactoryPresets, ProgramsRestoreTheirSounds)
{
    const auto& bank = factoryPresets();
    VorneloAudioProcessor processor;
    ASSERT_EQ (processor.getNumPrograms(), (int) bank.size());

    for (int i = 0; i < processor.getNumPrograms(); ++i)
    {
        const auto& preset = bank[(size_t) i];
        processor.setCurrentProgram (i);
        EXPECT_EQ (processor.getCurrentProgram(), i);
        EXPECT_EQ (processor.getProgramName (i), preset.name);

        VorneloAudioProcessor restored;
        restored.setStateInformation (preset.state.getData(), (int) preset.state.getSize());
        for (int p = 0; p < processor.getParameters().size(); ++p)
            EXPECT_EQ (processor.getParameters()[p]->getValue(), restored.getParameters()[p]->getValue())
                << preset.name << ": " << processor.getParameters()[p]->getName (64);

        EXPECT_EQ (getParameter (processor, "Anti-Aliasing"), 1.0f) << preset.name;
        EXPECT_EQ (getParameter (processor, "Pitch Bend Range"), 2.0f) << preset.name;
    }

    // Out of range: nothing changes.
    processor.setCurrentProgram (2);
    const auto before = stateOf (processor);
    for (const auto index : { -1, processor.getNumPrograms(), 1 << 30 })
        processor.setCurrentProgram (index);
    EXPECT_TRUE (stateOf (processor) == before);
    EXPECT_EQ (processor.getProgramName (-1), juce::String());
}

// A session saved after choosing a program and editing it restores the edits and still reports
// the program, so that a host that sends the program again changes nothing.
TEST (FactoryPresets, ASessionKeepsTheEditsAndTheProgram)
{
    VorneloAudioProcessor processor;
    processor.setCurrentProgram (4);
    setParameter (processor, "Gain", -40.0f);
    const auto session = stateOf (processor);

    VorneloAudioProcessor restored;
    restored.setStateInformation (session.getData(), (int) session.getSize());
    EXPECT_EQ (restored.getCurrentProgram(), 4);
    EXPECT_NEAR (getParameter (restored, "Gain"), -40.0f, 1.0e-4f);
    EXPECT_TRUE (stateOf (restored) == session);

    // A state saved before the bank existed names no program: the first.
    juce::MemoryBlock old;
    ASSERT_TRUE (juce::File (VORNELO_TEST_DATA_DIR).getChildFile ("state-0.9.bin").loadFileAsData (old));
    restored.setStateInformation (old.getData(), (int) old.getSize());
    EXPECT_EQ (restored.getCurrentProgram(), 0);
}

// Each sound on a C-major chord at velocity 100: finite, audible, at most -1 dBFS (the output's
// safety stage never has to act), and unlike every other sound of the bank.
TEST (FactoryPresets, EverySoundIsAudibleDistinctAndWithinMinusOneDecibel)
{
    constexpr double sampleRate = 48000.0;
    const auto& bank = factoryPresets();
    std::vector<std::vector<double>> fingerprints;

    for (int i = 0; i < (int) bank.size(); ++i)
    {
        VorneloAudioProcessor processor;
        processor.setCurrentProgram (i);
        const auto audio = renderChord (processor, sampleRate);
        const auto& name = bank[(size_t) i].name;

        auto peak = 0.0f;
        for (int channel = 0; channel < 2; ++channel)
            for (int s = 0; s < audio.getNumSamples(); ++s)
            {
                ASSERT_TRUE (std::isfinite (audio.getSample (channel, s))) << name;
                peak = std::max (peak, std::abs (audio.getSample (channel, s)));
            }

        EXPECT_LE (peak, juce::Decibels::decibelsToGain (-1.0f)) << name << " peaks at " << juce::Decibels::gainToDecibels (peak) << " dBFS";
        EXPECT_GE (peak, juce::Decibels::decibelsToGain (-40.0f)) << name << " peaks at " << juce::Decibels::gainToDecibels (peak) << " dBFS";
        fingerprints.push_back (fingerprint (audio, sampleRate));
    }

    for (size_t a = 0; a < bank.size(); ++a)
        for (size_t b = a + 1; b < bank.size(); ++b)
            EXPECT_GT (meanDifference (fingerprints[a], fingerprints[b]), 1.5)
                << bank[a].name << " and " << bank[b].name << " sound alike";
}
