/*
 * Draws embedded vector drawings through an image cached at the size last needed. setItem loads
 * the drawing and its canvas, placeIn fits that canvas into an area, and drawWithin turns the
 * placement into physical pixels, renders if the size has changed and draws the image. IconView
 * and IconButton only pass their bounds and a style. Each artwork holds one image, so drawing it
 * at two sizes in turn renders it every time.
 */
#include "editor/Icons.h"

#include "editor/EditorAssets.h"
#include "editor/VectorArtwork.h"

IconArtwork::IconArtwork (int itemNumber)
{
    setItem (itemNumber);
}

IconArtwork::~IconArtwork() = default;

void IconArtwork::setItem (int itemNumber)
{
    item = itemNumber;
    drawing = loadDrawing (item);
    canvas = drawing != nullptr ? canvasOf (*drawing) : juce::Rectangle<float>();
    // drawWithin compares sizes only, so without this a new item of the same size would still show
    // the old picture.
    rendered = {};
}

juce::Rectangle<float> IconArtwork::placeIn (juce::Rectangle<float> area) const
{
    // With no drawing the canvas is empty, and so is the placement.
    if (canvas.isEmpty())
        return {};

    return juce::RectanglePlacement (juce::RectanglePlacement::centred).appliedTo (canvas, area);
}

void IconArtwork::drawWithin (juce::Graphics& g, juce::Rectangle<float> area, float opacity, std::optional<juce::Colour> silhouette)
{
    // The placement in physical pixels, on whole pixels, so that the image meets them one to one.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // A canvas of 20 x 10 in an area of 24 x 24 is placed at (0, 6), 24 x 12; at scale 1.5 that is
    // (0, 9), 36 x 18 pixels.
    const auto placed = placeIn (area) * scale;
    const juce::Rectangle<int> pixels (juce::roundToInt (placed.getX()), juce::roundToInt (placed.getY()),
                                       juce::roundToInt (placed.getWidth()), juce::roundToInt (placed.getHeight()));

    if (drawing == nullptr || pixels.isEmpty())
        return;

    // An image not yet rendered measures 0 x 0, so the first draw comes through here too. A change
    // of position alone does not.
    if (rendered.getWidth() != pixels.getWidth() || rendered.getHeight() != pixels.getHeight())
        rendered = renderDrawing (*drawing, pixels.getWidth(), pixels.getHeight());

    // Back to g's logical units, still on whole physical pixels once g scales them.
    const auto target = pixels.toFloat() / scale;

    if (silhouette.has_value())
    {
        g.setColour (silhouette->withMultipliedAlpha (opacity));
        // The last argument makes the image's alpha a mask filled with the current colour, so the
        // drawing's own colours do not show.
        g.drawImage (rendered, target, juce::RectanglePlacement::stretchToFit, true);
        return;
    }

    g.setOpacity (opacity);
    g.drawImage (rendered, target, juce::RectanglePlacement::stretchToFit, false);
}

//==============================================================================
IconView::IconView (int item)
    : artwork (item)
{
}

IconView::~IconView() = default;

void IconView::paint (juce::Graphics& g)
{
    artwork.drawWithin (g, getLocalBounds().toFloat());
}

//==============================================================================
IconButton::IconButton (int item)
    : juce::Button ({}),
      artwork (item)
{
}

IconButton::~IconButton() = default;

void IconButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto area = getLocalBounds().toFloat();

    // Tested first because a pressed button is usually under the mouse as well.
    if (down)
        artwork.drawWithin (g, area, 0.6f);
    else if (highlighted)
        artwork.drawWithin (g, area);
    else
        artwork.drawWithin (g, area, 1.0f, EditorColours::widgetBackground);
}
