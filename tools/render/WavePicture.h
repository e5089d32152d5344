#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

/** Where each part of the picture lies, for a picture of a given size. */
struct WavePictureLayout
{
    explicit WavePictureLayout (int width, int height);

    juce::Rectangle<int> title;           // the title line
    juce::Rectangle<int> waveform;        // both channels, the level scale at its left
    juce::Rectangle<int> levelAxis;
    juce::Rectangle<int> spectrogram;     // their sum, the frequency axis at its left
    juce::Rectangle<int> frequencyAxis;
    juce::Rectangle<int> timeAxis;        // seconds, under both
    juce::Rectangle<int> colourBar;       // the spectrogram's levels in dB, with its labels
};

/** A picture of rendered audio, with a title line: the waveform of both channels (a level scale
    at its left) over a spectrogram of their sum (frequency from 50 Hz to Nyquist on a
    logarithmic axis labelled in Hz, and a dB colour bar), above a time axis in seconds.
*/
juce::Image drawWaveAndSpectrogram (const juce::AudioBuffer<float>& audio, double sampleRate, int width, int height,
                                    const juce::String& title);
