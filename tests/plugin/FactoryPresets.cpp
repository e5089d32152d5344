// The factory bank: what hosts see of it as programs, and how every sound plays.

#include "plugin/FactoryPresets.h"
#include "engine/ModulationMatrix.h"
#include "engine/ParameterTable.h"
#include "render/OfflineRenderer.h"
#include "plugin/PluginProcessor.h"

#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <pocketfft_hdronly.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numeric>
#include <set>
#include <string>
#include <tuple>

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

//==============================================================================
// Expression: what the bank's modulation slots do when a player plays.

/** A slot as a sound holds it: the source, where it goes, and which way (+1 or -1). */
struct Routing
{
    ModulationSource source;
    ModulationDestination destination;
    int sign;

    bool operator< (const Routing& other) const
    {
        return std::tie (source, destination, sign) < std::tie (other.source, other.destination, other.sign);
    }

    bool operator== (const Routing& other) const
    {
        return std::tie (source, destination, sign) == std::tie (other.source, other.destination, other.sign);
    }
};

juce::String nameOf (const Routing& routing)
{
    const auto index = [] (auto value) { return (size_t) value; };
    return juce::String (ParameterTable::modulationSources[index (routing.source)].data()) + " -> "
         + ParameterTable::modulationDestinations[index (routing.destination)].data() + (routing.sign > 0 ? " (+)" : " (-)");
}

juce::String prefixOf (int slot)
{
    return "Mod " + juce::String (slot) + " ";
}

/** The active slots of the processor's sound, in order. */
std::vector<Routing> activeSlots (const VorneloAudioProcessor& processor)
{
    std::vector<Routing> slots;

    for (int slot = 1; slot <= ModulationMatrix::numSlots; ++slot)
    {
        const ModulationSlot read { (ModulationSource) (int) getParameter (processor, prefixOf (slot) + "Source"),
                                    (ModulationDestination) (int) getParameter (processor, prefixOf (slot) + "Destination"),
                                    getParameter (processor, prefixOf (slot) + "Amount") };
        if (read.isActive())
            slots.push_back ({ read.source, read.destination, read.amount > 0.0f ? 1 : -1 });
    }

    std::sort (slots.begin(), slots.end());
    return slots;
}

/** Every slot's amount to 0: the sound as it plays without its expression. */
void silenceSlots (VorneloAudioProcessor& processor)
{
    for (int slot = 1; slot <= ModulationMatrix::numSlots; ++slot)
        setParameter (processor, prefixOf (slot) + "Amount", 0.0f);
}

/** What the player does to the sound. */
enum class Touch
{
    velocity,   // the chord at velocity 30, against 127
    modWheel,   // the wheel at 0 before the chord, against 127 (CC 1)
    pressure,   // channel pressure 0 before the chord, against 127
    itself      // nothing: the sound's own sources (LFO, the wave's position) against its slots at 0
};

constexpr double expressionRate = 48000.0;
constexpr double heldSeconds = 2.0;

/** The C-major chord held for heldSeconds with the touch at rest or at its extreme, through the
    bank's sound `program` (its slots silenced if asked).
*/
juce::AudioBuffer<float> playTouched (int program, Touch touch, bool extreme, bool silenced, double seconds = heldSeconds + 0.5)
{
    VorneloAudioProcessor processor;
    processor.setCurrentProgram (program);
    if (silenced)
        silenceSlots (processor);

    const auto level = extreme ? 127 : 0;
    juce::MidiMessageSequence chord;

    if (touch == Touch::modWheel)
        chord.addEvent (juce::MidiMessage::controllerEvent (1, 1, level), 0.0);
    if (touch == Touch::pressure)
        chord.addEvent (juce::MidiMessage::channelPressureChange (1, level), 0.0);

    const auto velocity = touch == Touch::velocity ? (extreme ? 127 : 30) : 100;
    for (const auto note : { 60, 64, 67 })
    {
        chord.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity), 0.0);
        chord.addEvent (juce::MidiMessage::noteOff (1, note), heldSeconds * expressionRate);
    }

    return OfflineRenderer::render (processor, chord, (int) (seconds * expressionRate), expressionRate, 512);
}

constexpr int frameSize = 4096;

