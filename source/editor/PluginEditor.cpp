/*
 * Builds the plugin's window from the parameter table and lays it out in proportion to its size.
 * The constructor makes a control and a caption image for each captioned row, groups them by
 * column, gives them their looks, wires the menu, the tabs and the links, and last restores the
 * saved zoom. Controls, images and row order share one index, which layout, lookup and help depend
 * on. Mouse listeners on the components feed the help line, and the page tabs swap the main page's
 * widgets for the modulation page while the display and the bars stay.
 */
#include "editor/PluginEditor.h"

#include "editor/EditorZoom.h"
#include "plugin/HostParameters.h"

#include <cmath>
#include <cstring>

#ifndef VORNELO_WEBSITE
 // Must be a string literal without a slash at its end: the page addresses are made by joining it
 // to literals that begin with one.
 #define VORNELO_WEBSITE "https://vornelo.example"
#endif

//==============================================================================
namespace
{
using ParameterTable::Section;

/** How the editor shows each captioned section of ParameterTable, in the order of Section. */
struct SectionLook
{
    const char* heading;
    const char* help;       // UTF-8
    int column;             // 0 left (orange), 1 middle (teal), 2 right (green)
    bool spacedFromAbove;   // half a row between it and the section above in its column
};

// Read by position as well as by Section, so the order must match the enumeration's. The split in
// the second help text ends the hexadecimal escape: without it the d that follows would be read as
// one more digit.
constexpr SectionLook sectionLooks[ParameterTable::numCaptionedSections] = {
    { "Wave settings", "Initial wave of the simulation", 0, false },
    { "Simulation settings", "Simulation governed by Schr\xc3\xb6" "dinger's Equation", 0, false },
    { "Potential settings", "Potential influences how the simulation behaves", 1, false },
    { "Envelope settings", "ADSR Envelope for Volume and Filter", 2, false },
    { "Filter settings", "Resonant Low-Pass Filter (two-pole, 12 dB/Oct)", 2, true },
    { "General settings", "Audio Output settings", 2, true },
};

// Holds positions in ParameterTable::rows. Entry i belongs to rowControls[i] and captionImages[i].
constexpr auto editorOrder = ParameterTable::captionedInEditorOrder();

/** Columns fill from the left: no section follows one in a column further right. */
constexpr bool columnsRunLeftToRight()
{
    // Comparing neighbours is enough: 0, 0, 1, 2, 2, 2 passes, while 0, 1, 0 would not. The
    // constructor cuts the rows into columns by their counts alone, which works only in this
    // order.
    for (int i = 1; i < ParameterTable::numCaptionedSections; ++i)
        if (sectionLooks[i].column < sectionLooks[i - 1].column)
            return false;

    return true;
}

static_assert (columnsRunLeftToRight(), "the editor lays its rows out column by column");

/** Each captioned row is a choice or a number: a switch has no captioned widget. */
constexpr bool everyCaptionedRowHasAWidget()
{
    for (const auto& row : ParameterTable::rows)
        if (row.isCaptioned() && row.kind == ParameterTable::Kind::toggle)
            return false;

    return true;
}

static_assert (everyCaptionedRowHasAWidget(), "a captioned row must be a choice or a number");

/** How many captioned rows `column` holds. */
constexpr std::size_t rowsInColumn (int column)
{
    // A column can hold several sections: the right one adds up envelope, filter and general.
    std::size_t count = 0;
    for (int i = 0; i < ParameterTable::numCaptionedSections; ++i)
        if (sectionLooks[i].column == column)
            count += ParameterTable::numRowsIn ((Section) i);
    return count;
}

constexpr auto& antiAliasingRow = ParameterTable::rows[ParameterTable::indexOf (AntiAliasingSwitch::parameterId)];
constexpr auto& bendRangeRow = ParameterTable::rows[ParameterTable::indexOf (BendRangeKnob::parameterId)];

const juce::Colour orange { 0xffff7738 };
const juce::Colour teal { 0xff00d1bb };
const juce::Colour green { 0xff00cc48 };
} // namespace

