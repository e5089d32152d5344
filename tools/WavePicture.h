#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

/** A picture of rendered audio: the waveform of both channels over a spectrogram of their sum. */
juce::Image drawWaveAndSpectrogram (const juce::AudioBuffer<float>& audio, double sampleRate, int width, int height);
