// Loads the built VST3 and LV2 plug-ins through the framework's own plug-in hosting and checks
// what a host sees of them. The tests that play also read the faults counted inside the hosted
// module, before its output safety stage: nothing that is not finite, and at their settings
// nothing loud enough to be limited.

#include "plugin/FactoryPresets.h"
#include "support/HostedFaults.h"
#include "render/OfflineRenderer.h"
#include "plugin/PluginProcessor.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "support/TestHelpers.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
const char* const parameterNames[] = {
    "Gain", "Number of Voices", "Portamento", "Attack", "Decay", "Release", "Sustain", "Wave Type",
    "Wave Shift", "Wave Scale", "Schroedinger", "Timesteps / Simulated sec", "Simulated sec / Real sec",
    "Pre-start simulated sec", "Potential Type 1", "Potential Shift 1", "Potential Scale 1",
    "Potential Amount 1", "Potential Type 2", "Potential Shift 2", "Potential Scale 2",
    "Potential Amount 2", "Sample Type", "FFT", "Filter Frequency", "Filter Resonance",
    "Filter Envelope Amount", "Stereoize", "Reverb Mix",
    // Appended later: the original 29 keep their places.
    "Anti-Aliasing", "Pitch Bend Range",
    "Mod 1 Source", "Mod 1 Destination", "Mod 1 Amount",
    "Mod 2 Source", "Mod 2 Destination", "Mod 2 Amount",
    "Mod 3 Source", "Mod 3 Destination", "Mod 3 Amount",
    "Mod 4 Source", "Mod 4 Destination", "Mod 4 Amount",
    "Mod 5 Source", "Mod 5 Destination", "Mod 5 Amount",
    "Mod 6 Source", "Mod 6 Destination", "Mod 6 Amount",
    "LFO Shape", "LFO Rate", "LFO Sync", "LFO Retrigger", "MPE", "MPE Bend Range",
};

const char* const defaultTexts[] = {
    "-24.0", "16", "0.000", "0.080", "0.500", "0.500", "0.25", "Gaussian", "0.00", "0.00", "On",
    "10.00", "42.0", "0", "Parabola", "0.00", "0.00", "0.00", "Barrier", "0.00", "0.00", "0.00",
    "Squared Absolute", "Off", "20000", "0.71", "0.0", "0", "15", "On", "2",
    "Off", "Off", "0.0", "Off", "Off", "0.0", "Off", "Off", "0.0",
    "Off", "Off", "0.0", "Off", "Off", "0.0", "Off", "Off", "0.0",
    "Sine", "2.00", "Off", "Off", "Off", "48",
};

static_assert (std::size (parameterNames) == std::size (defaultTexts));

enum class Format
{
    vst3,
    lv2
};

/** The built plug-in, or the one the environment names (the install test loads installed ones). */
juce::String pluginPath (const char* variable, const char* built)
{
    return juce::SystemStats::getEnvironmentVariable (variable, built);
}

/** The bundle directory of the built (or named) plug-in. */
juce::File bundleOf (Format format)
{
    return format == Format::vst3 ? juce::File (pluginPath ("VORNELO_VST3_PATH", VORNELO_VST3_PATH))
                                  : juce::File (pluginPath ("VORNELO_LV2_PATH", VORNELO_LV2_PATH));
}

/** The faults the hosted module counts from its construction on. Make it while an instance of the
    module is loaded, and check before the last one goes.
*/
class NoFaultsFromHere
{
public:
    explicit NoFaultsFromHere (Format format) : faults (bundleOf (format)), start (faults.counts())
    {
        EXPECT_TRUE (faults.found()) << bundleOf (format).getFullPathName();
    }

    void check() const
    {
        const auto now = faults.counts();
        EXPECT_EQ (now.nonFiniteSamples - start.nonFiniteSamples, 0u);
        EXPECT_EQ (now.nonFiniteFilterStates - start.nonFiniteFilterStates, 0u);
        EXPECT_EQ (now.limitedBlocks - start.limitedBlocks, 0u);
    }