//==============================================================================
VorneloAudioProcessorEditor::VorneloAudioProcessorEditor (VorneloAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      waveDisplay (p),
      antiAliasing (p),
      bendRange (p),
      presetSelector (p),
      modulationPage (p),
      waveHeading (sectionLooks[(int) Section::wave].heading, Heading),
      simulationHeading (sectionLooks[(int) Section::simulation].heading, Heading),
      potentialHeading (sectionLooks[(int) Section::potential].heading, Heading),
      envelopeHeading (sectionLooks[(int) Section::envelope].heading, Heading),
      filterHeading (sectionLooks[(int) Section::filter].heading, Heading),
      generalHeading (sectionLooks[(int) Section::general].heading, Heading),
      descriptionLabel ("", Description),
      updateButton (6),
      websiteButton (5),
      donateButton (4),
      tuningMenu (p)
{
    // The control and the image take the same index as the row's place in editorOrder; layout,
    // lookup and help pair them by it.
    for (size_t i = 0; i < editorOrder.size(); ++i)
    {
        const auto& row = ParameterTable::rows[editorOrder[i]];
        rowControls[i] = makeRowControl (p, row);
        captionImages[i].artwork.setItem (row.icon);
    }

    // The rows run column by column: the left column's first, then the middle's, then the right's.
    const auto rowsIn = [this] (size_t first, size_t count, bool images)
    {
        // The cast gives both arms of the choice one pointer type.
        return list<juce::Component*> (count, [this, first, images] (size_t i) -> juce::Component*
        {
            return images ? static_cast<juce::Component*> (&captionImages[first + i]) : rowControls[first + i].get();
        });
    };

    constexpr auto numLeft = rowsInColumn (0), numMiddle = rowsInColumn (1), numRight = rowsInColumn (2);
    // A section with a column other than 0 to 2 would leave its rows out of the sum and stop the
    // build here.
    static_assert (numLeft + numMiddle + numRight == editorOrder.size());

    // Each column starts after the rows of those to its left: with 5, 4 and 6 rows they would
    // begin at 0, 5 and 9.
    leftControls = rowsIn (0, numLeft, false);
    middleControls = rowsIn (numLeft, numMiddle, false);
    rightControls = rowsIn (numLeft + numMiddle, numRight, false);
    leftImages = rowsIn (0, numLeft, true);
    middleImages = rowsIn (numLeft, numMiddle, true);
    rightImages = rowsIn (numLeft + numMiddle, numRight, true);
    // In the order of Section, because getHelpText pairs headings[i] with sectionLooks[i].
    headings = { &waveHeading, &simulationHeading, &potentialHeading, &envelopeHeading, &filterHeading, &generalHeading };
    linkButtons = { &updateButton, &websiteButton, &donateButton };
    playbackControls = { &presetSelector, &antiAliasing, &bendRange };
    // These are the components that get added and listened to below and lose their look in the
    // destructor. They are added in this order, later ones in front, so the display comes first
    // and lies behind the controls on top of it.
    allComponents = list<juce::Component*> { &waveDisplay } + leftControls + middleControls + rightControls
                  + leftImages + middleImages + rightImages + headings + linkButtons + playbackControls
                  + list<juce::Component*> { &pageTabs, &modulationPage, &menu };
    // What showPage hides for the modulation page. The display, the top bar, the links and the
    // menu are left out and so stay visible.
    mainPage = leftControls + middleControls + rightControls + leftImages + middleImages + rightImages + headings;

    // Needs rowControls filled, as the sliders are looked up by identifier. A control of another
    // kind fails the cast and gives nullptr, which the markers take as not found.
    modulationMarkers = std::make_unique<ModulationMarkers> (p.voicePool.modulation.shownSums, [this] (std::string_view id)
    {
        return dynamic_cast<CustomSlider*> (controlFor (id));
    });

    orangeLookAndFeel = makeLookAndFeel (orange);
    tealLookAndFeel = makeLookAndFeel (teal);
    greenLookAndFeel = makeLookAndFeel (green);

    descriptionLabel.setJustificationType (juce::Justification::centredLeft);
    descriptionLabel.setColour (juce::Label::textColourId, juce::Colour (0xffd6d0df));
    addAndMakeVisible (descriptionLabel);

    updateButton.onClick = [this] { openPage (juce::URL (getVersionCheckUrl())); };
    websiteButton.onClick = [this] { openPage (juce::URL (getWebsiteUrl())); };
    donateButton.onClick = [this] { openPage (juce::URL (getDonateUrl())); };

    // The window's own look serves the children that are given none, such as the link buttons and
    // the menu.
    setLookAndFeel (orangeLookAndFeel.get());
    leftControls.forEach ([this] (juce::Component* c) { c->setLookAndFeel (orangeLookAndFeel.get()); });
    playbackControls.forEach ([this] (juce::Component* c) { c->setLookAndFeel (orangeLookAndFeel.get()); });
    pageTabs.setLookAndFeel (orangeLookAndFeel.get());
    middleControls.forEach ([this] (juce::Component* c) { c->setLookAndFeel (tealLookAndFeel.get()); });
    rightControls.forEach ([this] (juce::Component* c) { c->setLookAndFeel (greenLookAndFeel.get()); });
    modulationPage.setLooks (tealLookAndFeel.get(), greenLookAndFeel.get());

    // The selector's, the tabs' and the modulation page's help shows over their parts too. A
    // component listened to already keeps how it was first listened to: these come first.
    for (auto* c : { static_cast<juce::Component*> (&presetSelector), static_cast<juce::Component*> (&pageTabs), static_cast<juce::Component*> (&modulationPage) })
        c->addMouseListener (this, true);

    allComponents.forEach ([this] (juce::Component* c)
    {
        c->addMouseListener (this, false);
        addAndMakeVisible (c);
    });

    pageTabs.onChange = [this] (PageTabs::Page page) { showPage (page); };
    // The loop above made both pages visible, so one has to be hidden now. The tabs report only
    // changes, hence the direct call for the first page.
    showPage (pageTabs.getPage());

    // The menu asks for the zoom when it needs it, so a window resized by its corner shows the
    // right value.
    menu.getZoom = [this] { return getZoom(); };
    menu.onZoomChosen = [this] (float zoom) { chooseZoom (zoom); };
    // The tuning entries are built anew whenever the menu asks for them.
    menu.addSubMenus = [this] (juce::PopupMenu& m) { m.addSubMenu ("Tuning", tuningMenu.build()); };

    // What a tuning file did stays in the help line until the pointer moves on; a refused file
    // also says why in a message box.
    tuningMenu.report = [this] (const juce::String& line, bool refused)
    {
        descriptionLabel.setText (line, juce::dontSendNotification);

        if (refused)
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Tuning not loaded", line);
    };

    setSize (EditorZoom::widthAt (EditorZoom::defaultZoom), EditorZoom::heightAt (EditorZoom::defaultZoom));
    setResizable (true, true);

    // A host or the corner resizes the window between the smallest and the largest zoom, always
    // in its proportions.
    const auto smallest = EditorZoom::steps.front(), largest = EditorZoom::steps.back();
    // Relies on the steps running from the smallest zoom to the largest.
    setResizeLimits (EditorZoom::widthAt (smallest), EditorZoom::heightAt (smallest), EditorZoom::widthAt (largest), EditorZoom::heightAt (largest));
    // Both sides are converted first, since a division of whole numbers would drop the fraction of
    // the ratio.
    getConstrainer()->setFixedAspectRatio ((double) EditorZoom::baseWidth / (double) EditorZoom::baseHeight);

    // setZoom and not chooseZoom, so that restoring the zoom does not save it again. It comes
    // after the limits so that they are in force.
    setZoom (settings.loadZoom());
}

VorneloAudioProcessorEditor::~VorneloAudioProcessorEditor()
{
    // No look-and-feel may go while a component still refers to it.
    setLookAndFeel (nullptr);
    allComponents.forEach ([] (juce::Component* c) { c->setLookAndFeel (nullptr); });
    // The loop reaches only the page itself; its widgets were given looks of their own and need
    // this call. Only then may the looks be destroyed.
    modulationPage.setLooks (nullptr, nullptr);
    orangeLookAndFeel.reset();
    tealLookAndFeel.reset();
    greenLookAndFeel.reset();
}

void VorneloAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void VorneloAudioProcessorEditor::resized()
{
    auto area = getLocalBounds();
    auto strip = area.removeFromBottom (getHeight() / 20);
    // Kept before the columns are cut off, because the modulation page spans everything above the
    // strip.
    const auto pageArea = area;

    // Sizes follow the window. At 1200 by 800 the strip takes 40, which leaves h = 760, a margin
    // of 7, a half margin of 3 and rows of 47.
    const auto h = area.getHeight();
    const auto m = (getWidth() + h) / 250; // margin
    const auto n = (getWidth() + h) / 500; // half margin

    strip = strip.reduced (m);
    // Leaves room at the right end, where the window's corner resizer sits.
    strip.removeFromRight (2 * m);
    const auto s = strip.getHeight();

    // Slots are cut from the right, so the update button ends up rightmost and the menu leftmost.
    // The help line gets what remains.
    for (auto* button : { static_cast<juce::Button*> (&updateButton), static_cast<juce::Button*> (&websiteButton),
                          static_cast<juce::Button*> (&donateButton), static_cast<juce::Button*> (&menu) })
    {
        const auto slot = strip.removeFromRight (s + m);
        button->setBounds (slot.getX(), slot.getY(), s, s);
    }

    descriptionLabel.setBounds (strip);

    const auto r = (int) ((float) h * 0.0625f); // row height
    const auto t = getWidth() / 3;
    // Taken off before the display, so the right column runs the full height and the display
    // covers the other two thirds.
    auto right = area.removeFromRight (t);
    waveDisplay.setBounds (area.removeFromTop (7 * r));

    // The display's top bar: the presets left of the logo; right of it the switch, then the knob
    // with its value.
    auto bar = juce::Rectangle<int> (waveDisplay.getRight() - 5 * r, waveDisplay.getY() + m, 5 * r - m, r);
    // With rows of 47 and a margin of 7 the bar is 228 wide: the knob takes 94, the switch 117,
    // and 17 stay free at the left.
    bendRange.setBounds (bar.removeFromRight (2 * r));
    antiAliasing.setBounds (bar.removeFromRight (5 * r / 2));
    presetSelector.setBounds (waveDisplay.getX() + m, waveDisplay.getY() + m, 5 * r - 2 * m, r);

    // Under the switch and the knob, the page tabs span them both.
    pageTabs.setBounds (antiAliasing.getX(), bendRange.getBottom() + n, bendRange.getRight() - antiAliasing.getX(), 3 * r / 4);

    // The modulation page: its slots under the display, the LFO and MPE in the right column.
    modulationPage.setBounds (pageArea);
    // Child bounds count from the page's corner, not the window's, so the page's position is taken
    // off.
    const auto onPage = [&pageArea] (juce::Rectangle<int> rectangle) { return rectangle - pageArea.getPosition(); };
    // Must come before the next cut: here area still spans the left and middle columns under the
    // display, which the slots use whole.
    modulationPage.layOut (onPage (area.reduced (m)), onPage (right.reduced (m)), r, m);

    auto left = area.removeFromLeft (t);
    auto middle = area;

    left = left.reduced (m);
    middle = middle.reduced (m);
    right = right.reduced (m);

    const auto allControls = controls();
    const auto headingOf = sectionHeadings();
    // Pointers, so that each section shortens the real column and the next one in it starts below.
    juce::Rectangle<int>* columns[] = { &left, &middle, &right };
    auto firstRow = (size_t) 0;

    for (int i = 0; i < ParameterTable::numCaptionedSections; ++i)
    {
        const auto& look = sectionLooks[i];
        auto& column = *columns[look.column];

        if (look.spacedFromAbove)
            column.removeFromTop (r / 2);

        // The heading takes a full row, but its top is trimmed by half a margin.
        headingOf[(size_t) i]->setBounds (column.removeFromTop (r).withTrimmedTop (n));

        // Sections take their rows from one running index: with 4 and 3 rows, the first would use
        // 0 to 3 and the second 4 to 6.
        const auto endRow = firstRow + ParameterTable::numRowsIn ((Section) i);

        for (auto k = firstRow; k < endRow; ++k)
        {
            const auto row = column.removeFromTop (r);
            // The image is a square inside the margins, 47 - 2 * 7 = 33 in the example above; in a
            // tiny window it stops at 0. The control starts one row height further right.
            const auto q = juce::jmax (r - 2 * m, 0);
            captionImages[k].setBounds (row.getX() + m, row.getY() + m, q, q);
            allControls[k]->setBounds (juce::Rectangle<int> (row.getX() + r, row.getY(), juce::jmax (row.getWidth() - r, 0), row.getHeight()).reduced (m));
        }

        firstRow = endRow;
    }
}

void VorneloAudioProcessorEditor::setZoom (float zoom)
{
    setSize (EditorZoom::widthAt (zoom), EditorZoom::heightAt (zoom));
}

float VorneloAudioProcessorEditor::getZoom() const noexcept
{
    // Worked out from the width and not stored, so it also follows a resize by the host: one and a
    // half times baseWidth gives 1.5.
    return (float) getWidth() / (float) EditorZoom::baseWidth;
}

void VorneloAudioProcessorEditor::chooseZoom (float zoom)
{
    // Only a zoom chosen in the menu is saved; resizing by the host or the corner does not pass
    // through here.
    setZoom (zoom);
    settings.saveZoom (zoom);
}

std::array<CustomLabel*, ParameterTable::numCaptionedSections> VorneloAudioProcessorEditor::sectionHeadings() noexcept
{
    // resized indexes this by section number, so the order has to be that of Section.
    return { &waveHeading, &simulationHeading, &potentialHeading, &envelopeHeading, &filterHeading, &generalHeading };
}

void VorneloAudioProcessorEditor::showPage (PageTabs::Page page)
{
    const auto modulation = page == PageTabs::Page::modulation;
    mainPage.forEach ([modulation] (juce::Component* c) { c->setVisible (! modulation); });
    modulationPage.setVisible (modulation);
}

juce::Component* VorneloAudioProcessorEditor::controlFor (std::string_view id) const
{
    // Searches only the captioned rows; widgets of the modulation page are found through its own
    // controlFor.
    for (size_t i = 0; i < editorOrder.size(); ++i)
        if (ParameterTable::rows[editorOrder[i]].id == id)
            return rowControls[i].get();

    return nullptr;
}

juce::String VorneloAudioProcessorEditor::getHelpText (const juce::Component* component) const
{
    if (component == &updateButton)
        return "Check for updates";

    if (component == &websiteButton)
        return "Open website for info and examples";

    if (component == &donateButton)
        return "Donate to support us!";

    if (component == &menu)
        return "Menu: the window's zoom, and the tuning. " + tuningMenu.describe();

    if (component == &antiAliasing)
        return HostParameters::textOf (antiAliasingRow.help);

    if (component == &bendRange)
        return HostParameters::textOf (bendRangeRow.help);

    // The listener on the selector also hears its inner parts, so those count as the selector. The
    // tabs below work the same way.
    if (component == &presetSelector || presetSelector.isParentOf (component))
        return "Presets: previous and next through the factory bank; click the name for the whole list, your own presets and saving";

    if (component == &pageTabs || pageTabs.isParentOf (component))
        return "Pages: the sound's settings, or its modulation with the LFO and MPE";

    // A component is not its own parent, so the bare page falls through and gets no help.
    if (modulationPage.isParentOf (component))
        return modulationPage.getHelpText (component);

    const auto allControls = controls();

    // A row's control and its caption image share one help text.
    for (size_t i = 0; i < editorOrder.size(); ++i)
        if (component == allControls[i] || component == &captionImages[i])
            return HostParameters::textOf (ParameterTable::rows[editorOrder[i]].help);

    // The text is UTF-8 and has to be decoded as such for the umlaut to show.
    for (size_t i = 0; i < headings.size(); ++i)
        if (component == headings[i])
            return juce::String::fromUTF8 (sectionLooks[i].help);

    return {};
}

void VorneloAudioProcessorEditor::mouseEnter (const juce::MouseEvent& event)
{
    // The component the pointer entered can be a part nested inside one of the widgets listened
    // to, not just a widget itself.
    const auto text = getHelpText (event.eventComponent);

    // A component without help leaves the line as it is.
    if (text.isNotEmpty())
        descriptionLabel.setText (text, juce::dontSendNotification);
}

void VorneloAudioProcessorEditor::mouseExit (const juce::MouseEvent&)
{
    descriptionLabel.setText ({}, juce::dontSendNotification);
}

void VorneloAudioProcessorEditor::registerAsEditor()
{
    // Has to run before the factory is first used. The lambda captures nothing, so one factory
    // serves whichever processor it is handed.
    VorneloAudioProcessor::setEditorFactory ([] (VorneloAudioProcessor& p) -> juce::AudioProcessorEditor*
    {
        return new VorneloAudioProcessorEditor (p);
    });
}

juce::String VorneloAudioProcessorEditor::getVersionCheckUrl()
{
    // The two literals join at compile time; the version is appended when the link is opened.
    return juce::String (VORNELO_WEBSITE "/version-check?v=") + version;
}

juce::String VorneloAudioProcessorEditor::getWebsiteUrl()
{
    return VORNELO_WEBSITE "/";
}

juce::String VorneloAudioProcessorEditor::getDonateUrl()
{
    return VORNELO_WEBSITE "/donate";
}
