/*
 * Draws audio as one picture: the top third shows a waveform lane for each of the first two
 * channels, and the rest shows a spectrogram of all channels added together. Both parts work pixel
 * column by pixel column, so the cost of the spectrogram grows with the picture's width and not
 * with the audio's length. The two parts share the background and left-channel colours, which also
 * form the lower half of the heat scale.
 */
#include "WavePicture.h"

#include <pocketfft_hdronly.h>

#include <cmath>
#include <complex>
#include <vector>

namespace
{
const juce::Colour background { 0xff141010 };
const juce::Colour leftColour { 0xffff7738 };
const juce::Colour rightColour { 0xff00d1bb };

void drawWaveform (juce::Graphics& g, const juce::AudioBuffer<float>& audio, juce::Rectangle<int> area)
{
    const auto numSamples = audio.getNumSamples();
    // The peak spans all channels, so both lanes share one scale and their relative loudness stays
    // visible; the floor keeps silence from dividing by zero below.
    const auto peak = juce::jmax (1.0e-9f, audio.getMagnitude (0, numSamples));

    for (int channel = 0; channel < juce::jmin (2, audio.getNumChannels()); ++channel)
    {
        const auto lane = area.withHeight (area.getHeight() / 2).translated (0, channel * area.getHeight() / 2).reduced (0, 4);
        g.setColour ((channel == 0 ? leftColour : rightColour).withAlpha (0.9f));

        for (int x = 0; x < lane.getWidth(); ++x)
        {
            // The product needs 64 bits: a minute at 48 kHz is 2880000 samples, and times column
            // 1199 that passes the 32-bit limit. Each column ends where the next starts, and with
            // fewer samples than pixels it still covers one sample.
            const auto start = (int) ((int64_t) numSamples * x / lane.getWidth());
            const auto end = juce::jmax (start + 1, (int) ((int64_t) numSamples * (x + 1) / lane.getWidth()));

            // Only empty audio gets here, as start stays below numSamples otherwise.
            if (start >= numSamples)
                break;

            const auto range = juce::FloatVectorOperations::findMinAndMax (audio.getReadPointer (channel, start), juce::jmin (end, numSamples) - start);
            const auto centre = (float) lane.getCentreY();
            const auto scale = 0.5f * (float) lane.getHeight() / peak;
            // Y grows downwards, so the maximum gives the top end; the extra pixel keeps silence
            // visible as a line.
            g.drawVerticalLine (lane.getX() + x, centre - range.getEnd() * scale, centre - range.getStart() * scale + 1.0f);
        }
    }
}

/** Dark, through orange, to pale yellow, for a level 0 ... 1. */
juce::Colour heat (float level)
{
    level = juce::jlimit (0.0f, 1.0f, level);

    if (level < 0.5f)
        return background.interpolatedWith (leftColour, level * 2.0f);

    return leftColour.interpolatedWith (juce::Colour (0xfff7e9a0), (level - 0.5f) * 2.0f);
}

void drawSpectrogram (juce::Graphics& g, const juce::AudioBuffer<float>& audio, juce::Rectangle<int> area)
{
    constexpr size_t frameSize = 2048;
    constexpr size_t bins = frameSize / 2 + 1;
    const auto numSamples = (size_t) audio.getNumSamples();

    std::vector<float> window (frameSize), frame (frameSize);
    // A Hann window, 0 at the first sample and 1 at sample 1024, which limits the leakage between
    // bins.
    for (size_t i = 0; i < frameSize; ++i)
        window[i] = 0.5f - 0.5f * std::cos (juce::MathConstants<float>::twoPi * (float) i / (float) frameSize);

    std::vector<std::complex<float>> spectrum (bins);
    // One column image is reused without clearing, since every row is overwritten for each x.
    juce::Image column (juce::Image::RGB, 1, area.getHeight(), false);

    for (int x = 0; x < area.getWidth(); ++x)
    {
        const auto centre = numSamples * (size_t) x / (size_t) area.getWidth();

        for (size_t i = 0; i < frameSize; ++i)
        {
            // Signed arithmetic is needed because the frame is centred: at x = 0 it starts at
            // sample -1024. Positions outside the audio count as silence.
            const auto index = (int64_t) centre + (int64_t) i - (int64_t) frameSize / 2;
            auto sum = 0.0f;

            if (index >= 0 && index < (int64_t) numSamples)
                for (int channel = 0; channel < audio.getNumChannels(); ++channel)
                    sum += audio.getSample (channel, (int) index);

            frame[i] = sum * window[i];
        }

        // Strides are in bytes. A real transform of 2048 samples gives 1025 bins, which is the
        // size of spectrum.
        pocketfft::r2c<float> ({ frameSize }, { sizeof (float) }, { sizeof (std::complex<float>) }, 0, true, frame.data(), spectrum.data(), 1.0f, 1);

        // Frequency on a logarithmic axis from 20 Hz (bottom) to Nyquist (top); level over 90 dB.
        for (int y = 0; y < area.getHeight(); ++y)
        {
            // The top row gives 1 and so bin 1024, the middle row 0.5 and so bin 32, the bottom
            // row bin 1; bin 0, the constant offset, is never drawn.
            const auto proportion = 1.0 - (double) y / (double) juce::jmax (1, area.getHeight() - 1);
            const auto bin = juce::jlimit<size_t> (1, bins - 1, (size_t) (std::pow (bins - 1.0, proportion)));
            // With the window, a full-scale sine in one channel peaks near a quarter, about -12
            // dB, which heat gets as 0.87. Levels under -90 dB are clamped to the background
            // colour.
            const auto decibels = juce::Decibels::gainToDecibels (std::abs (spectrum[bin]) / (float) frameSize, -120.0f);
            column.setPixelAt (0, y, heat ((decibels + 90.0f) / 90.0f));
        }

        g.drawImageAt (column, area.getX() + x, area.getY());
    }
}
} // namespace

// The sample rate is unnamed because the rows are spaced by bin number alone.
juce::Image drawWaveAndSpectrogram (const juce::AudioBuffer<float>& audio, double, int width, int height)
{
    juce::Image picture (juce::Image::RGB, width, height, true);
    juce::Graphics g (picture);
    g.fillAll (background);

    auto area = picture.getBounds();
    // removeFromTop also shrinks area, so the order of these calls sets the layout: a height of
    // 600 gives 200 rows of waveform, 2 of gap and 398 of spectrogram.
    drawWaveform (g, audio, area.removeFromTop (height / 3));
    area.removeFromTop (2);
    drawSpectrogram (g, audio, area);
    return picture;
}
