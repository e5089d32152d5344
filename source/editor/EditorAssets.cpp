#include "editor/EditorAssets.h"

#include <BinaryData.h>

#include <cstring>
#include <iterator>

namespace
{
/** The embedded files by item number. */
const char* const assetFiles[] = {
    "Inter-Light.otf",      //  0
    "Inter-Medium.otf",     //  1
    "glide.png",            //  2
    "attack.png",           //  3
    "donate.png",           //  4
    "website.png",          //  5
    "update.png",           //  6
    "decay.png",            //  7
    "sample-type.png",      //  8
    "filter-envelope.png",  //  9
    "filter-frequency.png", // 10
    "filter-resonance.png", // 11
    "gain.png",             // 12
    "logo.png",             // 13
    "potential-amount.png", // 14
    "potential-scale.png",  // 15
    "potential-type.png",   // 16
    "potential-shift.png",  // 17
    "release.png",          // 18
    "reverb.png",           // 19
    "timesteps.png",        // 20
    "pre-start.png",        // 21
    "simulation-speed.png", // 22
    "stereoize.png",        // 23
    "sustain.png",          // 24
    "voices.png",           // 25
    "wave-scale.png",       // 26
    "wave-type.png",        // 27
    "wave-shift.png",       // 28
};

} // namespace

juce::Image loadImage (int item)
{
    const auto asset = getAsset (item);
    return juce::ImageCache::getFromMemory (asset.data, asset.size);
}

juce::Font loadFont (int item, float height)
{
    const auto asset = getAsset (item);
    return juce::Font (juce::Typeface::createSystemTypefaceFor (asset.data, (size_t) asset.size)).withHeight (height);
}

Asset getAsset (int item)
{
    if (item < 0 || item >= (int) std::size (assetFiles))
        return { nullptr, 0 };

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

    return std::make_unique<juce::LookAndFeel_V4> (scheme);
}
