/*
 * Builds the modulation page from the parameter table, places it, and keeps the dimmed slots and
 * the note in step with the routing. The constructor fills the slots and then the settings; lookup
 * by identifier, layout, looks and help all walk these two collections. A change of a slot's
 * source or destination, or a click on the LFO's retrigger switch, runs showReach, which lets each
 * slot row judge itself and gathers the numbers of those that fail into the note. The first
 * showReach comes last in the constructor, because it reads widgets made before it.
 */
#include "editor/ModulationPage.h"

#include "editor/EditorAssets.h"
#include "plugin/HostParameters.h"

#include <string>

namespace
{
using ParameterTable::Section;

/** The LFO's and MPE's rows with their captions, from the top: the first four under the LFO's
    heading, the rest under MPE's.
*/
struct SettingLook
{
    std::string_view id;
    const char* caption;
};

// The order is the order on the page: layOut goes through the settings by position, not by
// identifier.
constexpr SettingLook settingLooks[] = {
    { "LFO Shape", "Shape" },
    { "LFO Rate", "Rate" },
    { "LFO Sync", "Sync" },
    { "LFO Retrigger", "Retrigger" },
    { "MPE", "On" },
    { "MPE Bend Range", "Bend range" },
};

// Counts the entries at the head of settingLooks that layOut puts under the LFO's heading, so it
// changes together with them: entries 0 to 3 are the LFO's, 4 and 5 MPE's.
constexpr std::size_t numLfoSettings = 4;

/** The page shows each row of the modulation section once: the slots' three each, then the
    settings above.
*/
constexpr bool showsTheWholeSection()
{
    // With six slots and six settings the section must have 3 * 6 + 6 = 24 rows. A row added to
    // the table without a widget here stops the build.
    if (ParameterTable::numRowsIn (Section::modulation) != 3 * ModulationMatrix::numSlots + std::size (settingLooks))
        return false;

    // The count alone would accept an entry from another section. An unknown identifier gives an
    // index of at least size, and that is tested first so that no row past the end is read.
    for (const auto& look : settingLooks)
        if (ParameterTable::indexOf (look.id) >= ParameterTable::size || ParameterTable::rows[ParameterTable::indexOf (look.id)].section != Section::modulation)
            return false;

    return true;
}

static_assert (showsTheWholeSection(), "the modulation page has a widget for each row of its section");

// The number in these words is plain text and does not follow ModulationMatrix::numSlots.
const char* const slotsHelp = "Six slots: each moves its destination by its source, as far as its amount says";
const char* const lfoHelp = "Low-frequency oscillator: a source for the slots";
const char* const mpeHelp = "MIDI Polyphonic Expression: a channel for each note, bent and pressed on its own";

/** A list for a choice, a knob for a number, a tick box for a switch. */
std::unique_ptr<juce::Component> makeSettingControl (VorneloAudioProcessor& processor, const ParameterTable::Row& row)
{
    const auto id = HostParameters::idOf (row);

    // There is no default case, so a compiler that checks switches over enumerations can point out
    // a kind added later. The constructor dereferences the result, so each kind used in the
    // section needs its case.
    switch (row.kind)
    {
        case ParameterTable::Kind::choice: return std::make_unique<CustomComboBox> (processor, id, HostParameters::choicesOf (row));
        case ParameterTable::Kind::number: return std::make_unique<CustomKnob> (processor, id, HostParameters::textOf (row.suffix));
        case ParameterTable::Kind::toggle: return std::make_unique<CustomToggle> (processor, id);
    }

    return nullptr;
}

/** "2", "2 and 5", "2, 4 and 5". */
juce::String listed (const juce::StringArray& numbers)
{
    // No number gives an empty string and one gives itself; the code below needs a last number to
    // split off.
    if (numbers.size() < 2)
        return numbers.joinIntoString ({});

    // Works on a copy, as the argument is const: "2", "4", "5" leaves "2, 4" here, and the 5
    // follows after " and ".
    juce::StringArray allButLast (numbers);
    allButLast.remove (allButLast.size() - 1);
    return allButLast.joinIntoString (", ") + " and " + numbers[numbers.size() - 1];
}
} // namespace

