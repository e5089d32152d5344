#pragma once

#include "plugin/PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

/** Sets a host parameter to a real (denormalised) value, as a host would. */
/** A new empty folder of the test's own, deleted with everything in it at the end. Its name is
    drawn at random, so that tests running at the same time in other processes never share one.
*/
struct TemporaryFolder
{
    TemporaryFolder() { folder.getFile().createDirectory(); }
    ~TemporaryFolder() { folder.getFile().deleteRecursively(); }

    juce::File get() const { return folder.getFile(); }

    /** Writes a file of `size` bytes (an empty one for 0) into the folder. */
    juce::File write (const juce::String& name, const void* data, size_t size) const
    {
        const auto file = get().getChildFile (name);
        if (size == 0)
            file.create(); // replacing with no data would delete the file
        else
            file.replaceWithData (data, size);
        return file;
    }

    juce::File write (const juce::String& name, const juce::String& text) const { return write (name, text.toRawUTF8(), text.getNumBytesAsUTF8()); }

    juce::TemporaryFile folder { "vornelo-test" };
};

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

#include "render/OfflineRenderer.h"

/** A sine (the simulation off, so it keeps its shape) at full sustain, without reverb: a wave
    with one rising zero crossing a cycle, whose frequency the crossings measure.
*/
inline void playAFrozenSine (VorneloAudioProcessor& processor)
{
    setParameter (processor, "Schroedinger", 0.0f);
    setParameter (processor, "Wave Type", 1.0f);
    setParameter (processor, "Sample Type", 0.0f);
    setParameter (processor, "Reverb Mix", 0.0f);
    setParameter (processor, "Attack", 0.001f);
    setParameter (processor, "Sustain", 1.0f);
}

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

/** Where `samples` crosses zero going up, in samples from its start, each placed between its two
    samples by linear interpolation.
*/
inline std::vector<double> risingZeroCrossings (const float* samples, int count)
{
    std::vector<double> crossings;
    for (int i = 1; i < count; ++i)
        if (samples[i - 1] < 0.0f && samples[i] >= 0.0f)
            crossings.push_back ((double) (i - 1) + (double) samples[i - 1] / ((double) samples[i - 1] - (double) samples[i]));
    return crossings;
}

/** The frequency (Hz) of a wave with one rising zero crossing a cycle: whole cycles between its
    first and last crossings over the time between them; 0 with fewer than two crossings.
*/
inline double measuredFrequency (const float* samples, int count, double sampleRate)
{
    const auto crossings = risingZeroCrossings (samples, count);
    if (crossings.size() < 2)
        return 0.0;

    return (double) (crossings.size() - 1) * sampleRate / (crossings.back() - crossings.front());
}

/** The largest |sample| of a render, infinite if any sample is not a finite number. */
inline float peakOf (const juce::AudioBuffer<float>& buffer, int start = 0, int count = -1)
{
    const auto end = count < 0 ? buffer.getNumSamples() : start + count;
    auto peak = 0.0f;
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = start; i < end; ++i)
        {
            const auto x = buffer.getSample (channel, i);
            peak = std::isfinite (x) ? std::max (peak, std::abs (x)) : std::numeric_limits<float>::infinity();
        }
    return peak;
}
