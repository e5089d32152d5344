/*
 * Turns a buffer of audio into one image holding a title, a waveform, a spectrogram and their
 * axes. drawWaveAndSpectrogram works out a WavePictureLayout first, then hands the same Graphics
 * to one helper after another, each with the rectangles it may draw in. The helpers agree through
 * shared functions and constants: heat() colours both the spectrogram and its colour bar, and the
 * frequency labels invert the formula in frequencyAt(). Nothing is kept between calls.
 */
#include "render/WavePicture.h"

#include <pocketfft_hdronly.h>

#include <cmath>
#include <complex>
#include <vector>

namespace
{
// Besides filling the picture, this is the colour heat() gives to the lowest level, and leftColour
// is its middle one, so changing either recolours the spectrogram too.
const juce::Colour background { 0xff141010 };
const juce::Colour leftColour { 0xffff7738 };
const juce::Colour rightColour { 0xff00d1bb };
const juce::Colour labelColour { 0xffd6d0df };
const juce::Colour gridColour { 0x40d6d0df };

// The axis divides by this and takes logarithms of ratios to it, so it must stay above zero.
constexpr float lowestFrequency = 50.0f;
constexpr float decibelRange = 90.0f;    // the spectrogram shows 0 dB down to -90 dB

juce::Font labelFont() { return juce::Font (13.0f); }

/** The values from `low` to `high` worth a tick: multiples of 1, 2 or 5 times a power of ten,
    about `count` of them.
*/
std::vector<double> niceTicks (double low, double high, int count)
{
    // For 0 to 10 with a count of 11, the rough step is 0.909 and the power 0.1; 0.1, 0.2 and 0.5
    // are too small, so the step becomes 1 and the ticks run 0, 1 ... 10.
    const auto rough = (high - low) / juce::jmax (1, count);
    const auto power = std::pow (10.0, std::floor (std::log10 (rough)));
    auto step = power;

    for (const auto factor : { 1.0, 2.0, 5.0, 10.0 })
        if (factor * power >= rough)
        {
            step = factor * power;
            break;
        }

    std::vector<double> ticks;
    // The small allowance keeps the last tick when repeated additions have crept just past `high`.
    for (auto value = std::ceil (low / step) * step; value <= high + 1.0e-9; value += step)
        ticks.push_back (value);
    return ticks;
}

juce::String hertz (double frequency)
{
    // 500 gives "500", 1000 gives "1k", 1500 gives "1.5k" and 20000 gives "20k".
    return frequency >= 1000.0 ? juce::String (frequency / 1000.0, frequency < 10000.0 && std::fmod (frequency, 1000.0) != 0.0 ? 1 : 0) + "k"
                               : juce::String ((int) frequency);
}

void drawWaveform (juce::Graphics& g, const juce::AudioBuffer<float>& audio, juce::Rectangle<int> area, juce::Rectangle<int> axis)
{
    const auto numSamples = audio.getNumSamples();
    // One peak for all channels keeps their heights comparable; the lower limit avoids a division
    // by zero for silence.
    const auto peak = juce::jmax (1.0e-9f, audio.getMagnitude (0, numSamples));
    g.setFont (labelFont());

    for (int channel = 0; channel < juce::jmin (2, audio.getNumChannels()); ++channel)
    {
        // Each channel gets half the area, less 4 pixels above and below: a waveform 180 pixels
        // high gives two lanes of 82.
        const auto lane = area.withHeight (area.getHeight() / 2).translated (0, channel * area.getHeight() / 2).reduced (0, 4);
        const auto centre = (float) lane.getCentreY();
        const auto scale = 0.5f * (float) lane.getHeight() / peak;

        // The level scale: the peak (the lane's edge), zero and minus the peak, in full scale.
        g.setColour (gridColour);
        g.drawHorizontalLine ((int) centre, (float) lane.getX(), (float) lane.getRight());
        g.setColour (labelColour);
        const auto peakText = juce::String (peak, 2);
        g.drawText ((channel == 0 ? "L " : "R ") + juce::String ("+") + peakText, axis.getX(), lane.getY() - 2, axis.getWidth() - 6, 14, juce::Justification::centredRight);

        if (lane.getHeight() >= 40)    // room for three labels
        {
            g.drawText ("0", axis.getX(), (int) centre - 7, axis.getWidth() - 6, 14, juce::Justification::centredRight);
            g.drawText ("-" + peakText, axis.getX(), lane.getBottom() - 12, axis.getWidth() - 6, 14, juce::Justification::centredRight);
        }

        g.setColour ((channel == 0 ? leftColour : rightColour).withAlpha (0.9f));

        for (int x = 0; x < lane.getWidth(); ++x)
        {
            // The product is formed in 64 bits because samples times pixels soon exceeds an int.
            // Each column covers the samples up to the next column's start, but at least one, so
            // with 100 samples over 1060 columns the first eleven columns all show sample 0.
            const auto start = (int) ((int64_t) numSamples * x / lane.getWidth());
            const auto end = juce::jmax (start + 1, (int) ((int64_t) numSamples * (x + 1) / lane.getWidth()));

            // Happens only for an empty buffer, which leaves the lane without a trace.
            if (start >= numSamples)
                break;

            const auto range = juce::FloatVectorOperations::findMinAndMax (audio.getReadPointer (channel, start), juce::jmin (end, numSamples) - start);
            // Y grows downwards, so the maximum is the upper end. The extra pixel keeps a silent
            // column visible as a thin line.
            g.drawVerticalLine (lane.getX() + x, centre - range.getEnd() * scale, centre - range.getStart() * scale + 1.0f);
        }
    }
}

/** Dark, through orange, to pale yellow, for a level 0 ... 1. */
juce::Colour heat (float level)
{
    // Levels below the range arrive negative: -120 dB becomes (-120 + 90) / 90 = -0.33 and is
    // drawn as plain background. -45 dB becomes 0.5, pure orange.
    level = juce::jlimit (0.0f, 1.0f, level);

    if (level < 0.5f)
        return background.interpolatedWith (leftColour, level * 2.0f);

    return leftColour.interpolatedWith (juce::Colour (0xfff7e9a0), (level - 0.5f) * 2.0f);
}

/** The frequency at a proportion 0 (bottom) ... 1 (top) of the logarithmic axis. */
double frequencyAt (double proportion, double nyquist)
{
    // Equal distances are equal ratios: with a Nyquist frequency of 24000 Hz, the middle of the
    // axis is 50 * sqrt (480), about 1095 Hz.
    return lowestFrequency * std::pow (nyquist / lowestFrequency, proportion);
}

// Computes one Fourier transform for each pixel column, centred on that column's moment, so the
// number of transforms follows the picture's width and not the length of the audio.
void drawSpectrogram (juce::Graphics& g, const juce::AudioBuffer<float>& audio, double sampleRate,
                      juce::Rectangle<int> area, juce::Rectangle<int> axis)
{
    constexpr size_t frameSize = 4096;
    // A real transform yields this many values, from 0 Hz to Nyquist. At 48 kHz neighbouring bins
    // lie about 11.7 Hz apart.
    constexpr size_t bins = frameSize / 2 + 1;
    const auto numSamples = (size_t) audio.getNumSamples();
    const auto nyquist = sampleRate / 2.0;

    std::vector<float> window (frameSize), frame (frameSize);
    // A Hann window: fading the frame out at both ends keeps its cut edges from smearing energy
    // over the other frequencies.
    for (size_t i = 0; i < frameSize; ++i)
        window[i] = 0.5f - 0.5f * std::cos (juce::MathConstants<float>::twoPi * (float) i / (float) frameSize);

    std::vector<std::complex<float>> spectrum (bins);
    // The strip is not cleared and is reused for each column, because every pixel is set before it
    // is drawn.
    juce::Image column (juce::Image::RGB, 1, area.getHeight(), false);

    for (int x = 0; x < area.getWidth(); ++x)
    {
        const auto centre = numSamples * (size_t) x / (size_t) area.getWidth();

        for (size_t i = 0; i < frameSize; ++i)
        {
            // Signed, since the first frames begin before the audio: at x = 0 the index starts at
            // -2048. Positions outside the buffer count as silence.
            const auto index = (int64_t) centre + (int64_t) i - (int64_t) frameSize / 2;
            auto sum = 0.0f;

            if (index >= 0 && index < (int64_t) numSamples)
                for (int channel = 0; channel < audio.getNumChannels(); ++channel)
                    sum += audio.getSample (channel, (int) index);

            frame[i] = sum * window[i];
        }

        // The strides are in bytes. The factor of 1 leaves the result unscaled, hence the division
        // by frameSize below.
        pocketfft::r2c<float> ({ frameSize }, { sizeof (float) }, { sizeof (std::complex<float>) }, 0, true, frame.data(), spectrum.data(), 1.0f, 1);

        for (int y = 0; y < area.getHeight(); ++y)
        {
            // Row 0 is the top, which is Nyquist; the last row is 50 Hz.
            const auto proportion = 1.0 - (double) y / (double) juce::jmax (1, area.getHeight() - 1);
            // At 48 kHz, 50 Hz falls on 4.27 and so on bin 4, while Nyquist falls on 2048, the
            // last bin. Low down, several rows share a bin; high up, rows skip bins. The lower
            // limit leaves out the constant offset in bin 0.
            const auto bin = juce::jlimit<size_t> (1, bins - 1, (size_t) std::lround (frequencyAt (proportion, nyquist) / sampleRate * frameSize));
            // A full-scale sine centred on a bin reads about -12 dB in one channel, since the
            // window halves it and a real sine splits between two mirrored bins. The same sine in
            // both channels reads about -6 dB.
            const auto decibels = juce::Decibels::gainToDecibels (std::abs (spectrum[bin]) / (float) frameSize, -120.0f);
            column.setPixelAt (0, y, heat ((decibels + decibelRange) / decibelRange));
        }

        g.drawImageAt (column, area.getX() + x, area.getY());
    }

    // The frequency axis: 50, 100, 200, 500 Hz, 1k ... up to Nyquist.
    g.setFont (labelFont());

    for (const auto decade : { 10.0, 100.0, 1000.0, 10000.0, 100000.0 })
    {
        for (const auto factor : { 1.0, 2.0, 5.0 })
        {
            const auto frequency = decade * factor;
            if (frequency < lowestFrequency || frequency > nyquist)
                continue;

            // The inverse of frequencyAt(): with Nyquist at 24000 Hz, 1000 Hz gives ln 20 / ln 480
            // = 0.485, so its line crosses the rows where that frequency was drawn.
            const auto proportion = std::log (frequency / lowestFrequency) / std::log (nyquist / lowestFrequency);
            const auto y = area.getBottom() - 1 - (int) std::lround (proportion * (area.getHeight() - 1));
            g.setColour (gridColour);
            g.drawHorizontalLine (y, (float) area.getX(), (float) area.getRight());
            g.setColour (labelColour);
            g.drawText (hertz (frequency), axis.getX(), y - 7, axis.getWidth() - 6, 14, juce::Justification::centredRight);
        }
    }

}

void drawColourBar (juce::Graphics& g, juce::Rectangle<int> area)
{
    const auto bar = area.withWidth (14);

    for (int y = 0; y < bar.getHeight(); ++y)
    {
        g.setColour (heat (1.0f - (float) y / (float) juce::jmax (1, bar.getHeight() - 1)));
        g.drawHorizontalLine (bar.getY() + y, (float) bar.getX(), (float) bar.getRight());
    }

    g.setFont (labelFont());
    g.setColour (labelColour);

    for (int decibels = 0; decibels >= -(int) decibelRange; decibels -= 30)
    {
        // Labels fall at 0, -30, -60 and -90 dB, with -30 dB a third of the way down, matching the
        // levels that heat() received for the bar.
        const auto y = bar.getY() + (int) std::lround ((float) -decibels / decibelRange * (float) (bar.getHeight() - 1));
        g.drawHorizontalLine (y, (float) bar.getRight(), (float) bar.getRight() + 4.0f);
        g.drawText (juce::String (decibels) + " dB", bar.getRight() + 6, y - 7, area.getWidth() - 20, 14, juce::Justification::centredLeft);
    }
}

void drawTimeAxis (juce::Graphics& g, double seconds, juce::Rectangle<int> plot, juce::Rectangle<int> axis)
{
    g.setFont (labelFont());

    // Allows roughly 90 pixels for each tick, so the 60-pixel labels have room. A duration of zero
    // yields no ticks, and so no division by it.
    for (const auto time : niceTicks (0.0, seconds, juce::jmax (2, plot.getWidth() / 90)))
    {
        const auto x = plot.getX() + (int) std::lround (time / seconds * plot.getWidth());
        g.setColour (gridColour);
        g.drawVerticalLine (x, (float) axis.getY(), (float) axis.getY() + 5.0f);
        g.setColour (labelColour);
        g.drawText (juce::String (time, time == std::floor (time) ? 0 : 1), x - 30, axis.getY() + 5, 60, 14, juce::Justification::centred);
    }

    // The units of both axes, at their ends: seconds right of the time axis, hertz below the
    // frequency axis.
    g.drawText ("s", plot.getRight() + 4, axis.getY() + 5, 20, 14, juce::Justification::centredLeft);
    g.drawText ("Hz", 0, axis.getY() + 5, plot.getX() - 6, 14, juce::Justification::centredRight);
}
} // namespace