    const HostedFaults faults;
    const FaultCounter::Counts start;
};

std::unique_ptr<juce::AudioPluginInstance> load (Format format)
{
    juce::OwnedArray<juce::PluginDescription> types;
    std::unique_ptr<juce::AudioPluginFormat> pluginFormat;

    if (format == Format::vst3)
    {
        pluginFormat = std::make_unique<juce::VST3PluginFormat>();
        pluginFormat->findAllTypesForFile (types, pluginPath ("VORNELO_VST3_PATH", VORNELO_VST3_PATH));
    }
    else
    {
        pluginFormat = std::make_unique<juce::LV2PluginFormat>();
        const juce::File bundle (pluginPath ("VORNELO_LV2_PATH", VORNELO_LV2_PATH));
        pluginFormat->searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()), true, false);
        pluginFormat->findAllTypesForFile (types, VORNELO_LV2_URI);
    }

    if (types.isEmpty())
        return nullptr;

    juce::String error;
    auto instance = pluginFormat->createInstanceFromDescription (*types[0], 44100.0, 512, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    return instance;
}

void processOneBlock (juce::AudioPluginInstance& instance)
{
    instance.prepareToPlay (44100.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    instance.processBlock (buffer, midi);
}

class HostedPlugin : public ::testing::TestWithParam<Format>
{
};

std::vector<float> hostedValues (juce::AudioPluginInstance& instance)
{
    std::vector<float> values;
    for (auto* parameter : instance.getParameters())
        if (parameter->getName (100) != "Bypass" && ! parameter->getName (100).startsWith ("MIDI CC"))
            values.push_back (parameter->getValue());
    return values;
}
} // namespace

TEST_P (HostedPlugin, IdentityAndParameters)
{
    auto instance = load (GetParam());
    ASSERT_NE (instance, nullptr);

    const auto description = instance->getPluginDescription();
    EXPECT_EQ (description.name, "Vornelo");
    EXPECT_TRUE (description.isInstrument);
    EXPECT_TRUE (instance->acceptsMidi());
    EXPECT_TRUE (instance->producesMidi());
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 2);
    EXPECT_EQ (instance->getTotalNumInputChannels(), 0);
    EXPECT_TRUE (instance->hasEditor());

    if (GetParam() == Format::lv2)
    {
        EXPECT_EQ (description.fileOrIdentifier, VORNELO_LV2_URI);
    }

    const auto& parameters = instance->getParameters();

    if (GetParam() == Format::vst3)
    {
        // The VST3 wrapper lists hidden "MIDI CC" parameters after the plug-in's own.
        ASSERT_GE (parameters.size(), (int) std::size (parameterNames));

        for (int i = 0; i < (int) std::size (parameterNames); ++i)
        {
            EXPECT_EQ (parameters[i]->getName (100), parameterNames[i]) << "parameter " << i;
            EXPECT_EQ (parameters[i]->getCurrentValueAsText(), defaultTexts[i]) << parameterNames[i];
        }

        return;
    }

    // An LV2 host lists the parameters by their own order and formats their values itself; it
    // adds a "Bypass" of its own for the plug-in's enable port.
    juce::StringArray names;
    for (auto* parameter : parameters)
        if (parameter->getName (100) != "Bypass")
            names.add (parameter->getName (100));

    juce::StringArray expected (parameterNames, (int) std::size (parameterNames));
    names.sort (false);
    expected.sort (false);
    EXPECT_EQ (names, expected);

    for (auto* parameter : parameters)
    {
        const auto index = juce::StringArray (parameterNames, (int) std::size (parameterNames)).indexOf (parameter->getName (100));
        if (index < 0)
            continue;

        const auto text = juce::String (defaultTexts[index]);

        if (text.containsOnly ("-0123456789."))
        {
            EXPECT_FLOAT_EQ (parameter->getCurrentValueAsText().getFloatValue(), text.getFloatValue()) << parameterNames[index];
        }
    }
}

