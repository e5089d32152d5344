/*
 * Sizes and draws the editor's widgets by multiplying sizes meant for 100 % by the zoom, mostly
 * capped by a share of the widget's own size so that a small widget is not overfilled. zoomOf
 * works the zoom out from the editor's current size at each call and nothing stores it, so later
 * drawing and layout follow a resized window. The slider drawing takes its thumb size from
 * getSliderThumbRadius and the drop-down's label its font from getComboBoxFont, so each of those
 * sizes is decided in one place.
 */
#include "editor/EditorLookAndFeel.h"

#include "editor/EditorZoom.h"

#include <juce_audio_processors/juce_audio_processors.h>

float EditorLookAndFeel::zoomOf (const juce::Component& component)
{
    const auto* editor = component.findParentComponentOfClass<juce::AudioProcessorEditor>();
    // An editor that has no size yet would give a zoom of 0 and text of no height, so it counts as
    // 100 %.
    if (editor == nullptr || editor->getWidth() <= 0 || editor->getHeight() <= 0)
        return 1.0f;

    // The smaller ratio decides, so that the content fits both ways: an editor of 1275 x 650 gives
    // the smaller of 1.5 and 1, which is 1.
    return juce::jmin ((float) editor->getWidth() / (float) EditorZoom::baseWidth, (float) editor->getHeight() / (float) EditorZoom::baseHeight);
}

juce::Font EditorLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    // In a box 30 high at zoom 2 the limits are 32 and 25.5, so the box's height decides.
    return { juce::jmin (16.0f * zoomOf (box), (float) box.getHeight() * 0.85f) };
}

juce::Font EditorLookAndFeel::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    return { juce::jmin (16.0f * zoomOf (button), (float) buttonHeight * 0.6f) };
}

juce::Font EditorLookAndFeel::getLabelFont (juce::Label& label)
{
    // A slider's value box keeps the framework's default font, sized for 100 %; labels of our own
    // (headings, the help line) size their fonts to themselves.
    const auto font = label.getFont();

    // A slider's value box is recognised as a label whose direct parent is the slider.
    if (dynamic_cast<juce::Slider*> (label.getParentComponent()) == nullptr)
        return font;

    // The scaled font is returned and not set on the label, so the zoom does not build up from one
    // call to the next.
    return font.withHeight (font.getHeight() * zoomOf (label));
}

void EditorLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down)
{
    // The framework's tick box and text, with its 15-pixel cap grown with the zoom.
    const auto fontSize = juce::jmin (15.0f * zoomOf (button), (float) button.getHeight() * 0.75f);
    const auto tickWidth = fontSize * 1.1f;

    drawTickBox (g, button, 4.0f, ((float) button.getHeight() - tickWidth) * 0.5f, tickWidth, tickWidth,
                 button.getToggleState(), button.isEnabled(), highlighted, down);

    g.setColour (button.findColour (juce::ToggleButton::textColourId));
    g.setFont (fontSize);

    // This has to follow setColour, which would replace the opacity along with the colour.
    if (! button.isEnabled())
        g.setOpacity (0.5f);

    // The text starts clear of the tick box: with a button 40 high at zoom 2 the font is 30 and
    // the tick 33 wide, from 4 to 37, and the text begins at 43.
    g.drawFittedText (button.getButtonText(), button.getLocalBounds().withTrimmedLeft (juce::roundToInt (tickWidth) + 10).withTrimmedRight (2),
                      juce::Justification::centredLeft, 10);
}

int EditorLookAndFeel::getSliderThumbRadius (juce::Slider& slider)
{
    const auto across = slider.isHorizontal() ? slider.getHeight() : slider.getWidth();
    // Half the slider's thickness is the upper limit: one 20 high at 100 % gets 10 instead of 12.
    return juce::jmin (juce::roundToInt (12.0f * zoomOf (slider)), (int) ((float) across * 0.5f));
}

void EditorLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                                          float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // Ours are horizontal sliders of one value; any other kind is drawn as the framework draws it.
    if (style != juce::Slider::LinearHorizontal)
    {
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    // A slider 20 high at 100 % gets a track of 5, since a quarter of its height is less than 6.
    const auto trackWidth = juce::jmin (6.0f * zoomOf (slider), (float) height * 0.25f);
    const auto centreY = (float) y + (float) height * 0.5f;
    const juce::Point<float> start ((float) x, centreY), end ((float) (x + width), centreY), thumb (sliderPos, centreY);
    const juce::PathStrokeType stroke (trackWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path background;
    background.startNewSubPath (start);
    background.lineTo (end);
    g.setColour (slider.findColour (juce::Slider::backgroundColourId));
    g.strokePath (background, stroke);

    // Drawn after the background track, so that the part from the left end to the thumb covers it.
    juce::Path value;
    value.startNewSubPath (start);
    value.lineTo (thumb);
    g.setColour (slider.findColour (juce::Slider::trackColourId));
    g.strokePath (value, stroke);

    // The radius serves as the thumb's full width, as in the framework's own drawing, so the thumb
    // is at most 12 across at 100 %.
    const auto thumbWidth = (float) getSliderThumbRadius (slider);
    g.setColour (slider.findColour (juce::Slider::thumbColourId));
    g.fillEllipse (juce::Rectangle<float> (thumbWidth, thumbWidth).withCentre (thumb));
}

void EditorLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    const auto zoom = zoomOf (box);
    const auto bounds = juce::Rectangle<int> (width, height).toFloat();

    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (bounds, 3.0f * zoom);
    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    // The line straddles its path, so the inset of half a pixel keeps its whole width within the
    // bounds. It stays one pixel wide at any zoom.
    g.drawRoundedRectangle (bounds.reduced (0.5f), 3.0f * zoom, 1.0f);

    // The arrow in a zone 20 wide, 10 from the right, at 100 %.
    const auto zone = juce::Rectangle<float> ((float) width - 30.0f * zoom, 0.0f, 20.0f * zoom, (float) height);
    // For a box 200 x 30 at 100 % the zone runs from 170 to 190, and the arrow goes from (173, 13)
    // down to (180, 18) and up to (187, 13).
    juce::Path arrow;
    arrow.startNewSubPath (zone.getX() + 3.0f * zoom, zone.getCentreY() - 2.0f * zoom);
    arrow.lineTo (zone.getCentreX(), zone.getCentreY() + 3.0f * zoom);
    arrow.lineTo (zone.getRight() - 3.0f * zoom, zone.getCentreY() - 2.0f * zoom);

    g.setColour (box.findColour (juce::ComboBox::arrowColourId).withAlpha (box.isEnabled() ? 0.9f : 0.2f));
    g.strokePath (arrow, juce::PathStrokeType (2.0f * zoom));
}

void EditorLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The 30 taken off the width is the room drawComboBox keeps for the arrow and its margin, so
    // the two must change together.
    label.setBounds (1, 1, box.getWidth() - juce::roundToInt (30.0f * zoomOf (box)), box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
}
