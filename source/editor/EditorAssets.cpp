/*
 * Turns item numbers into file names through a fixed table, then finds the named file among the
 * data built into the program. getAsset does that search for both loadDrawing and loadFont, so an
 * unknown item reaches them as a null pointer with size zero. The bytes stay in the embedded data
 * and must not be freed. makeLookAndFeel stands apart from this and only joins the palette with an
 * accent colour.
 */
#include "editor/EditorAssets.h"

#include "editor/EditorLookAndFeel.h"

#include <BinaryData.h>

#include <cstring>
#include <iterator>

namespace
{
/** The embedded files by item number. */
const char* const assetFiles[] = {
    "Inter-Light.otf",      //  0
    "Inter-Medium.otf",     //  1
    "glide.svg",            //  2
    "attack.svg",           //  3
    "donate.svg",           //  4
    "website.svg",          //  5
    "update.svg",           //  6
    "decay.svg",            //  7
    "sample-type.svg",      //  8
    "filter-envelope.svg",  //  9
    "filter-frequency.svg", // 10
    "filter-resonance.svg", // 11
    "gain.svg",             // 12
    "logo.svg",             // 13
    "potential-amount.svg", // 14
    "potential-scale.svg",  // 15
    "potential-type.svg",   // 16
    "potential-shift.svg",  // 17
    "release.svg",          // 18
    "reverb.svg",           // 19
    "timesteps.svg",        // 20
    "pre-start.svg",        // 21
    "simulation-speed.svg", // 22
    "stereoize.svg",        // 23
    "sustain.svg",          // 24
    "voices.svg",           // 25
    "wave-scale.svg",       // 26
    "wave-type.svg",        // 27
    "wave-shift.svg",       // 28
};

} // namespace

std::unique_ptr<juce::XmlElement> loadDrawing (int item)
{
    const auto asset = getAsset (item);

    // Item 1 has data but is a font, below firstDrawing, so it is turned away before the XML
    // parser sees it.
    if (asset.data == nullptr || item < firstDrawing)
        return nullptr;

    auto svg = juce::parseXML (juce::String::fromUTF8 (asset.data, asset.size));
    // Text that does not parse leaves svg null. The move is needed because a conditional
    // expression does not move a local by itself, and a unique_ptr cannot be copied.
    return svg != nullptr && svg->hasTagNameIgnoringNamespace ("svg") ? std::move (svg) : nullptr;
}

juce::Font loadFont (int item, float height)
{
    const auto asset = getAsset (item);
    return juce::Font (juce::Typeface::createSystemTypefaceFor (asset.data, (size_t) asset.size)).withHeight (height);
}

Asset getAsset (int item)
{
    // The bound follows the table's length: 29 entries, so 0 to 28 pass.
    if (item < 0 || item >= (int) std::size (assetFiles))
        return { nullptr, 0 };

    // Resource names are file names reworked into C++ identifiers, so the search compares original
    // file names; the two arrays run in parallel, and the index found in one gives the name in the
    // other.
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        if (std::strcmp (BinaryData::originalFilenames[i], assetFiles[item]) == 0)
        {
            auto size = 0;
            const auto* data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);
            return { data, size };
        }
    }

    return { nullptr, 0 };
}

std::unique_ptr<juce::LookAndFeel_V4> makeLookAndFeel (juce::Colour accent)
{
    // The position of each colour decides its role, so swapping two of these lines still compiles
    // but recolours the widgets.
    const juce::LookAndFeel_V4::ColourScheme scheme {
        EditorColours::windowBackground,
        EditorColours::widgetBackground,
        EditorColours::menuBackground,
        juce::Colours::transparentBlack, // outline
        EditorColours::text,             // default text
        EditorColours::text,             // default fill
        EditorColours::text,             // highlighted text
        accent,                          // highlighted fill
        EditorColours::text,             // menu text
    };

    return std::make_unique<EditorLookAndFeel> (scheme);
}
