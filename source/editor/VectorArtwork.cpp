#include "editor/VectorArtwork.h"

#include <vector>

namespace
{
/** Elements that draw nothing themselves but are referred to by others. */
bool isDefinition (const juce::XmlElement& element)
{
    for (const auto* tag : { "defs", "mask", "clipPath", "linearGradient", "radialGradient" })
        if (element.hasTagNameIgnoringNamespace (tag))
            return true;

    return false;
}

/** The child indices leading from `element` to the first element drawn with a mask. */
bool findMasked (const juce::XmlElement& element, std::vector<int>& path)
{
    for (int i = 0; i < element.getNumChildElements(); ++i)
    {
        const auto* child = element.getChildElement (i);

        if (isDefinition (*child))
            continue;

        path.push_back (i);

        if (child->hasAttribute ("mask") || findMasked (*child, path))
            return true;

        path.pop_back();
    }

    return false;
}

juce::XmlElement* follow (juce::XmlElement& root, const std::vector<int>& path)
{
    auto* element = &root;
    for (auto index : path)
        element = element->getChildElement (index);
    return element;
}

/** The element `id` anywhere under `element`, or nullptr. */
const juce::XmlElement* findById (const juce::XmlElement& element, const juce::String& id)
{
    if (element.getStringAttribute ("id") == id)
        return &element;

    for (auto* child : element.getChildIterator())
        if (const auto* found = findById (*child, id))
            return found;

    return nullptr;
}

/** The drawing as the framework's reader sees it, masks left out. */
juce::Image renderPlain (const juce::XmlElement& svg, int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    const auto drawable = juce::Drawable::createFromSVG (svg);
    const auto* composite = dynamic_cast<const juce::DrawableComposite*> (drawable.get());

    if (composite == nullptr)
        return image;

    // The reader leaves the drawing in the coordinates of its view box (its content area); the
    // view box is stretched onto the image, as onto the canvas.
    const auto viewBox = composite->getContentArea().toFloat();

    if (viewBox.isEmpty())
        return image;

    juce::Graphics g (image);
    drawable->draw (g, 1.0f, juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit)
                                 .getTransformToFit (viewBox, image.getBounds().toFloat()));
    return image;
}

/** Scales every pixel of `image` by the luminance of the same pixel of `mask`. */
void applyMask (juce::Image& image, const juce::Image& mask)
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    const juce::Image::BitmapData maskPixels (mask, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < pixels.height; ++y)
    {
        for (int x = 0; x < pixels.width; ++x)
        {
            // Premultiplied: a transparent pixel of the mask counts as black.
            const auto& m = *reinterpret_cast<const juce::PixelARGB*> (maskPixels.getPixelPointer (x, y));
            const auto luminance = (0.2125f * m.getRed() + 0.7154f * m.getGreen() + 0.0721f * m.getBlue()) / 255.0f;
            reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (x, y))->multiplyAlpha (luminance);
        }
    }
}
} // namespace

juce::Rectangle<float> canvasOf (const juce::XmlElement& svg)
{
    return { (float) svg.getDoubleAttribute ("width"), (float) svg.getDoubleAttribute ("height") };
}

juce::Image renderDrawing (const juce::XmlElement& svg, int width, int height)
{
    juce::Image result (juce::Image::ARGB, juce::jmax (width, 1), juce::jmax (height, 1), true);
    juce::XmlElement rest (svg);
    std::vector<int> path;

    while (findMasked (rest, path))
    {
        auto* masked = follow (rest, path);
        const auto maskId = masked->getStringAttribute ("mask").fromFirstOccurrenceOf ("#", false, false).upToFirstOccurrenceOf (")", false, false);

        // The masked element alone, with its ancestors (whose attributes it inherits) and every
        // definition.
        juce::XmlElement alone (rest);
        auto* parent = &alone;

        for (auto index : path)
        {
            auto* kept = parent->getChildElement (index);

            for (int i = parent->getNumChildElements(); --i >= 0;)
                if (parent->getChildElement (i) != kept && ! isDefinition (*parent->getChildElement (i)))
                    parent->removeChildElement (parent->getChildElement (i), true);

            parent = kept;
        }

        parent->removeAttribute ("mask");
        auto layer = renderPlain (alone, result.getWidth(), result.getHeight());

        // The mask's content on the drawing's canvas.
        if (const auto* mask = findById (rest, maskId))
        {
            juce::XmlElement maskDrawing ("svg");
            for (const auto* attribute : { "xmlns", "width", "height", "viewBox" })
                if (svg.hasAttribute (attribute))
                    maskDrawing.setAttribute (attribute, svg.getStringAttribute (attribute));

            for (auto* child : mask->getChildIterator())
                maskDrawing.addChildElement (new juce::XmlElement (*child));

            applyMask (layer, renderPlain (maskDrawing, result.getWidth(), result.getHeight()));
        }

        juce::Graphics (result).drawImageAt (layer, 0, 0);

        auto* owner = path.size() > 1 ? follow (rest, { path.begin(), path.end() - 1 }) : &rest;
        owner->removeChildElement (masked, true);
        path.clear();
    }

    juce::Graphics (result).drawImageAt (renderPlain (rest, result.getWidth(), result.getHeight()), 0, 0);
    return result;
}
