#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

/** Drives any audio processor over a MIDI sequence block by block, as a host would, and
    collects its stereo output. Used by the command-line renderer and the tests.
*/
class OfflineRenderer
{
public:
    /** Called now and then with the fraction of samples rendered, 0 ... 1. */
    using Progress = std::function<void (double)>;

    /** Prepares `processor` at sampleRate (Hz) and blockSize, then renders numSamples frames.
        Event timestamps are sample positions from the start; events at or beyond numSamples
        are not sent.
    */
    static juce::AudioBuffer<float> render (juce::AudioProcessor& processor,
                                            const juce::MidiMessageSequence& events,
                                            int numSamples,
                                            double sampleRate,
                                            int blockSize,
                                            const Progress& progress = {});
};