ModulationPage::ModulationPage (VorneloAudioProcessor& processor)
    : slotsHeading ("Modulation", Heading),
      lfoHeading ("LFO", Heading),
      mpeHeading ("MPE", Heading)
{
    // The page itself lets clicks through to what lies behind it, while its children still take
    // theirs.
    setInterceptsMouseClicks (false, true);

    for (int i = 0; i < ModulationMatrix::numSlots; ++i)
    {
        // The array counts from 0, the slots from 1 as in their parameters' identifiers.
        auto& row = slots[(size_t) i];
        row = std::make_unique<ModulationSlotRow> (processor, i + 1);
        row->onRoutingChange = [this] { showReach(); };
        addAndMakeVisible (*row);
    }

    for (const auto& look : settingLooks)
    {
        // The compile-time check has shown that each identifier is in the table, so the index
        // needs no test. The setting keeps this row's address for its identifier and help.
        const auto& row = ParameterTable::rows[ParameterTable::indexOf (look.id)];
        auto caption = std::make_unique<juce::Label> (juce::String(), look.caption);
        caption->setJustificationType (juce::Justification::centredLeft);
        settings.push_back ({ &row, makeSettingControl (processor, row), std::move (caption) });
        addAndMakeVisible (*settings.back().widget);
        addAndMakeVisible (*settings.back().caption);
    }

    // controlFor searches the settings, so this has to follow the loop that fills them. showReach
    // dereferences the pointer, so it must be set before the first call below.
    lfoRetrigger = dynamic_cast<juce::Button*> (controlFor ("LFO Retrigger"));
    jassert (lfoRetrigger != nullptr);
    lfoRetrigger->onClick = [this] { showReach(); };

    note.setJustificationType (juce::Justification::topLeft);
    note.setColour (juce::Label::textColourId, juce::Colour (0xfff7bd2a));
    // A minimum scale of 1 keeps the label from squeezing its letters; a long note runs onto
    // further lines instead.
    note.setMinimumHorizontalScale (1.0f);

    for (auto* label : { &slotsHeading, &lfoHeading, &mpeHeading })
        addAndMakeVisible (label);

    // Added without being shown: showReach decides whether the note is visible.
    addChildComponent (note);
    showReach();
}

ModulationPage::~ModulationPage() = default;

void ModulationPage::layOut (juce::Rectangle<int> slotsArea, juce::Rectangle<int> settingsArea, int r, int m)
{
    const auto n = m / 2;

    slotsHeading.setBounds (slotsArea.removeFromTop (r).withTrimmedTop (n));

    // Each row cuts its height off the top of slotsArea, so what is left after the loop is the
    // note's place.
    for (auto& row : slots)
        row->setBounds (slotsArea.removeFromTop (r).reduced (m));

    note.setBounds (slotsArea.reduced (m));
    note.setFont (loadFont (1, (float) r * 0.42f));

    // settingsArea is captured by reference because each call takes the next row off it; with a
    // copy, all rows would land on the same spot. A row 300 wide gives its caption 120 and its
    // widget 180, each less the margin.
    const auto layOutSetting = [this, r, m, &settingsArea] (Setting& setting)
    {
        auto row = settingsArea.removeFromTop (r);
        setting.caption->setBounds (row.removeFromLeft (row.getWidth() * 2 / 5).reduced (m));
        setting.caption->setFont (loadFont (1, (float) r * 0.42f));
        setting.widget->setBounds (row.reduced (m));
    };

    lfoHeading.setBounds (settingsArea.removeFromTop (r).withTrimmedTop (n));

    for (std::size_t i = 0; i < numLfoSettings; ++i)
        layOutSetting (settings[i]);

    // Half a row sets MPE's group apart from the LFO's.
    settingsArea.removeFromTop (r / 2);
    mpeHeading.setBounds (settingsArea.removeFromTop (r).withTrimmedTop (n));

    for (auto i = numLfoSettings; i < settings.size(); ++i)
        layOutSetting (settings[i]);
}

