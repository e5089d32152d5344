#include "PluginProcessor.h"

#include <atomic>
#include <cmath>

namespace
{
std::atomic<VorneloAudioProcessor::EditorFactory> editorFactory { nullptr };
}

VorneloAudioProcessor::VorneloAudioProcessor()
    : AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      valueTreeState (*this, nullptr, "Parameters", Parameter::createParameterLayout())
{
    // 44100 Hz until the host prepares the processor.
    parameters.update (valueTreeState, 44100.0f);
}

VorneloAudioProcessor::~VorneloAudioProcessor() = default;

void VorneloAudioProcessor::prepareToPlay (double sampleRate, int)
{
    const std::lock_guard<std::mutex> lock (snapshotWriterMutex);
    audioMayRun = true;

    // No audio runs while the host prepares: refresh the snapshot so that the pool is built with
    // the current voice count.
    const auto rate = usableSampleRate (sampleRate);
    parameters.update (valueTreeState, rate);
    engine.prepareToPlay (rate);
}

void VorneloAudioProcessor::releaseResources()
{
    const std::lock_guard<std::mutex> lock (snapshotWriterMutex);
    audioMayRun = false;
}

bool VorneloAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

void VorneloAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    parameters.update (valueTreeState, currentSampleRate());
    buffer.clear();

    if (engine.wantedVoices() != engine.getNumberOfVoices())
        engine.resetVoices();

    // Offline the simulation's operator is built at once, so that a render never depends on
    // thread timing; live, a worker builds it while the voices step.
    engine.updateOperator (isNonRealtime());

    const auto mix = parameters.reverbMix;
    juce::Reverb::Parameters reverbParameters;
    reverbParameters.roomSize = 0.5f * mix * mix + 0.4f;
    reverbParameters.damping = 0.4f;
    reverbParameters.wetLevel = 0.35f * mix;
    reverbParameters.dryLevel = 1.0f - mix;
    reverbParameters.width = 0.8f;
    reverbParameters.freezeMode = 0.0f;
    engine.reverb.setParameters (reverbParameters);

    // Only a stereo layout is accepted; anything narrower gets the events but no sound.
    const auto numSamples = buffer.getNumChannels() >= 2 ? buffer.getNumSamples() : 0;

    // Render up to each event, so that every note starts and stops on its own sample. Events
    // outside the block are treated as if on its last sample. The MIDI passes through unchanged.
    auto rendered = 0;

    for (const auto event : midiMessages)
    {
        const auto position = juce::jlimit (rendered, juce::jmax (rendered, numSamples - 1), event.samplePosition);
        engine.render (buffer, rendered, position);
        dispatch (event);
        rendered = position;
    }

    engine.render (buffer, rendered, numSamples);

    if (mix != 0.0f && numSamples > 0)
        engine.reverb.processStereo (buffer.getWritePointer (0), buffer.getWritePointer (1), numSamples);
}

void VorneloAudioProcessor::dispatch (const juce::MidiMessageMetadata& event)
{
    if (event.numBytes < 3)
        return;

    const auto status = event.data[0] & 0xf0;
    const int number = event.data[1];
    const int value = event.data[2];

    if (status == 0x90 && value != 0)
        engine.noteOn (number, value);
    else if (status == 0x80 || status == 0x90)
        engine.releaseNote (number);
    else if (status == 0xb0 && number == 123)
        engine.allNotesOff();
    else if (status == 0xb0 && number == 64)
        engine.setSustainPedal (value >= 64);
}

juce::AudioProcessorEditor* VorneloAudioProcessor::createEditor()
{
    const auto factory = editorFactory.load();
    return factory != nullptr ? factory (*this) : nullptr;
}

bool VorneloAudioProcessor::hasEditor() const
{
    return editorFactory.load() != nullptr;
}

void VorneloAudioProcessor::setEditorFactory (EditorFactory factory) noexcept
{
    editorFactory = factory;
}

const juce::String VorneloAudioProcessor::getName() const { return "Vornelo"; }
bool VorneloAudioProcessor::acceptsMidi() const { return true; }
bool VorneloAudioProcessor::producesMidi() const { return true; }
bool VorneloAudioProcessor::isMidiEffect() const { return false; }
double VorneloAudioProcessor::getTailLengthSeconds() const { return 0.0; }

int VorneloAudioProcessor::getNumPrograms() { return 1; }
int VorneloAudioProcessor::getCurrentProgram() { return 0; }
void VorneloAudioProcessor::setCurrentProgram (int) {}
const juce::String VorneloAudioProcessor::getProgramName (int) { return {}; }
void VorneloAudioProcessor::changeProgramName (int, const juce::String&) {}

void VorneloAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // copyState flushes values the tree has not caught up with yet (it updates on a timer).
    juce::MemoryOutputStream stream (destData, true);
    valueTreeState.copyState().writeToStream (stream);
}

void VorneloAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    juce::MemoryInputStream stream (data, (size_t) sizeInBytes, false);
    const auto tree = juce::ValueTree::readFromStream (stream);

    // Anything but a parameter tree is unreadable data: adopting it would detach every
    // parameter from the saved state.
    if (! tree.isValid() || ! tree.hasType (valueTreeState.state.getType()))
        return;

    // A value that is not a number (a damaged blob) would pass through the parameter's range
    // untouched; it is dropped, and the parameter takes its default as if it had not been saved.
    for (auto child : tree)
        if (! std::isfinite ((double) child.getProperty ("value", 0.0)))
            child.removeProperty ("value", nullptr);

    valueTreeState.replaceState (tree);

    const std::lock_guard<std::mutex> lock (snapshotWriterMutex);

    if (! audioMayRun)
        parameters.update (valueTreeState, currentSampleRate());
}

float VorneloAudioProcessor::currentSampleRate() const
{
    return usableSampleRate (getSampleRate());
}

float VorneloAudioProcessor::usableSampleRate (double rate)
{
    // Before the first preparation (or from a host that reports nonsense) 44.1 kHz stands in.
    return rate > 0.0 && std::isfinite (rate) ? (float) rate : 44100.0f;
}