TEST_P (HostedPlugin, StateRoundTrip)
{
    auto source = load (GetParam());
    ASSERT_NE (source, nullptr);
    const NoFaultsFromHere faults (GetParam());

    // Values the plug-in keeps as they are: the host's normalised form of legal values.
    for (auto* parameter : source->getParameters())
    {
        const auto index = juce::StringArray (parameterNames, (int) std::size (parameterNames)).indexOf (parameter->getName (100));

        if (index >= 0)
            parameter->setValueNotifyingHost (parameter->getValue() < 0.5f ? 1.0f : 0.0f);
    }

    // An LV2 host hands parameter changes over while it processes.
    processOneBlock (*source);
    const auto expected = hostedValues (*source);
    const auto state = stateOf (*source);

    auto restored = load (GetParam());
    ASSERT_NE (restored, nullptr);
    processOneBlock (*restored);
    EXPECT_NE (stateOf (*restored), state);

    restored->setStateInformation (state.getData(), (int) state.getSize());
    processOneBlock (*restored);
    EXPECT_EQ (stateOf (*restored), state);

    if (GetParam() == Format::vst3)
    {
        EXPECT_EQ (hostedValues (*restored), expected);
    }

    faults.check();
}

TEST_P (HostedPlugin, RendersAChordLikeTheProcessorInProcess)
{
    auto hosted = load (GetParam());
    ASSERT_NE (hosted, nullptr);
    const NoFaultsFromHere faults (GetParam());

    juce::MidiMessageSequence chord;
    for (const auto note : { 48, 55, 60, 64 })
    {
        chord.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 100.0);
        chord.addEvent (juce::MidiMessage::noteOff (1, note), 12000.0);
    }

    const auto numSamples = 22050;
    const auto fromHost = OfflineRenderer::render (*hosted, chord, numSamples, 44100.0, 512);
    VorneloAudioProcessor inProcess;
    const auto reference = OfflineRenderer::render (inProcess, chord, numSamples, 44100.0, 512);

    EXPECT_GT (reference.getMagnitude (0, numSamples), 0.01f);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < numSamples; ++i)
            ASSERT_EQ (fromHost.getSample (channel, i), reference.getSample (channel, i)) << "channel " << channel << " sample " << i;

    // Alike could also mean a voice silenced by the same fault in both.
    faults.check();
    EXPECT_EQ (inProcess.faults().nonFinite(), 0u);
    EXPECT_EQ (inProcess.faults().limitedBlocks, 0u);
}

// What the module counts is what its instances meet: settings loud enough to be limited (a
// resonant filter far below the rate, at full gain) show in the hosted module's count, as they
// do in that of an in-process processor playing the same.
TEST_P (HostedPlugin, FaultsAreCountedInsideTheHostedModule)
{
    auto hosted = load (GetParam());
    ASSERT_NE (hosted, nullptr);
    const HostedFaults faults (bundleOf (GetParam()));
    ASSERT_TRUE (faults.found());
    const auto before = faults.counts();

    VorneloAudioProcessor inProcess;
    const std::pair<const char*, float> loud[] = { { "Filter Frequency", 0.0f }, { "Filter Resonance", 1.0f }, { "Gain", 1.0f } };

    for (const auto& [name, value] : loud)
    {
        for (auto* parameter : hosted->getParameters())
            if (parameter->getName (100) == name)
                parameter->setValueNotifyingHost (value);

        inProcess.valueTreeState.getParameter (name)->setValueNotifyingHost (value);
    }

    juce::MidiMessageSequence chord;
    for (const auto note : { 0, 64, 127 })
        chord.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 127), 0.0);

    OfflineRenderer::render (*hosted, chord, 44100, 44100.0, 512);
    OfflineRenderer::render (inProcess, chord, 44100, 44100.0, 512);

    const auto after = faults.counts();
    EXPECT_GT (inProcess.faults().limitedBlocks, 0u);
    EXPECT_GT (after.limitedBlocks - before.limitedBlocks, 0u);
    EXPECT_EQ (after.nonFinite() - before.nonFinite(), 0u);
}

