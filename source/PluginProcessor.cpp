#include "PluginProcessor.h"

#include <atomic>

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

void VorneloAudioProcessor::prepareToPlay (double, int)
{
    const std::lock_guard<std::mutex> lock (snapshotWriterMutex);
    audioMayRun = true;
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

void VorneloAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    parameters.update (valueTreeState, currentSampleRate());
    buffer.clear();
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

    valueTreeState.replaceState (tree);

    const std::lock_guard<std::mutex> lock (snapshotWriterMutex);

    if (! audioMayRun)
        parameters.update (valueTreeState, currentSampleRate());
}

float VorneloAudioProcessor::currentSampleRate() const
{
    const auto rate = getSampleRate();
    return rate > 0.0 ? (float) rate : 44100.0f;
}
