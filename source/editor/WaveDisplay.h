#pragma once

#include "common/Lists.h"
#include "editor/Icons.h"
#include "engine/Snapshot.h"
#include "plugin/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <complex>
#include <vector>

/** The live picture: the potential and the wave of the voice the engine shows, or a preview of
    the initial wave while no voice sounds. Repaints every 33 ms on the message thread.

    It never reads the engine's snapshot, which the audio thread rewrites at every block: it keeps
    its own, refreshed from the parameter tree at each repaint. The engine names the voice to show
    through one atomic, and the voice's wave comes through its published copy; the audio thread
    never waits for either.
*/
class WaveDisplay : public juce::Component,
                           public juce::Timer
{
public:
    explicit WaveDisplay (VorneloAudioProcessor& processor);
    ~WaveDisplay() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    /** Strokes the values across bounds (local, origin 0, 0) with the gradient, `thickness`
        pixels wide; value v at height 0.587 H - 0.35 H v. Draws nothing for an empty list.
    */
    static void drawLine (juce::Graphics& g, juce::Rectangle<int> bounds, list<float> values, juce::ColourGradient gradient,
                          float thickness = 5.0f);

    /** The lines' thickness: 5 pixels at the display's height in a window at 100 %, and in
        proportion at any other zoom.
    */
    float lineThickness() const noexcept;

    /** The wave to draw now, in its stored representation: the shown voice's, the next queued
        sounding voice's, empty when the shown voices have all gone quiet, or the preview of the
        wave settings when no voice is shown. It is kept in this component, so that a repaint
        reuses its storage rather than allocating. Message thread.
    */
    const std::vector<std::complex<float>>& chooseWave();

private:
    VorneloAudioProcessor& processor;
    IconView logo;
    Snapshot snapshot;
    std::vector<std::complex<float>> wave;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveDisplay)
};