// The host's program list is the factory bank, in its order (VST3); choosing a program plays that
// sound.
TEST_P (HostedPlugin, ProgramsAreTheFactoryBank)
{
    auto instance = load (GetParam());
    ASSERT_NE (instance, nullptr);
    const NoFaultsFromHere faults (GetParam());
    instance->prepareToPlay (44100.0, 512);

    const auto& bank = factoryPresets();
    ASSERT_EQ (instance->getNumPrograms(), (int) bank.size());

    // LV2 presets have no order: a host lists them as it finds them.
    juce::StringArray hosted, expected;
    for (int i = 0; i < instance->getNumPrograms(); ++i)
    {
        hosted.add (instance->getProgramName (i));
        expected.add (bank[(size_t) i].name);
    }

    if (GetParam() == Format::lv2)
    {
        hosted.sort (false);
        expected.sort (false);
    }

    EXPECT_EQ (hosted, expected);

    // Choosing "Double Scatter Saw" sets the filter to the 6000 Hz its state holds.
    for (int i = 0; i < instance->getNumPrograms(); ++i)
        if (instance->getProgramName (i) == "Double Scatter Saw")
            instance->setCurrentProgram (i);

    // The host hears of the new values through its message loop.
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    instance->processBlock (buffer, midi);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);

    auto found = false;
    for (auto* parameter : instance->getParameters())
    {
        if (parameter->getName (100) == "Filter Frequency")
        {
            EXPECT_NEAR (parameter->getCurrentValueAsText().getFloatValue(), 6000.0f, 1.0f) << parameter->getCurrentValueAsText();
            found = true;
        }
    }

    EXPECT_TRUE (found);
    faults.check();
}

// The host's bypass reaches the processor's: while bypassed the plug-in is silent, a note
// released then does not sound on after it, and the output is sample for sample what the
// processor gives in process.
TEST_P (HostedPlugin, BypassMutesButKeepsTime)
{
    auto hosted = load (GetParam());
    ASSERT_NE (hosted, nullptr);
    ASSERT_NE (hosted->getBypassParameter(), nullptr);
    VorneloAudioProcessor inProcess;

    for (auto* processor : { static_cast<juce::AudioProcessor*> (hosted.get()), static_cast<juce::AudioProcessor*> (&inProcess) })
    {
        processor->setNonRealtime (true);
        processor->setRateAndBufferSizeDetails (44100.0, 512);
        processor->prepareToPlay (44100.0, 512);
    }

    // By text: a hosted LV2 parameter spans its port's range linearly, whatever our skew.
    for (const auto& [id, value] : { std::pair { "Reverb Mix", 0.0f }, std::pair { "Release", 0.05f } })
    {
        setParameter (inProcess, id, value);

        for (auto* parameter : hosted->getParameters())
            if (parameter->getName (100) == id)
                parameter->setValueNotifyingHost (parameter->getValueForText (juce::String (value)));
    }

    // A note, 30 bypassed blocks (0.35 s) with its note-off in the fifth, then 10 blocks played.
    juce::AudioBuffer<float> fromHost (2, 512), reference (2, 512);

    for (int block = 0; block < 41; ++block)
    {
        juce::MidiBuffer hostMidi, midi;
        if (block == 0 || block == 5)
        {
            const auto message = block == 0 ? juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) : juce::MidiMessage::noteOff (1, 60);
            hostMidi.addEvent (message, 100);
            midi.addEvent (message, 100);
        }

        const auto bypassed = block >= 1 && block <= 30;

        // A VST3 host bypasses through the plug-in's bypass parameter, which the framework's
        // hosting sets for processBlockBypassed; an LV2 host switches the enable port.
        if (GetParam() == Format::lv2)
        {
            hosted->getBypassParameter()->setValueNotifyingHost (bypassed ? 1.0f : 0.0f);
            hosted->processBlock (fromHost, hostMidi);
        }
        else if (bypassed)
        {
            hosted->processBlockBypassed (fromHost, hostMidi);
        }
        else
        {
            hosted->processBlock (fromHost, hostMidi);
        }

        if (bypassed)
        {
            inProcess.processBlockBypassed (reference, midi);
            ASSERT_EQ (fromHost.getMagnitude (0, 512), 0.0f) << "block " << block;
        }
        else
        {
            inProcess.processBlock (reference, midi);
        }

        if (block == 0)
        {
            EXPECT_GT (fromHost.getMagnitude (0, 512), 0.0f);
        }

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ (fromHost.getSample (channel, i), reference.getSample (channel, i)) << "block " << block << ", channel " << channel << ", sample " << i;
    }

    EXPECT_EQ (fromHost.getMagnitude (0, 512), 0.0f);
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedPlugin, ::testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& testInfo) { return testInfo.param == Format::vst3 ? std::string ("VST3") : std::string ("LV2"); });

