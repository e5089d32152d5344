// A session's state for the built VST3, as a host hands it over: the bytes of its component state
// (our state, then the wrapper's own trailer), restored through the framework's VST3 wrapper and
// followed by a block with notes. Nothing crashes, the audio stays finite and within +6 dBFS,
// nothing before the plug-in's safety stage stops being finite (as its module counts), and the
// state the plug-in then holds restores to itself.

#include "FuzzHelpers.h"
#include "support/HostedFaults.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
/** The plug-in, loaded once, and the host's saved form of a new instance's state. */
struct HostedVST3
{
    HostedVST3()
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, VORNELO_VST3_PATH);
        VORNELO_FUZZ_CHECK (! types.isEmpty());

        juce::String error;
        instance = format.createInstanceFromDescription (*types[0], 48000.0, 256, error);
        VORNELO_FUZZ_CHECK (instance != nullptr);
        instance->setNonRealtime (true);
        instance->prepareToPlay (48000.0, 256);
        instance->getStateInformation (freshState);
        freshXml = juce::AudioProcessor::getXmlFromBinary (freshState.getData(), (int) freshState.getSize());
        VORNELO_FUZZ_CHECK (freshXml != nullptr && freshXml->getChildByName ("IComponent") != nullptr);
    }

    /** The host's state with `component` in place of the plug-in's component state. */
    juce::MemoryBlock withComponentState (const void* component, size_t size) const
    {
        juce::XmlElement xml (*freshXml);
        auto* element = xml.getChildByName ("IComponent");
        element->deleteAllTextElements();
        element->addTextElement (juce::MemoryBlock (component, size).toBase64Encoding());

        juce::MemoryBlock state;
        juce::AudioProcessor::copyXmlToBinary (xml, state);
        return state;
    }

    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::MemoryBlock freshState;
    std::unique_ptr<juce::XmlElement> freshXml;
};

juce::MemoryBlock stateOf (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock state;
    instance.getStateInformation (state);
    return state;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    initialiseJuceOnce();
    static auto* hosted = new HostedVST3();
    static const auto* faults = new HostedFaults (juce::File (VORNELO_VST3_PATH));
    VORNELO_FUZZ_CHECK (faults->found());
    auto& instance = *hosted->instance;

    // A new instance's state, then the input's, then a reset: every input starts with no voice
    // and no held controller, and the simulation step is built only for the state that plays.
    instance.setStateInformation (hosted->freshState.getData(), (int) hosted->freshState.getSize());

    const auto state = hosted->withComponentState (data, size);
    instance.setStateInformation (state.getData(), (int) state.getSize());
    instance.reset();

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    for (const auto note : { 48, 60, 67 })
        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 110), 0);

    instance.processBlock (buffer, midi);
    VORNELO_FUZZ_CHECK (isSafeAudio (buffer));
    VORNELO_FUZZ_CHECK (faults->counts().nonFinite() == 0);

    const auto saved = stateOf (instance);
    instance.setStateInformation (saved.getData(), (int) saved.getSize());
    VORNELO_FUZZ_CHECK (stateOf (instance) == saved);
    return 0;
}
