#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Renders one of the editor's SVG drawings to an image `width` x `height` pixels: the drawing's
    canvas (its width and height attributes) stretched onto the image, on a transparent ground.

    The framework's SVG reader draws what it knows and skips masks. The drawings use masks in one
    way only, white where the masked element shows and black where it is cut away (a sign cut out
    of a disc, a gap around a figure in front), so they are applied here: each masked element is
    rendered alone and multiplied by its mask's luminance, and the rest of the drawing is drawn
    over it; in every drawing the masked element comes first.
*/
juce::Image renderDrawing (const juce::XmlElement& svg, int width, int height);

/** The drawing's canvas size (its width and height attributes), or empty if it has none. */
juce::Rectangle<float> canvasOf (const juce::XmlElement& svg);