//==============================================================================
namespace
{
/** The hosted VST3's host-side state (XML) with the component's own blob replaced. */
juce::MemoryBlock withComponentBlob (const juce::MemoryBlock& hostState, const juce::MemoryBlock& blob)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    auto* component = xml != nullptr ? xml->getChildByName ("IComponent") : nullptr;

    if (component == nullptr)
        return {};

    component->deleteAllTextElements();
    component->addTextElement (blob.toBase64Encoding());
    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (*xml, result);
    return result;
}

juce::MemoryBlock componentBlobOf (const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock blob;
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (auto* component = xml->getChildByName ("IComponent"))
            blob.fromBase64Encoding (component->getAllSubText());
    return blob;
}

/** The hosted VST3 with "Gain" at a known value, its saved state, and the component state in
    that: ours, then the wrapper's trailer, whose size field stands before "JUCEPrivateData".
*/
class HostedVST3 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE (instance, nullptr);
        instance->prepareToPlay (44100.0, 512);
        gain->setValueNotifyingHost (0.25f);
        expected = gain->getValue();
        saved = stateOf (*instance);
        blob = componentBlobOf (saved);
        ASSERT_GT (blob.getSize(), (size_t) identifier.length() + 16);
        sizeAt = blob.getSize() - (size_t) identifier.length() - sizeof (uint64_t);
    }

    std::unique_ptr<juce::AudioPluginInstance> instance = load (Format::vst3);
    const NoFaultsFromHere faults { Format::vst3 };
    juce::AudioProcessorParameter* gain = instance != nullptr ? instance->getParameters()[0] : nullptr;
    const juce::String identifier { "JUCEPrivateData" };
    float expected = 0.0f;
    juce::MemoryBlock saved, blob;
    size_t sizeAt = 0;
};
} // namespace

// The VST3 wrapper keeps a trailer of its own after our state: a zero, its private data, the
// data's 64-bit size and "JUCEPrivateData". A session whose trailer claims more than the blob
// holds made the wrapper read past it and crash; now such a trailer is not believed, and our
// state in front of it still restores.
TEST_F (HostedVST3, StateWhoseTrailerLiesAboutItsSize)
{
    ASSERT_EQ (juce::String ((const char*) blob.getData() + blob.getSize() - (size_t) identifier.length(), (size_t) identifier.length()), identifier);

    const uint64_t lies[] = { blob.getSize(), blob.getSize() - sizeAt, 1ull << 40, ~0ull, (uint64_t) std::numeric_limits<int>::max() };

    for (const auto lie : lies)
    {
        gain->setValueNotifyingHost (0.75f);

        auto damaged = blob;
        std::memcpy ((char*) damaged.getData() + sizeAt, &lie, sizeof (lie));
        const auto state = withComponentBlob (saved, damaged);
        ASSERT_GT (state.getSize(), 0u);
        instance->setStateInformation (state.getData(), (int) state.getSize());

        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        instance->processBlock (buffer, midi);

        EXPECT_NEAR (gain->getValue(), expected, 1.0e-3f) << "claimed size " << lie;
        EXPECT_TRUE (std::isfinite (buffer.getMagnitude (0, 512))) << "claimed size " << lie;
    }

    // A trailer that tells the truth still works as before.
    gain->setValueNotifyingHost (0.75f);
    instance->setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_NEAR (gain->getValue(), expected, 1.0e-3f);
    faults.check();
}

