#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

//==============================================================================
/** One of the embedded drawings (EditorAssets' item number) drawn sharp at any size: rendered
    from its vector source for the pixels it covers on the display (the editor's size, times the
    host's and the desktop's scale), and rendered again only when that changes.
*/
class IconArtwork
{
public:
    explicit IconArtwork (int item = -1);
    ~IconArtwork();

    void setItem (int item);
    int getItem() const noexcept { return item; }

    /** Where the drawing lies in `area`: as large as fits, centred, its proportions kept. */
    juce::Rectangle<float> placeIn (juce::Rectangle<float> area) const;

    /** Draws it within `area`, pixel for pixel at g's scale; with a silhouette colour, only its
        shape in that colour.
    */
    void drawWithin (juce::Graphics& g, juce::Rectangle<float> area, float opacity = 1.0f,
                     std::optional<juce::Colour> silhouette = std::nullopt);

    /** The image last rendered, in physical pixels; invalid before the first draw. */
    const juce::Image& getRendered() const noexcept { return rendered; }

private:
    int item = -1;
    std::unique_ptr<juce::XmlElement> drawing;
    juce::Rectangle<float> canvas;
    juce::Image rendered;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IconArtwork)
};

/** A component showing a drawing as large as fits, centred. */
class IconView : public juce::Component
{
public:
    explicit IconView (int item = -1);
    ~IconView() override;

    void paint (juce::Graphics& g) override;

    IconArtwork artwork;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IconView)
};

/** A button showing a drawing: its shape in the widget colour at rest, the drawing itself under
    the mouse, and at 60 % while pressed.
*/
class IconButton : public juce::Button
{
public:
    explicit IconButton (int item);
    ~IconButton() override;

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    IconArtwork artwork;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IconButton)
};