/** The power spectra of the mid signal (left plus right) in frames of frameSize, over the held chord. */
std::vector<std::vector<double>> heldSpectra (const juce::AudioBuffer<float>& audio)
{
    const auto end = std::min (audio.getNumSamples(), (int) (heldSeconds * expressionRate));
    std::vector<std::vector<double>> spectra;
    std::vector<double> frame (frameSize);
    std::vector<std::complex<double>> spectrum (frameSize / 2 + 1);

    for (int start = 0; start + frameSize <= end; start += frameSize)
    {
        for (int i = 0; i < frameSize; ++i)
            frame[(size_t) i] = (double) audio.getSample (0, start + i) + audio.getSample (1, start + i);

        pocketfft::r2c<double> ({ (size_t) frameSize }, { sizeof (double) }, { sizeof (std::complex<double>) }, 0, true,
                                frame.data(), spectrum.data(), 1.0);

        std::vector<double> power (spectrum.size());
        for (size_t bin = 1; bin < spectrum.size(); ++bin)
            power[bin] = std::norm (spectrum[bin]);
        spectra.push_back (std::move (power));
    }

    return spectra;
}

/** What a measure reads from a render of the held chord. */
enum class Measure
{
    brightness,     // the spectral centroid, in octaves above 1 Hz
    drift,          // how far the spectral centroid wanders over the held chord's frames, in octaves
    widthSwing      // how much the side's level against the mid's varies, in tenths of a second
};

/** The spectral centroid (Hz) of a power spectrum of frameSize. */
double centroidOf (const std::vector<double>& power)
{
    auto weighted = 0.0, total = 1.0e-30;
    for (size_t bin = 1; bin < power.size(); ++bin)
    {
        weighted += power[bin] * (double) bin * expressionRate / frameSize;
        total += power[bin];
    }

    return std::max (weighted / total, 1.0);
}

double brightness (const juce::AudioBuffer<float>& audio)
{
    std::vector<double> sum (frameSize / 2 + 1);
    for (const auto& power : heldSpectra (audio))
        for (size_t bin = 0; bin < power.size(); ++bin)
            sum[bin] += power[bin];

    return std::log2 (centroidOf (sum));
}

double drift (const juce::AudioBuffer<float>& audio)
{
    auto lowest = std::numeric_limits<double>::max(), highest = std::numeric_limits<double>::lowest();

    for (const auto& power : heldSpectra (audio))
    {
        const auto centroid = std::log2 (centroidOf (power));
        lowest = std::min (lowest, centroid);
        highest = std::max (highest, centroid);
    }

    return highest - lowest;
}

double widthSwing (const juce::AudioBuffer<float>& audio)
{
    const auto window = (int) (0.1 * expressionRate);
    std::vector<double> widths;

    for (int start = 0; start + window <= (int) (heldSeconds * expressionRate); start += window)
    {
        auto mid = 1.0e-30, side = 0.0;
        for (int i = start; i < start + window; ++i)
        {
            const auto left = (double) audio.getSample (0, i), right = (double) audio.getSample (1, i);
            mid += (left + right) * (left + right);
            side += (left - right) * (left - right);
        }
        widths.push_back (std::sqrt (side / mid));
    }

    const auto mean = std::accumulate (widths.begin(), widths.end(), 0.0) / (double) widths.size();
    auto variance = 0.0;
    for (const auto width : widths)
        variance += (width - mean) * (width - mean);

    return std::sqrt (variance / (double) widths.size());
}

double measure (Measure which, const juce::AudioBuffer<float>& audio)
{
    switch (which)
    {
        case Measure::brightness:   return brightness (audio);
        case Measure::drift:        return drift (audio);
        case Measure::widthSwing:   return widthSwing (audio);
    }

    return 0.0;
}

const char* nameOf (Measure which)
{
    switch (which)
    {
        case Measure::brightness:   return "brightness (octaves)";
        case Measure::drift:        return "drift (octaves)";
        case Measure::widthSwing:   return "width swing";
    }

    return "";
}

// The sounds a player's hand (or the wave itself) reaches, slot by slot, and how far: from the
// touch at rest to its extreme, the measure moves the intended way by at least `least` more than
// it does with the sound's slots at 0. Init keeps every slot off, as a new instance has them, and
// the wheel leaves it as it is; sounds the table leaves out have no active slot either.
struct Expression
{
    const char* sound;
    std::vector<Routing> slots;
    Touch touch;
    Measure measure;
    int direction;      // +1: the touch raises the measure; -1: it lowers it; 0: the touch changes no sample
    double least;
};

