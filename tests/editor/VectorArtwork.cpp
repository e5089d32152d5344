// The drawings rendered from their SVG sources, against the reference renderings in
// assets/images (made by another SVG renderer, see assets/README.md).

#include "editor/VectorArtwork.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
const juce::File assets (VORNELO_ASSETS_DIR);

/** The mean difference of alpha (0 to 1) between two images of one size. */
double meanAlphaDifference (const juce::Image& a, const juce::Image& b)
{
    auto sum = 0.0;

    for (int y = 0; y < a.getHeight(); ++y)
    {
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto difference = std::abs ((double) a.getPixelAt (x, y).getFloatAlpha() - (double) b.getPixelAt (x, y).getFloatAlpha());
            sum += difference;
        }
    }

    return sum / (a.getWidth() * a.getHeight());
}

/** The share of pixels whose alpha differs by more than a half. */
double shareOfDifferentPixels (const juce::Image& a, const juce::Image& b)
{
    auto count = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (std::abs (a.getPixelAt (x, y).getFloatAlpha() - b.getPixelAt (x, y).getFloatAlpha()) > 0.5f)
                ++count;

    return (double) count / (a.getWidth() * a.getHeight());
}
} // namespace

// Every drawing, masks included, covers what the reference rendering covers, at the reference's
// size: the two renderers antialias edges a little differently, and the framework's stroker ends
// a few arcs (the S, the loudspeaker's and the stereo rings) with a small flat cut, about 1 % of
// the pixels at most. A mask left out (a disc drawn whole, a figure without its gap) or a drawing
// out of place differs on a fifth of them or more.
TEST (VectorArtwork, DrawingsMatchTheirReferenceRenderings)
{
    const auto drawings = assets.getChildFile ("svg").findChildFiles (juce::File::findFiles, false, "*.svg");
    ASSERT_EQ (drawings.size(), 27);

    for (const auto& file : drawings)
    {
        SCOPED_TRACE (file.getFileName().toStdString());
        const auto svg = juce::parseXML (file);
        ASSERT_NE (svg, nullptr);

        const auto reference = juce::ImageFileFormat::loadFrom (assets.getChildFile ("images").getChildFile (file.getFileNameWithoutExtension() + ".png"));
        ASSERT_TRUE (reference.isValid());

        const auto rendered = renderDrawing (*svg, reference.getWidth(), reference.getHeight());
        ASSERT_EQ (rendered.getBounds(), reference.getBounds());

        EXPECT_LT (meanAlphaDifference (rendered, reference), 0.015);
        EXPECT_LT (shareOfDifferentPixels (rendered, reference), 0.015);
    }
}

// A sign cut out of a disc by a mask: the disc shows around the sign, the ground through it.
TEST (VectorArtwork, MasksCutTheirShapesOut)
{
    const auto svg = juce::parseXML (assets.getChildFile ("svg/donate.svg"));
    ASSERT_NE (svg, nullptr);

    for (const auto size : { 24, 100, 256 })
    {
        const auto image = renderDrawing (*svg, size, size);
        ASSERT_EQ (image.getWidth(), size);
        const auto at = [&] (float x, float y) { return image.getPixelAt ((int) (x * (float) size), (int) (y * (float) size)); };

        EXPECT_EQ (at (0.5f, 0.5f).getAlpha(), 0) << size;           // inside the heart
        EXPECT_EQ (at (0.5f, 0.12f).getAlpha(), 255) << size;        // the disc above it
        EXPECT_EQ (at (0.5f, 0.12f), juce::Colour (0xffff7738)) << size;
        EXPECT_EQ (at (0.02f, 0.02f).getAlpha(), 0) << size;         // outside the disc
    }
}

// The image has the pixels asked for and the drawing fills it: twice the size, twice the pixels
// of the drawing in each direction.
TEST (VectorArtwork, RendersAtTheSizeAskedFor)
{
    const auto svg = juce::parseXML (assets.getChildFile ("svg/attack.svg"));
    ASSERT_NE (svg, nullptr);

    const auto coverage = [] (const juce::Image& image)
    {
        auto sum = 0.0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                sum += image.getPixelAt (x, y).getFloatAlpha();
        return sum;
    };

    const auto small = renderDrawing (*svg, 28, 28), large = renderDrawing (*svg, 56, 56);
    EXPECT_EQ (large.getBounds(), juce::Rectangle<int> (0, 0, 56, 56));
    EXPECT_NEAR (coverage (large) / coverage (small), 4.0, 0.2);
}
