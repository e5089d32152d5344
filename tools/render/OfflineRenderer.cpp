/*
 * Runs a processor over a whole MIDI sequence in consecutive blocks and gathers the first two
 * channels of each into one buffer. The processor is prepared once before the loop and released
 * after it, and a single event index moves forward through all blocks, so the sequence must be in
 * time order.
 */
#include "render/OfflineRenderer.h"

juce::AudioBuffer<float> OfflineRenderer::render (juce::AudioProcessor& processor,
                                                  const juce::MidiMessageSequence& events,
                                                  int numSamples,
                                                  double sampleRate,
                                                  int blockSize,
                                                  const Progress& progress)
{
    // A blockSize of 0 would never advance the loop; numSamples of 0 skips it and returns an empty
    // buffer.
    jassert (blockSize > 0 && numSamples >= 0);

    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    // At least two channels, so that the stereo copy below has a second one to read even for a
    // mono processor.
    const auto channels = juce::jmax (2, processor.getTotalNumOutputChannels());
    juce::AudioBuffer<float> output (2, numSamples);
    juce::AudioBuffer<float> block (channels, blockSize);
    juce::MidiBuffer midi;
    auto nextEvent = 0;

    for (auto start = 0; start < numSamples; start += blockSize)
    {
        const auto length = juce::jmin (blockSize, numSamples - start);
        // The last block may be shorter: 1000 samples in blocks of 512 give 512 and 488. Memory is
        // kept, so the old contents must be cleared.
        block.setSize (channels, length, false, false, true);
        block.clear();
        midi.clear();

        for (; nextEvent < events.getNumEvents(); ++nextEvent)
        {
            const auto& message = events.getEventPointer (nextEvent)->message;
            const auto position = juce::roundToInt (message.getTimeStamp());

            // The event stays at nextEvent for a later block. With blocks of 512, a time of 511.6
            // rounds to 512 and is sent at offset 0 of the second block.
            if (position >= start + length)
                break;

            midi.addEvent (message, juce::jmax (0, position - start));
        }

        processor.processBlock (block, midi);

        for (auto channel = 0; channel < 2; ++channel)
            output.copyFrom (channel, start, block, channel, 0, length);

        if (progress)
            progress ((double) (start + length) / (double) numSamples);
    }

    processor.releaseResources();
    return output;
}