const std::vector<Expression>& expressions()
{
    using S = ModulationSource;
    using D = ModulationDestination;

    static const std::vector<Expression> table {
        { "Init", {}, Touch::modWheel, Measure::brightness, 0, 0.0 },
        { "Tunnelling Packet", { { S::modWheel, D::potentialAmount1, -1 } }, Touch::modWheel, Measure::brightness, -1, 0.2 },
        { "Harmonic Trap", { { S::position, D::stereoize, +1 } }, Touch::itself, Measure::widthSwing, +1, 0.04 },
        { "Wide Texture", { { S::lfo, D::stereoize, +1 } }, Touch::itself, Measure::widthSwing, +1, 0.04 },
        { "Real Pluck", { { S::velocity, D::filterFrequency, +1 } }, Touch::velocity, Measure::brightness, +1, 0.3 },
        { "Resonant Sweep", { { S::velocity, D::filterFrequency, +1 } }, Touch::velocity, Measure::brightness, +1, 0.3 },
        { "Slow Drone", { { S::pressure, D::simulationSpeed, +1 } }, Touch::pressure, Measure::drift, +1, 0.3 },
    };

    return table;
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

// Each sound of the table holds the slots it names, and no others; the rest of the bank none.
TEST (FactoryPresets, EachSoundHasTheSlotsItsExpressionNeeds)
{
    const auto& bank = factoryPresets();
    std::set<juce::String> described;

    for (const auto& expression : expressions())
    {
        const auto program = findFactoryPreset (expression.sound);
        ASSERT_GE (program, 0) << expression.sound;
        described.insert (bank[(size_t) program].name);

        VorneloAudioProcessor processor;
        processor.setCurrentProgram (program);

        auto expected = expression.slots;
        std::sort (expected.begin(), expected.end());
        const auto slots = activeSlots (processor);

        juce::StringArray held;
        for (const auto& slot : slots)
            held.add (nameOf (slot));
        EXPECT_TRUE (slots == expected) << expression.sound << " holds: " << held.joinIntoString (", ");
    }

    EXPECT_EQ (described.count ("Init"), 1u);

    for (int program = 0; program < (int) bank.size(); ++program)
        if (described.count (bank[(size_t) program].name) == 0)
        {
            VorneloAudioProcessor processor;
            processor.setCurrentProgram (program);
            EXPECT_TRUE (activeSlots (processor).empty()) << bank[(size_t) program].name << " has modulation the table does not name";
        }
}

// Each sound of the table, touched at rest and at the extreme: the measure moves the intended way,
// and a sound without expression does not change at all.
TEST (FactoryPresets, ExpressionIsAudibleTheIntendedWay)
{
    for (const auto& expression : expressions())
    {
        const auto program = findFactoryPreset (expression.sound);
        ASSERT_GE (program, 0) << expression.sound;

        if (expression.direction == 0)
        {
            EXPECT_TRUE (identical (playTouched (program, expression.touch, false, false), playTouched (program, expression.touch, true, false)))
                << expression.sound << " changes with the touch, though it has no expression";
            continue;
        }

        const auto measured = [&] (bool extreme, bool silenced)
        {
            return measure (expression.measure, playTouched (program, expression.touch, extreme, silenced));
        };

        auto withSlots = 0.0, withoutSlots = 0.0;

        if (expression.touch == Touch::itself)
        {
            // The sound's own sources never rest: its slots at 0 stand for them at rest.
            withSlots = measured (true, false) - measured (true, true);
        }
        else
        {
            withSlots = measured (true, false) - measured (false, false);
            withoutSlots = measured (true, true) - measured (false, true);
        }

        EXPECT_GT ((withSlots - withoutSlots) * expression.direction, expression.least)
            << expression.sound << ": " << nameOf (expression.measure) << " moves by " << withSlots << " with its slots, by "
            << withoutSlots << " with them at 0";
    }
}

// The wheel reaches only sounds with a slot that reads it: every other sound plays the same
// sample for sample with the wheel at 0 and at 127.
TEST (FactoryPresets, OnlyASlotLetsTheModWheelChangeASound)
{
    const auto& bank = factoryPresets();

    for (int program = 0; program < (int) bank.size(); ++program)
    {
        VorneloAudioProcessor processor;
        processor.setCurrentProgram (program);
        const auto slots = activeSlots (processor);
        const auto readsWheel = std::any_of (slots.begin(), slots.end(), [] (const Routing& slot) { return slot.source == ModulationSource::modWheel; });

        const auto atRest = playTouched (program, Touch::modWheel, false, false, 0.5);
        const auto atTop = playTouched (program, Touch::modWheel, true, false, 0.5);
        ASSERT_GT (peakOf (atRest), 0.0f) << bank[(size_t) program].name;
        EXPECT_EQ (identical (atRest, atTop), ! readsWheel) << bank[(size_t) program].name;
    }
}
