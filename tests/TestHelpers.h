#pragma once

#include "PluginProcessor.h"

/** Sets a host parameter to a real (denormalised) value, as a host would. */
inline void setParameter (VorneloAudioProcessor& processor, const juce::String& id, float value)
{
    auto* parameter = processor.valueTreeState.getParameter (id);
    jassert (parameter != nullptr);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

/** What the processor (or a hosted plug-in) saves for a session. */
inline juce::MemoryBlock stateOf (juce::AudioProcessor& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}

inline float getParameter (const VorneloAudioProcessor& processor, const juce::String& id)
{
    return processor.valueTreeState.getRawParameterValue (id)->load();
}

#include "OfflineRenderer.h"

/** A short piece of MIDI with the settings it is played with. */
struct Scene
{
    const char* name;
    std::vector<std::pair<const char*, float>> settings;
    std::vector<std::pair<int, juce::MidiMessage>> events; // sample position, message
    int numSamples;
};

inline juce::MidiMessageSequence sequenceOf (const Scene& scene)
{
    juce::MidiMessageSequence sequence;
    for (const auto& [position, message] : scene.events)
        sequence.addEvent (message, (double) position);
    sequence.updateMatchedPairs();
    return sequence;
}

inline void applySettings (VorneloAudioProcessor& processor, const Scene& scene)
{
    for (const auto& [id, value] : scene.settings)
        setParameter (processor, id, value);
}

/** Renders a scene through a fresh processor at 44100 Hz. */
inline juce::AudioBuffer<float> renderScene (const Scene& scene, int blockSize)
{
    VorneloAudioProcessor processor;
    applySettings (processor, scene);
    return OfflineRenderer::render (processor, sequenceOf (scene), scene.numSamples, 44100.0, blockSize);
}

inline bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        if (std::memcmp (a.getReadPointer (channel), b.getReadPointer (channel), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;

    return true;
}