// The trailer's private data is a tree of the framework's binary form. Read by the framework's own
// reader, a damaged one that claims two billion properties looped for minutes (the host hung while
// loading the session), and one that claims two billion children overflowed reserving room for
// them. Such private data is now refused, quickly, and our state in front of it still restores.
TEST_F (HostedVST3, PrivateDataThatClaimsHugeCountsIsRefused)
{
    uint64_t privateSize = 0;
    std::memcpy (&privateSize, (const char*) blob.getData() + sizeAt, sizeof (privateSize));
    ASSERT_LT (privateSize, sizeAt);
    const auto ourStateSize = sizeAt - privateSize - sizeof (uint64_t);

    // The tree's type, then a property count; for the second, no property and a child count.
    // Counts are written as a byte count and that many little-endian bytes.
    const juce::String type ("JUCEPrivateData");
    const std::vector<uint8_t> hugeCounts[] = { { 4, 0xff, 0xff, 0xff, 0x7f }, { 0, 4, 0xff, 0xff, 0xff, 0x7f } };

    for (const auto& counts : hugeCounts)
    {
        juce::MemoryOutputStream damaged;
        damaged.write (blob.getData(), ourStateSize);
        damaged.writeInt64 (0);
        damaged.write (type.toRawUTF8(), (size_t) type.getNumBytesAsUTF8() + 1);
        damaged.write (counts.data(), counts.size());
        damaged.writeInt64 ((juce::int64) (type.getNumBytesAsUTF8() + 1 + counts.size()));
        damaged << identifier;

        gain->setValueNotifyingHost (0.75f);
        const auto state = withComponentBlob (saved, damaged.getMemoryBlock());
        const auto started = juce::Time::getMillisecondCounterHiRes();
        instance->setStateInformation (state.getData(), (int) state.getSize());

        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 5000.0) << counts.size();
        EXPECT_NEAR (gain->getValue(), expected, 1.0e-3f) << counts.size();
    }
}

//==============================================================================
namespace
{
constexpr int pitchBend = 129; // after the 128 controllers and channel pressure

/** The hosted VST3's parameters for MIDI, by channel (from 0) and number: the wrapper lists them
    after the plug-in's own, for each channel every controller, then channel pressure and pitch
    bend, named "MIDI CC <channel from 0>|<number>".
*/
using MidiParameters = std::array<std::array<juce::AudioProcessorParameter*, 130>, 16>;

MidiParameters midiParametersOf (juce::AudioPluginInstance& instance)
{
    MidiParameters found {};

    for (auto* parameter : instance.getParameters())
    {
        const auto name = parameter->getName (100);

        if (! name.startsWith ("MIDI CC "))
            continue;

        const auto channel = name.fromFirstOccurrenceOf ("MIDI CC ", false, false).upToFirstOccurrenceOf ("|", false, false).getIntValue();
        const auto number = name.fromFirstOccurrenceOf ("|", false, false).getIntValue();

        if (juce::isPositiveAndBelow (channel, 16) && juce::isPositiveAndBelow (number, 130))
            found[(size_t) channel][(size_t) number] = parameter;
    }

    return found;
}

/** An A4 on `channel` (1 to 16), held through a fresh instance of the hosted VST3, after the host
    has set that channel's pitch-bend parameter to `bend`, or with it left alone. Empty if the
    plug-in or the parameter is missing.
*/
juce::AudioBuffer<float> noteAfterPitchBend (int channel, std::optional<float> bend)
{
    auto instance = load (Format::vst3);

    if (instance == nullptr)
        return {};

    if (bend.has_value())
    {
        auto* parameter = midiParametersOf (*instance)[(size_t) channel - 1][pitchBend];

        if (parameter == nullptr)
            return {};

        parameter->setValueNotifyingHost (*bend);
    }

    juce::MidiMessageSequence note;
    note.addEvent (juce::MidiMessage::noteOn (channel, 69, (juce::uint8) 100), 100.0);
    return OfflineRenderer::render (*instance, note, 8192, 44100.0, 512);
}
} // namespace

