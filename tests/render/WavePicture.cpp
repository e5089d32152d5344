// vornelo-render's picture: its size, its title, its labelled axes and colour bar, and a tone
// drawn at its frequency on the logarithmic axis.

#include "render/WavePicture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
const juce::Colour background { 0xff141010 };

/** Pixels in `area` that are not the background. */
int drawnPixels (const juce::Image& image, juce::Rectangle<int> area)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += image.getPixelAt (x, y) != background ? 1 : 0;
    return count;
}

/** Two seconds of a 1 kHz sine at half scale, in both channels. */
juce::AudioBuffer<float> tone (double sampleRate)
{
    juce::AudioBuffer<float> audio (2, (int) (2.0 * sampleRate));
    for (int i = 0; i < audio.getNumSamples(); ++i)
        for (int channel = 0; channel < 2; ++channel)
            audio.setSample (channel, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / sampleRate));
    return audio;
}
} // namespace

TEST (WavePicture, EveryLabelledRegionIsDrawn)
{
    constexpr double sampleRate = 48000.0;
    const auto picture = drawWaveAndSpectrogram (tone (sampleRate), sampleRate, 1200, 600, "tone.mid  |  48.0 kHz");
    ASSERT_EQ (picture.getWidth(), 1200);
    ASSERT_EQ (picture.getHeight(), 600);

    const WavePictureLayout layout (1200, 600);
    EXPECT_TRUE (picture.getBounds().contains (layout.colourBar.getUnion (layout.timeAxis).getUnion (layout.title)));

    // Text and scales: each holds at least a few labels' worth of drawn pixels.
    for (const auto& [name, area] : { std::pair { "title", layout.title }, { "level axis", layout.levelAxis },
                                      { "frequency axis", layout.frequencyAxis }, { "time axis", layout.timeAxis },
                                      { "colour bar", layout.colourBar } })
        EXPECT_GT (drawnPixels (picture, area), 150) << name;

    // The colour bar runs from the loudest colour at the top to the background at the bottom.
    const auto barX = layout.colourBar.getX() + 5;
    EXPECT_GT (picture.getPixelAt (barX, layout.colourBar.getY()).getBrightness(), 0.8f);
    EXPECT_LT (picture.getPixelAt (barX, layout.colourBar.getBottom() - 1).getBrightness(), 0.15f);
}

// On the axis from 50 Hz to Nyquist, 1 kHz lies at log(20) / log(480) of the height from the bottom.
TEST (WavePicture, AToneLiesAtItsFrequency)
{
    constexpr double sampleRate = 48000.0;
    const auto picture = drawWaveAndSpectrogram (tone (sampleRate), sampleRate, 1200, 600, "tone");
    const WavePictureLayout layout (1200, 600);
    const auto& area = layout.spectrogram;
    const auto x = area.getCentreX();

    auto brightest = area.getY();
    for (int y = area.getY(); y < area.getBottom(); ++y)
        if (picture.getPixelAt (x, y).getBrightness() > picture.getPixelAt (x, brightest).getBrightness())
            brightest = y;

    const auto expected = area.getBottom() - 1 - std::log (1000.0 / 50.0) / std::log (24000.0 / 50.0) * (area.getHeight() - 1);
    EXPECT_NEAR (brightest, expected, 3.0);
}