// At 1200 by 600 the plots are 1060 wide and share 542 pixels of height: 180 for the waveform and
// the remaining 362 for the spectrogram. With the 6-pixel gap, the time axis starts at 574 and
// ends exactly at 600. The lower limits keep both plots from having no width or a negative height
// in a tiny picture, where they may reach past its edge.
WavePictureLayout::WavePictureLayout (int width, int height)
{
    constexpr int left = 64, right = 76, top = 26, bottom = 26;
    const auto plotWidth = juce::jmax (1, width - left - right);
    const auto plotHeight = juce::jmax (2, height - top - bottom - 6);

    title = { 0, 0, width, top };
    waveform = { left, top, plotWidth, plotHeight / 3 };
    spectrogram = { left, waveform.getBottom() + 6, plotWidth, plotHeight - waveform.getHeight() };
    levelAxis = { 0, waveform.getY(), left, waveform.getHeight() };
    frequencyAxis = { 0, spectrogram.getY(), left, spectrogram.getHeight() };
    timeAxis = { left, spectrogram.getBottom(), plotWidth, bottom };
    colourBar = { spectrogram.getRight() + 10, spectrogram.getY(), right - 10, spectrogram.getHeight() };
}

juce::Image drawWaveAndSpectrogram (const juce::AudioBuffer<float>& audio, double sampleRate, int width, int height,
                                    const juce::String& title)
{
    const WavePictureLayout layout (width, height);
    juce::Image picture (juce::Image::RGB, width, height, true);
    juce::Graphics g (picture);
    g.fillAll (background);

    g.setColour (labelColour);
    g.setFont (juce::Font (15.0f, juce::Font::bold));
    g.drawText (title, layout.title.reduced (8, 0), juce::Justification::centredLeft, true);

    drawWaveform (g, audio, layout.waveform, layout.levelAxis);
    drawSpectrogram (g, audio, sampleRate, layout.spectrogram, layout.frequencyAxis);
    drawColourBar (g, layout.colourBar);
    // The spectrogram's rectangle serves for both plots, as they share their left edge and width.
    drawTimeAxis (g, audio.getNumSamples() / sampleRate, layout.spectrogram, layout.timeAxis);
    return picture;
}