// The VST3 wrapper offers a host each channel's controllers, channel pressure and pitch bend as
// parameters, and plays a change of one as that MIDI message. A host that resets the parameters
// to their defaults, or restores all of them from a session, sends those defaults: each must be
// where its control rests. Controllers and channel pressure rest at 0; the pitch wheel at its
// centre, 0.5 (the wheel's 8192). Reported as 0, the wheel fully down, it bent every note down
// by the whole range.
TEST (HostedVST3MidiParameters, DefaultsAreWhereTheControlsRest)
{
    auto instance = load (Format::vst3);
    ASSERT_NE (instance, nullptr);
    const auto parameters = midiParametersOf (*instance);

    for (int channel = 1; channel <= 16; ++channel)
    {
        const auto& ofChannel = parameters[(size_t) channel - 1];

        for (int number = 0; number < (int) ofChannel.size(); ++number)
        {
            ASSERT_NE (ofChannel[(size_t) number], nullptr) << "channel " << channel << ", number " << number;
            const auto resting = number == pitchBend ? 0.5f : 0.0f;
            EXPECT_EQ (ofChannel[(size_t) number]->getDefaultValue(), resting) << "channel " << channel << ", number " << number;
        }
    }
}

// A note played after the host has set its channel's pitch-bend parameter to the default it
// reports sounds sample for sample as one played with the parameter left alone. The wheel fully
// down (0) shows that the parameter does reach the voices.
TEST (HostedVST3MidiParameters, PitchBendAtItsDefaultLeavesTheNoteAlone)
{
    struct Case
    {
        int channel;
        std::optional<float> bend; // the reported default when empty
        bool changesTheNote;
    };

    std::vector<Case> cases;
    for (int channel = 1; channel <= 16; ++channel)
        cases.push_back ({ channel, std::nullopt, false });

    cases.push_back ({ 1, 0.0f, true });
    cases.push_back ({ 16, 0.0f, true });

    auto instance = load (Format::vst3);
    ASSERT_NE (instance, nullptr);
    const auto parameters = midiParametersOf (*instance);
    const NoFaultsFromHere faults (Format::vst3);

    for (const auto& [channel, bend, changesTheNote] : cases)
    {
        auto* parameter = parameters[(size_t) channel - 1][pitchBend];
        ASSERT_NE (parameter, nullptr) << "channel " << channel;
        const auto value = bend.value_or (parameter->getDefaultValue());

        const auto untouched = noteAfterPitchBend (channel, std::nullopt);
        const auto bent = noteAfterPitchBend (channel, value);
        ASSERT_EQ (untouched.getNumSamples(), 8192) << "channel " << channel;
        ASSERT_EQ (bent.getNumSamples(), 8192) << "channel " << channel;
        EXPECT_GT (untouched.getMagnitude (0, 8192), 0.01f) << "channel " << channel;
        EXPECT_EQ (identical (bent, untouched), ! changesTheNote)
            << "channel " << channel << ", pitch bend " << value << (changesTheNote ? ": the note did not change" : ": the note changed");
    }

    faults.check();
}
