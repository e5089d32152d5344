/*
 * Draws the potential and, over it, the wave as two gradient curves. Each timer tick only asks for
 * a repaint; paint then refreshes the snapshot, from which the potential, the sample conversion
 * and the preview wave are all taken. That refresh has to come before chooseWave, or a preview
 * would show the previous settings.
 */
#include "editor/WaveDisplay.h"

#include "editor/EditorAssets.h"
#include "physics/InitialShapes.h"

#include <cmath>

WaveDisplay::WaveDisplay (VorneloAudioProcessor& p)
    : processor (p)
{
    snapshot.update (processor.hostValues, processor.currentSampleRate());
    wave.reserve (Grid::size);

    startTimer (33);
    logo.artwork.setItem (13);
    // The logo is as wide as the display, so clicks have to pass through it.
    logo.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (logo);
}

WaveDisplay::~WaveDisplay()
{
    stopTimer();
}

void WaveDisplay::resized()
{
    logo.setBounds (getWidth() / 70, getHeight() / 25, getWidth(), getHeight() / 7);
}

void WaveDisplay::timerCallback()
{
    repaint();
}

const std::vector<std::complex<float>>& WaveDisplay::chooseWave()
{
    // The engine chooses the voice on the audio thread; a voice that has just fallen silent
    // shows nothing until it has chosen the next one.
    if (processor.voicePool.readDisplayedWave (wave))
        return wave;

    // The preview goes into the same member that a voice's wave is read into, so the returned
    // reference is to one vector either way, and the next call overwrites its contents.
    wave = InitialShapes::generate ((unsigned long) snapshot.waveType, snapshot.waveShift, snapshot.waveScale).vector();
    return wave;
}

void WaveDisplay::paint (juce::Graphics& g)
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();

    g.fillAll (EditorColours::menuBackground);
    snapshot.update (processor.hostValues, processor.currentSampleRate());

    juce::ColourGradient potentialGradient (juce::Colour (0xff43f7b9), 0.55f * width, 0.25f * height,
                                            juce::Colour (0xff4618d8), 0.45f * width, height, false);
    potentialGradient.addColour (0.4, juce::Colour (0xff00d1bb));
    drawLine (g, getLocalBounds(), list<float> (snapshot.potential.size(), [this] (size_t i) { return snapshot.potential[i]; }), potentialGradient, lineThickness());

    juce::ColourGradient waveGradient (juce::Colour (0xfff7bd2a), 0.55f * width, 0.25f * height,
                                       juce::Colour (0xffff3747), 0.45f * width, height, false);
    waveGradient.addColour (0.5, juce::Colour (0xffff7738));

    const auto convert = sampleConverter (snapshot.sampleType);
    const auto& shown = chooseWave();
    drawLine (g, getLocalBounds(), list<float> (shown.size(), [&] (size_t i) { return convert (shown[i]); }), waveGradient, lineThickness());
}

// At half the reference height, 133 pixels, this gives 2.5.
float WaveDisplay::lineThickness() const noexcept
{
    // The display is 266 pixels high in the window at 100 %.
    return 5.0f * (float) getHeight() / 266.0f;
}

void WaveDisplay::drawLine (juce::Graphics& g, juce::Rectangle<int> bounds, list<float> values, juce::ColourGradient gradient, float thickness)
{
    if (values.size() == 0)
        return;

    const auto width = (double) bounds.getWidth();
    const auto height = (double) bounds.getHeight();
    // The factor is negative because y grows downwards. At a height of 266, value 0 lies at about
    // y = 156 and value 1 at about y = 63.
    const auto base = height * 1.174 * 0.5;
    const auto factor = height * 0.7 * -0.5;

    // Values far off the picture (a barrier's 99, an infinity) are kept at a finite distance
    // so that the path stays something the renderer can clip.
    const auto y = [base, factor] (float value)
    {
        // NaN is replaced first because it would pass through jlimit unchanged. An infinity
        // becomes 1000 or -1000, while 99 is kept and simply lands far above the picture.
        const auto v = std::isnan (value) ? 0.0 : juce::jlimit (-1000.0, 1000.0, (double) value);
        return (float) (v * factor + base);
    };

    juce::Path path;
    path.startNewSubPath (0.0f, y (values[0]));
    // The first and last values sit on the two edges, so n values span n - 1 steps: 5 values over
    // 400 pixels are 100 apart. With a single value the step is not finite, but the loop that uses
    // it does not run.
    const auto step = width / (double) (values.size() - 1);

    for (size_t i = 1; i < values.size(); ++i)
        path.lineTo ((float) ((double) i * step), y (values[i]));

    g.setGradientFill (gradient);
    g.strokePath (path, juce::PathStrokeType (thickness, juce::PathStrokeType::beveled, juce::PathStrokeType::rounded), juce::AffineTransform());
}
