#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

//==============================================================================
/** One embedded item: the two fonts (0 Inter Light, 1 Inter Medium) and the 27 drawings (2 to
    28, SVG), numbered as the editor's layout refers to them.
*/
struct Asset
{
    const char* data;
    int size;
};

Asset getAsset (int item);

/** The first drawing's item number. */
inline constexpr int firstDrawing = 2;

/** An embedded drawing by item number (2 to 28), parsed; nullptr for anything else. Drawn at any
    size by renderDrawing (VectorArtwork.h).
*/
std::unique_ptr<juce::XmlElement> loadDrawing (int item);

/** One of the embedded fonts (0 Inter Light, 1 Inter Medium) at `height`. */
juce::Font loadFont (int item, float height);

/** The editor's palette, shared by its look-and-feels and the controls that draw themselves. */
namespace EditorColours
{
    inline const juce::Colour windowBackground { 0xff221c24 };
    inline const juce::Colour widgetBackground { 0xff4c3f50 };
    inline const juce::Colour menuBackground { 0xff141010 };
    inline const juce::Colour text { 0xffffffff };
}

/** The editor's colour scheme with the given accent as highlighted fill. */
std::unique_ptr<juce::LookAndFeel_V4> makeLookAndFeel (juce::Colour accent);