// The page only passes the pointers on and owns neither look, so whoever owns them calls this with
// nullptr before destroying them. A slot row's widgets that have no look of their own take the
// row's.
void ModulationPage::setLooks (juce::LookAndFeel* slotsLook, juce::LookAndFeel* settingsLook)
{
    for (auto& row : slots)
        row->setLookAndFeel (slotsLook);

    for (auto* component : { static_cast<juce::Component*> (&slotsHeading), static_cast<juce::Component*> (&note) })
        component->setLookAndFeel (slotsLook);

    for (auto& setting : settings)
    {
        setting.widget->setLookAndFeel (settingsLook);
        setting.caption->setLookAndFeel (settingsLook);
    }

    lfoHeading.setLookAndFeel (settingsLook);
    mpeHeading.setLookAndFeel (settingsLook);
}

juce::Component* ModulationPage::controlFor (std::string_view id) const
{
    // Slots have no entry in settings, so their identifiers are put together here: slot 2 gives
    // "Mod 2 Source", "Mod 2 Destination" and "Mod 2 Amount". The parts carry the space before
    // them.
    for (const auto& row : slots)
        for (auto [part, widget] : { std::pair { " Source", static_cast<juce::Component*> (&row->source) },
                                     std::pair { " Destination", static_cast<juce::Component*> (&row->destination) },
                                     std::pair { " Amount", static_cast<juce::Component*> (&row->amount) } })
            if (id == "Mod " + std::to_string (row->slot) + part)
                return widget;

    for (const auto& setting : settings)
        if (setting.row->id == id)
            return setting.widget.get();

    return nullptr;
}

juce::Label* ModulationPage::captionFor (std::string_view id) const
{
    // Only the settings are searched: a slot's widgets have no captions, so "Mod 1 Amount" gives
    // nullptr.
    for (const auto& setting : settings)
        if (setting.row->id == id)
            return setting.caption.get();

    return nullptr;
}

juce::String ModulationPage::getHelpText (const juce::Component* component) const
{
    // A widget's own parts (a list's text, a value box) show the widget's help.
    for (auto* c = component; c != nullptr && c != this; c = c->getParentComponent())
    {
        // A row answers with an empty text for anything but its two lists and its knob, so empty
        // means that the search goes on, and in the end moves up to the parent.
        for (const auto& row : slots)
        {
            const auto text = row->getHelpText (c);
            if (text.isNotEmpty())
                return text;
        }

        for (const auto& setting : settings)
            if (c == setting.widget.get() || c == setting.caption.get())
                return HostParameters::textOf (setting.row->help);

        if (c == &slotsHeading)
            return slotsHelp;

        if (c == &lfoHeading)
            return lfoHelp;

        if (c == &mpeHeading)
            return mpeHelp;

        if (c == &note)
            return ModulationSlotRow::unreachedPotential;
    }

    return {};
}

void ModulationPage::showReach()
{
    // Read once, so that all slots are judged by the same state of the switch.
    const auto retriggers = lfoRetrigger->getToggleState();
    juce::StringArray unreached;

    for (auto& row : slots)
    {
        // This has to come before isReaching, which only returns what the row worked out here.
        row->showReach (retriggers);

        if (! row->isReaching())
            unreached.add (juce::String (row->slot));
    }

    if (unreached.isEmpty())
    {
        note.setText ({}, juce::dontSendNotification);
        note.setVisible (false);
        return;
    }

    // Slots 2 and 5 give "Modulations 2 and 5 do nothing. ", and slot 2 alone "Modulation 2 does
    // nothing. "; the reason follows in both cases.
    const auto which = unreached.size() == 1 ? "Modulation " + unreached[0] + " does nothing. "
                                             : "Modulations " + listed (unreached) + " do nothing. ";
    note.setText (which + ModulationSlotRow::unreachedPotential, juce::dontSendNotification);
    note.setVisible (true);
}
