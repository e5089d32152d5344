// The editor, run under a virtual X display.

#include "editor/PluginEditor.h"

#include "editor/EditorLookAndFeel.h"
#include "editor/VectorArtwork.h"

#include "plugin/HostParameters.h"
#include "support/TestHelpers.h"
#include "physics/InitialShapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{
using R = juce::Rectangle<int>;

/** Points XDG_CONFIG_HOME at a new temporary folder for its lifetime, so that no test reads or
    writes the player's own settings.
*/
class TemporaryConfigHome
{
public:
    TemporaryConfigHome()
    {
        const auto* previous = std::getenv ("XDG_CONFIG_HOME");
        saved = previous != nullptr ? std::optional<std::string> (previous) : std::nullopt;
        folder.getFile().createDirectory();
        setenv ("XDG_CONFIG_HOME", folder.getFile().getFullPathName().toRawUTF8(), 1);
    }

    ~TemporaryConfigHome()
    {
        folder.getFile().deleteRecursively();

        if (saved.has_value())
            setenv ("XDG_CONFIG_HOME", saved->c_str(), 1);
        else
            unsetenv ("XDG_CONFIG_HOME");
    }

    juce::File getFolder() const { return folder.getFile(); }

private:
    juce::TemporaryFile folder { "vornelo-config" };
    std::optional<std::string> saved;
};

class EditorTest : public ::testing::Test
{
protected:
    EditorTest()
    {
        processor.setRateAndBufferSizeDetails (44100.0, 256);
        processor.prepareToPlay (44100.0, 256);
    }

    void setSize (int width, int height) { editor->setSize (width, height); }

    /** The editor's widget for the row `id`. */
    juce::Slider& slider (const char* id) { return dynamic_cast<juce::Slider&> (*editor->controlFor (id)); }
    juce::ComboBox& comboBox (const char* id) { return dynamic_cast<juce::ComboBox&> (*editor->controlFor (id)); }

    juce::MouseEvent eventFor (juce::Component& component)
    {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &component, &component, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 2, false);
    }

    void playBlocks (const std::vector<juce::MidiMessage>& atStart, int blocks)
    {
        for (int i = 0; i < blocks; ++i)
        {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            if (i == 0)
                for (const auto& message : atStart)
                    midi.addEvent (message, 0);
            processor.processBlock (buffer, midi);
        }
    }

    /** Shows the editor in a window at its own size (width x height) and writes what it shows
        to `fileName` in the test output folder.
    */
    juce::Image screenshotInAWindow (const char* fileName, int width = 850, int height = 650)
    {
        auto window = std::make_unique<juce::DocumentWindow> ("Vornelo", juce::Colours::black, 0);
        window->setUsingNativeTitleBar (true);
        window->setContentNonOwned (editor.get(), true);
        window->setVisible (true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);

        // The window manager may still be placing the new window and hand it a size of its own for a
        // moment; the editor keeps asking for its own until it has it.
        for (int attempt = 0; attempt < 20 && editor->getBounds().getWidth() != width; ++attempt)
        {
            window->setContentComponentSize (width, height);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        }

        const auto shot = editor->createComponentSnapshot (editor->getLocalBounds());
        const auto file = juce::File (VORNELO_TEST_OUTPUT_DIR).getChildFile (fileName);
        file.deleteFile();
        juce::FileOutputStream stream (file);
        EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (shot, stream));

        window->clearContentComponent();
        return shot;
    }

    TemporaryConfigHome configHome;
    VorneloAudioProcessor processor;
    std::unique_ptr<VorneloAudioProcessorEditor> editor = std::make_unique<VorneloAudioProcessorEditor> (processor);
};

const char* const controlIds[27] = {
    "Wave Type", "Wave Shift", "Wave Scale", "Simulated sec / Real sec", "Pre-start simulated sec",
    "Timesteps / Simulated sec", "Sample Type", "Potential Type 1", "Potential Shift 1", "Potential Scale 1",
    "Potential Amount 1", "Potential Type 2", "Potential Shift 2", "Potential Scale 2", "Potential Amount 2",
    "Attack", "Decay", "Sustain", "Release", "Filter Frequency", "Filter Resonance", "Filter Envelope Amount",
    "Number of Voices", "Portamento", "Stereoize", "Reverb Mix", "Gain",
};
} // namespace

//==============================================================================
TEST_F (EditorTest, LayoutAtTheInitialSize)
{
    ASSERT_EQ (editor->getWidth(), 850);
    ASSERT_EQ (editor->getHeight(), 650);

    EXPECT_EQ (editor->waveDisplay.getBounds(), R (0, 0, 567, 266));
    EXPECT_EQ (editor->descriptionLabel.getBounds(), R (5, 623, 722, 22));
    EXPECT_EQ (editor->menu.getBounds(), R (727, 623, 22, 22));
    EXPECT_EQ (editor->donateButton.getBounds(), R (754, 623, 22, 22));
    EXPECT_EQ (editor->websiteButton.getBounds(), R (781, 623, 22, 22));
    EXPECT_EQ (editor->updateButton.getBounds(), R (808, 623, 22, 22));

    struct Section
    {
        juce::Component* heading;
        R headingBounds;
        int firstRow, lastRow, firstTop, iconX, controlX, controlWidth;
    };

    const Section sections[] = {
        { &editor->waveHeading, { 5, 273, 273, 36 }, 0, 2, 309, 10, 48, 225 },
        { &editor->simulationHeading, { 5, 425, 273, 36 }, 3, 6, 461, 10, 48, 225 },
        { &editor->potentialHeading, { 288, 273, 274, 36 }, 7, 14, 309, 293, 331, 226 },
        { &editor->envelopeHeading, { 572, 7, 273, 36 }, 15, 18, 43, 577, 615, 225 },
        { &editor->filterHeading, { 572, 216, 273, 36 }, 19, 21, 252, 577, 615, 225 },
        { &editor->generalHeading, { 572, 387, 273, 36 }, 22, 26, 423, 577, 615, 225 },
    };

    const auto controls = editor->leftControls + editor->middleControls + editor->rightControls;

    for (const auto& section : sections)
    {
        EXPECT_EQ (section.heading->getBounds(), section.headingBounds) << section.heading->getName();

        for (int row = section.firstRow; row <= section.lastRow; ++row)
        {
            const auto top = section.firstTop + 38 * (row - section.firstRow);
            EXPECT_EQ (editor->captionImages[(size_t) row].getBounds(), R (section.iconX, top + 5, 28, 28)) << "row " << row;
            EXPECT_EQ (controls[(size_t) row]->getBounds(), R (section.controlX, top + 5, section.controlWidth, 28)) << "row " << row;
        }
    }

    // The corner resizer sits in the bottom-right corner, on top of everything.
    auto* corner = editor->getChildComponent (editor->getNumChildComponents() - 1);
    EXPECT_NE (dynamic_cast<juce::ResizableCornerComponent*> (corner), nullptr);
    EXPECT_EQ (corner->getBounds(), R (832, 632, 18, 18));
}

TEST_F (EditorTest, LayoutScalesWithTheWindow)
{
    setSize (1275, 975);

    EXPECT_EQ (editor->updateButton.getBounds(), R (1211, 935, 32, 32));
    EXPECT_EQ (editor->websiteButton.getBounds(), R (1171, 935, 32, 32));
    EXPECT_EQ (editor->donateButton.getBounds(), R (1131, 935, 32, 32));
    EXPECT_EQ (editor->menu.getBounds(), R (1091, 935, 32, 32));
    EXPECT_EQ (editor->descriptionLabel.getBounds(), R (8, 935, 1083, 32));
    EXPECT_EQ (editor->waveDisplay.getBounds(), R (0, 0, 850, 399));
    EXPECT_EQ (editor->waveHeading.getBounds(), R (8, 411, 409, 53));
    EXPECT_EQ (editor->captionImages[0].getBounds(), R (16, 472, 41, 41));
    EXPECT_EQ (comboBox ("Wave Type").getBounds(), R (73, 472, 336, 41));
    EXPECT_EQ (editor->envelopeHeading.getBounds(), R (858, 12, 409, 53));

    // The left column runs a pixel short here: its last control is clamped, its icon is not.
    EXPECT_EQ (comboBox ("Sample Type").getBounds(), R (73, 871, 336, 40));
    EXPECT_EQ (editor->captionImages[6].getBounds(), R (16, 871, 41, 41));

    setSize (100, 50);
    EXPECT_EQ (editor->updateButton.getBounds(), R (98, 48, 2, 2));
    EXPECT_EQ (editor->websiteButton.getBounds(), R (96, 48, 2, 2));
    EXPECT_EQ (editor->donateButton.getBounds(), R (94, 48, 2, 2));
    EXPECT_EQ (editor->menu.getBounds(), R (92, 48, 2, 2));
    EXPECT_EQ (editor->descriptionLabel.getBounds(), R (0, 48, 92, 2));
    EXPECT_EQ (editor->waveDisplay.getBounds(), R (0, 0, 67, 21));

    setSize (0, 0);
    editor->allComponents.forEach ([] (juce::Component* c) { EXPECT_EQ (c->getBounds(), R()) << c->getName(); });
    EXPECT_EQ (editor->descriptionLabel.getBounds(), R());
}

//==============================================================================
TEST_F (EditorTest, EveryRegisteredComponentExplainsItself)
{
    const char* const rowHelp[27] = {
        "Wave Shape", "Wave x-Position", "Wave Stretch", "Simulation speed",
        "Skip into simulation on start (requires more CPU)", "Simulation accuracy (requires more CPU)",
        "How to sonify the complex valued simulation", "Potential 1 Shape", "Potential 1 x-Position",
        "Potential 1 Stretch", "Potential 1 Height", "Potential 2 Shape", "Potential 2 x-Position",
        "Potential 2 Stretch", "Potential 2 Height", "Attack time", "Decay time", "Sustain level", "Release time",
        "Low-pass Filter Frequency", "Low-pass Filter Resonance", "Filter Envelope amount", "Number of Voices",
        "Portamento time (must set Number of Voices to 1)", "Stereo amount", "Reverb amount", "Volume",
    };

    std::vector<std::pair<juce::Component*, juce::String>> expected {
        { &editor->updateButton, "Check for updates" },
        { &editor->websiteButton, "Open website for info and examples" },
        { &editor->donateButton, "Donate to support us!" },
        { &editor->menu, "Menu: the window's zoom, and the tuning. Tuning: twelve equal steps, A = 440 Hz" },
        { &editor->waveHeading, "Initial wave of the simulation" },
        { &editor->simulationHeading, juce::String::fromUTF8 ("Simulation governed by Schr\xc3\xb6" "dinger's Equation") },
        { &editor->potentialHeading, "Potential influences how the simulation behaves" },
        { &editor->envelopeHeading, "ADSR Envelope for Volume and Filter" },
        { &editor->filterHeading, "Resonant Low-Pass Filter (two-pole, 12 dB/Oct)" },
        { &editor->generalHeading, "Audio Output settings" },
        { &editor->antiAliasing, "Anti-aliasing: plays the wave without DC and without harmonics above Nyquist" },
        { &editor->bendRange, "Pitch bend range in semitones, up and down" },
        { &editor->presetSelector, "Presets: previous and next through the factory bank; click the name for the whole list, your own presets and saving" },
        { &editor->presetSelector.name, "Presets: previous and next through the factory bank; click the name for the whole list, your own presets and saving" },
        { &editor->pageTabs, "Pages: the sound's settings, or its modulation with the LFO and MPE" },
        { &editor->pageTabs.modulationTab, "Pages: the sound's settings, or its modulation with the LFO and MPE" },
    };

    const auto controls = editor->leftControls + editor->middleControls + editor->rightControls;
    for (size_t i = 0; i < 27; ++i)
    {
        expected.emplace_back (controls[i], rowHelp[i]);
        expected.emplace_back (&editor->captionImages[i], rowHelp[i]);
    }

    // Less the display and the modulation page (its parts explain themselves, see
    // EveryModulationRowHasItsWidgetAndHelp), plus the selector's name and a tab.
    ASSERT_EQ (editor->allComponents.size(), 70u);
    EXPECT_EQ (expected.size(), editor->allComponents.size());

    for (const auto& [component, text] : expected)
    {
        editor->mouseEnter (eventFor (*component));
        EXPECT_EQ (editor->descriptionLabel.getText(), text);
        editor->mouseExit (eventFor (*component));
        EXPECT_EQ (editor->descriptionLabel.getText(), "");
    }

    EXPECT_TRUE (editor->simulationHeading.getText().isNotEmpty());
    editor->mouseEnter (eventFor (editor->simulationHeading));
    EXPECT_TRUE (editor->descriptionLabel.getText().containsChar ((juce::juce_wchar) 0xf6));

    // The wave display and the editor itself have no text: entering them changes nothing.
    editor->mouseEnter (eventFor (slider ("Gain")));
    editor->mouseEnter (eventFor (editor->waveDisplay));
    editor->mouseEnter (eventFor (*editor));
    EXPECT_EQ (editor->descriptionLabel.getText(), "Volume");
    editor->mouseExit (eventFor (*editor));
    EXPECT_EQ (editor->descriptionLabel.getText(), "");
}

// The switch and the knob sit in the display's top bar, right of the logo, and move their
// parameters.
TEST_F (EditorTest, PlaybackControlsSitInTheDisplaysTopBar)
{
    const auto display = editor->waveDisplay.getBounds();

    for (auto* control : { static_cast<juce::Component*> (&editor->antiAliasing), static_cast<juce::Component*> (&editor->bendRange) })
    {
        const auto bounds = control->getBounds();
        EXPECT_TRUE (display.contains (bounds)) << bounds.toString();
        EXPECT_GT (bounds.getX(), display.getX() + display.getWidth() * 2 / 3) << bounds.toString();
        EXPECT_LT (bounds.getBottom(), display.getY() + display.getHeight() / 5) << bounds.toString();
    }

    EXPECT_FALSE (editor->antiAliasing.getBounds().intersects (editor->bendRange.getBounds()));

    EXPECT_TRUE (editor->antiAliasing.getToggleState());
    editor->antiAliasing.setToggleState (false, juce::sendNotificationSync);
    EXPECT_EQ (getParameter (processor, "Anti-Aliasing"), 0.0f);

    EXPECT_EQ (editor->bendRange.getValue(), 2.0);
    editor->bendRange.setValue (12.0, juce::sendNotificationSync);
    EXPECT_EQ (getParameter (processor, "Pitch Bend Range"), 12.0f);
    EXPECT_EQ (editor->bendRange.getTextFromValue (12.0), "12 st");
}

TEST_F (EditorTest, PresetSelectorStepsThroughTheBankAndFollowsTheHost)
{
    auto& selector = editor->presetSelector;
    const auto display = editor->waveDisplay.getBounds();
    const auto bounds = selector.getBounds();
    EXPECT_TRUE (display.contains (bounds)) << bounds.toString();
    EXPECT_LT (bounds.getBottom(), display.getY() + display.getHeight() / 5) << bounds.toString();
    EXPECT_LE (bounds.getRight(), display.getX() + display.getWidth() * 3 / 8);    // left of the logo
    EXPECT_GE (bounds.getWidth(), 150);
    EXPECT_TRUE (editor->getHelpText (&selector.next).isNotEmpty());

    const auto count = processor.getNumPrograms();
    EXPECT_EQ (selector.name.getButtonText(), "1  Init");

    selector.previous.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (processor.getCurrentProgram(), count - 1);
    selector.next.triggerClick();
    selector.next.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (processor.getCurrentProgram(), 1);
    EXPECT_EQ (selector.name.getButtonText(), "2  " + processor.getProgramName (1));

    // The host chooses a program: the selector shows it soon after.
    processor.setCurrentProgram (5);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    EXPECT_EQ (selector.name.getButtonText(), "6  " + processor.getProgramName (5));
}

namespace
{
/** A preset folder of the test's own, deleted after it; not there until the first save. */
struct TemporaryPresetFolder
{
    const TemporaryFolder root;
    const juce::File folder = root.get().getChildFile ("presets");
};

struct ListItem
{
    juce::String text;
    int itemId;
    bool enabled, ticked, isHeader;
};

std::vector<ListItem> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<ListItem> items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (! it.getItem().isSeparator)
            items.push_back ({ it.getItem().text, it.getItem().itemID, it.getItem().isEnabled, it.getItem().isTicked,
                               it.getItem().isSectionHeader });
    return items;
}

const ListItem* itemNamed (const std::vector<ListItem>& items, const juce::String& text)
{
    const auto found = std::find_if (items.begin(), items.end(), [&] (const ListItem& item) { return item.text == text; });
    return found != items.end() ? &*found : nullptr;
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data;
}

/** Clicks the button `text` of the open dialog and lets the dialog close and its callback run. */
void clickDialogButton (PresetSelector& selector, const juce::String& text)
{
    auto* dialog = selector.openDialogWindow();
    ASSERT_NE (dialog, nullptr) << "no dialog open to click " << text;

    juce::Button* button = nullptr;
    for (auto* child : dialog->getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*> (child); b != nullptr && b->getButtonText() == text)
            button = b;

    ASSERT_NE (button, nullptr) << "no button " << text;
    button->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
}
} // namespace

TEST_F (EditorTest, UserPresetsFollowTheFactoryBankAndLoadTheirSound)
{
    TemporaryPresetFolder presets;
    auto& selector = editor->presetSelector;
    selector.userPresets = UserPresets (presets.folder);

    // A sound of its own: program 4 with one setting moved.
    processor.setCurrentProgram (3);
    setParameter (processor, "Reverb Mix", 44.0f);
    const auto saved = selector.saveAs ("Wide Trap", false);
    ASSERT_TRUE (saved.succeeded()) << saved.message;

    const auto file = presets.folder.getChildFile ("Wide Trap.state");
    EXPECT_EQ (bytesOf (file), processor.soundState());
    EXPECT_EQ (selector.name.getButtonText(), "Wide Trap");

    presets.folder.getChildFile ("Broken.state").replaceWithText ("not a state");

    // The list: the factory bank in its order, then the user presets, then what acts on them.
    const auto items = itemsOf (selector.createList());
    const auto count = processor.getNumPrograms();
    ASSERT_GE ((int) items.size(), count + 7);

    for (int i = 0; i < count; ++i)
        EXPECT_EQ (items[(size_t) i].text, processor.getProgramName (i));

    EXPECT_TRUE (items[(size_t) count].isHeader);
    EXPECT_EQ (items[(size_t) count].text, "User presets");

    const auto& broken = items[(size_t) count + 1];
    EXPECT_EQ (broken.text, "Broken  (unreadable)");
    EXPECT_FALSE (broken.enabled);

    const auto& wideTrap = items[(size_t) count + 2];
    EXPECT_EQ (wideTrap.text, "Wide Trap");
    EXPECT_TRUE (wideTrap.enabled);
    EXPECT_TRUE (wideTrap.ticked);
    EXPECT_FALSE (items[3].ticked);    // the program it was made from is not the one shown

    for (const auto* text : { "Save preset...", "Show preset folder" })
        EXPECT_NE (itemNamed (items, text), nullptr) << text;
    ASSERT_NE (itemNamed (items, juce::String::fromUTF8 ("Delete \xe2\x80\x9cWide Trap\xe2\x80\x9d...")), nullptr);

    // An existing name is not replaced without asking.
    setParameter (processor, "Reverb Mix", 5.0f);
    const auto before = bytesOf (file);
    EXPECT_EQ (selector.saveAs ("Wide Trap", false).kind, UserPresets::Outcome::Kind::nameTaken);
    EXPECT_EQ (bytesOf (file), before);

    // The host goes to the first program; choosing the user preset brings its sound back, and the
    // host's program stays.
    processor.setCurrentProgram (0);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    EXPECT_EQ (selector.name.getButtonText(), "1  Init");

    selector.choose (wideTrap.itemId);
    EXPECT_EQ (selector.name.getButtonText(), "Wide Trap");
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    VorneloAudioProcessor reference;
    reference.setCurrentProgram (3);
    setParameter (reference, "Reverb Mix", 44.0f);
    for (int i = 0; i < processor.getParameters().size(); ++i)
        EXPECT_EQ (processor.getParameters()[i]->getValue(), reference.getParameters()[i]->getValue())
            << processor.getParameters()[i]->getName (64);

    // Choosing the unreadable one changes nothing.
    selector.choose (broken.itemId);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_EQ (getParameter (processor, "Reverb Mix"), 44.0f);
    EXPECT_EQ (selector.name.getButtonText(), "Wide Trap");
    clickDialogButton (selector, "OK");

    // Renamed, the shown name follows; deleted, the factory program shows again, and the sound stays.
    ASSERT_TRUE (selector.renameUserPreset ("Wide Trap", "Wider Trap").succeeded());
    EXPECT_EQ (selector.name.getButtonText(), "Wider Trap");
    EXPECT_FALSE (file.exists());
    ASSERT_TRUE (selector.deleteUserPreset ("Wider Trap").succeeded());
    EXPECT_FALSE (presets.folder.getChildFile ("Wider Trap.state").exists());
    EXPECT_EQ (selector.name.getButtonText(), "1  Init");
    EXPECT_EQ (getParameter (processor, "Reverb Mix"), 44.0f);

    // A host that loads its program again (the same number) shows it again.
    ASSERT_TRUE (selector.saveAs ("Again", false).succeeded());
    processor.setCurrentProgram (0);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    EXPECT_EQ (selector.name.getButtonText(), "1  Init");
}

TEST_F (EditorTest, SavingOverAUserPresetAsksFirst)
{
    TemporaryPresetFolder presets;
    auto& selector = editor->presetSelector;
    selector.userPresets = UserPresets (presets.folder);

    setParameter (processor, "Reverb Mix", 12.0f);
    ASSERT_TRUE (selector.saveAs ("Mine", false).succeeded());
    const auto file = presets.folder.getChildFile ("Mine.state");
    const auto first = bytesOf (file);

    setParameter (processor, "Reverb Mix", 34.0f);

    // Save as the same name: a second dialog asks, and until it is answered the file stays.
    selector.askToSave();
    ASSERT_NE (selector.openDialogWindow(), nullptr);
    selector.openDialogWindow()->getTextEditor ("name")->setText ("  Mine ");
    clickDialogButton (selector, "Save");

    ASSERT_NE (selector.openDialogWindow(), nullptr);
    EXPECT_EQ (selector.openDialogWindow()->getName(), "Replace preset?");
    EXPECT_EQ (bytesOf (file), first);

    clickDialogButton (selector, "Cancel");
    EXPECT_EQ (selector.openDialogWindow(), nullptr);
    EXPECT_EQ (bytesOf (file), first);

    selector.askToSave();
    selector.openDialogWindow()->getTextEditor ("name")->setText ("Mine");
    clickDialogButton (selector, "Save");
    clickDialogButton (selector, "Replace");
    EXPECT_EQ (selector.openDialogWindow(), nullptr);
    EXPECT_EQ (bytesOf (file), processor.soundState());
    EXPECT_NE (bytesOf (file), first);

    // A name that cannot be a file's: the reason is shown, and nothing is written.
    selector.askToSave();
    selector.openDialogWindow()->getTextEditor ("name")->setText ("a/b");
    clickDialogButton (selector, "Save");
    ASSERT_NE (selector.openDialogWindow(), nullptr);
    EXPECT_EQ (selector.openDialogWindow()->getName(), "Cannot save the preset");
    clickDialogButton (selector, "OK");
    EXPECT_EQ (presets.folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 1);
}

TEST_F (EditorTest, HeadingsAndChildOrder)
{
    EXPECT_EQ (editor->getChildComponent (0), &editor->descriptionLabel);
    EXPECT_EQ (editor->getChildComponent (1), &editor->waveDisplay);
    EXPECT_EQ (editor->getChildComponent (64), &editor->donateButton);
    EXPECT_EQ (editor->waveHeading.getText(), "Wave settings");
    EXPECT_EQ (editor->generalHeading.getName(), "General settings");
}

TEST_F (EditorTest, LinkButtonsOpenTheSitePages)
{
    juce::StringArray opened;
    editor->openPage = [&opened] (const juce::URL& url) { opened.add (url.toString (true)); };

    const auto before = processor.valueTreeState.copyState().toXmlString();
    editor->updateButton.onClick();
    editor->websiteButton.onClick();
    editor->donateButton.onClick();

    EXPECT_EQ (opened, juce::StringArray ({ "https://vornelo.example/version-check?v=0.9", "https://vornelo.example/", "https://vornelo.example/donate" }));
    EXPECT_EQ (processor.valueTreeState.copyState().toXmlString(), before);
}

TEST_F (EditorTest, ProcessorOpensThisEditor)
{
    VorneloAudioProcessorEditor::registerAsEditor();
    EXPECT_TRUE (processor.hasEditor());
    std::unique_ptr<juce::AudioProcessorEditor> created (processor.createEditor());
    EXPECT_NE (dynamic_cast<VorneloAudioProcessorEditor*> (created.get()), nullptr);
}

//==============================================================================
TEST_F (EditorTest, ControlsShowTheirParameters)
{
    struct Case
    {
        juce::Slider* slider;
        const char* text;
    };

    for (const auto& c : { Case { &slider ("Gain"), "-24.0 dB" }, Case { &slider ("Attack"), "0.080 s" },
                           Case { &slider ("Number of Voices"), "16" }, Case { &slider ("Filter Frequency"), "20000 Hz" },
                           Case { &slider ("Simulated sec / Real sec"), "42.0 x" }, Case { &slider ("Reverb Mix"), "15 %" } })
        EXPECT_EQ (c.slider->getTextFromValue (c.slider->getValue()), c.text);

    const auto controls = editor->leftControls + editor->middleControls + editor->rightControls;
    for (size_t i = 0; i < 27; ++i)
    {
        if (auto* slider = dynamic_cast<juce::Slider*> (controls[i]))
        {
            EXPECT_EQ (slider->getHelpText(), controlIds[i]);
        }
    }

    EXPECT_EQ (comboBox ("Wave Type").getSelectedId(), 1);
    EXPECT_EQ (comboBox ("Potential Type 1").getSelectedId(), 4);
    EXPECT_EQ (comboBox ("Potential Type 1").getText(), "Parabola");
    EXPECT_EQ (comboBox ("Potential Type 2").getText(), "Barrier");
    EXPECT_EQ (comboBox ("Sample Type").getSelectedId(), 3);
    EXPECT_EQ (comboBox ("Sample Type").getText(), "Squared Absolute");
    EXPECT_EQ (comboBox ("Wave Type").getNumItems(), 7);
    EXPECT_EQ (comboBox ("Wave Type").getItemText (6), "Square");

    comboBox ("Sample Type").setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (getParameter (processor, "Sample Type"), 0.0f);
}

// Each captioned row of the table has its widget in the editor's order, captioned with the
// row's image and showing the row's unit or choices; the rows the editor does not show have none.
TEST_F (EditorTest, EveryRowOfTheTableHasItsWidget)
{
    const auto order = ParameterTable::captionedInEditorOrder();
    const auto controls = editor->leftControls + editor->middleControls + editor->rightControls;
    ASSERT_EQ (controls.size(), order.size());

    for (size_t i = 0; i < order.size(); ++i)
    {
        const auto& row = ParameterTable::rows[order[i]];
        SCOPED_TRACE (std::string (row.id));

        EXPECT_EQ (editor->controlFor (row.id), controls[i]);
        EXPECT_EQ (editor->captionImages[i].artwork.getItem(), row.icon);

        if (auto* box = dynamic_cast<juce::ComboBox*> (controls[i]))
        {
            EXPECT_EQ ((size_t) box->getNumItems(), row.numChoices);
        }
        else
        {
            EXPECT_EQ (dynamic_cast<juce::Slider&> (*controls[i]).getTextValueSuffix(), juce::String (std::string (row.suffix)));
        }
    }

    for (const auto& row : ParameterTable::rows)
    {
        if (! row.isCaptioned())
        {
            EXPECT_EQ (editor->controlFor (row.id), nullptr) << row.id;
        }
    }

    EXPECT_EQ (editor->bendRange.getTextValueSuffix(), " st");
}

TEST_F (EditorTest, SliderValueBoxTakesTheRightQuarter)
{
    CustomSlider slider (processor, "Gain", " dB");
    slider.setSize (150, 20);
    EXPECT_EQ (slider.getTextBoxWidth(), 37);
    EXPECT_EQ (slider.getTextBoxHeight(), 20);
    EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::TextBoxRight);
    EXPECT_FALSE (slider.isTextBoxEditable() == false);

    slider.setSize (3, 20);
    EXPECT_EQ (slider.getTextBoxWidth(), 0);
}

TEST_F (EditorTest, DoubleClickReturnsToTheDefault)
{
    setParameter (processor, "Attack", 3.0f);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_NEAR (slider ("Attack").getValue(), 3.0, 1.0e-6);

    slider ("Attack").mouseDoubleClick (eventFor (slider ("Attack")));
    EXPECT_FLOAT_EQ (getParameter (processor, "Attack"), 0.08f);
}

TEST_F (EditorTest, UnboundSliderChangesNoParameter)
{
    const auto before = processor.valueTreeState.copyState().toXmlString();
    CustomSlider slider (processor, "No such parameter", " x");
    EXPECT_EQ (slider.getTextValueSuffix(), " x");
    EXPECT_EQ (slider.getHelpText(), "No such parameter");
    slider.setValue (7.5);
    EXPECT_EQ (slider.getValue(), 7.5);
    EXPECT_EQ (processor.valueTreeState.copyState().toXmlString(), before);
}

TEST_F (EditorTest, LabelsUseTheEmbeddedTypeface)
{
    CustomLabel heading ("Heading", Heading);
    CustomLabel description ("", Description);
    heading.setSize (200, 24);
    description.setSize (200, 24);

    EXPECT_FLOAT_EQ (heading.getFont().getHeight(), 19.0f);
    EXPECT_FLOAT_EQ (description.getFont().getHeight(), 19.0f);
    EXPECT_EQ (heading.getFont().getTypefacePtr()->getName(), "Inter");
    EXPECT_EQ (heading.getFont().getTypefacePtr()->getStyle(), "Light");
    EXPECT_EQ (description.getFont().getTypefacePtr()->getStyle(), "Medium");
}

TEST (EditorAssets, EveryItemDecodes)
{
    for (int item = 2; item <= 28; ++item)
    {
        ASSERT_NE (getAsset (item).data, nullptr) << item;
        const auto drawing = loadDrawing (item);
        ASSERT_NE (drawing, nullptr) << item;

        // Aspect ratios: the logo is wide, loudspeaker, rings and stereo icons a little tall.
        const auto canvas = canvasOf (*drawing);
        const auto aspect = (double) canvas.getWidth() / canvas.getHeight();
        const auto expected = item == 13 ? 3067.0 / 778.0 : (item == 12 || item == 19 || item == 23) ? 1025.0 / 1040.0 : 1.0;
        EXPECT_NEAR (aspect, expected, 0.02) << item;
    }

    EXPECT_EQ (loadDrawing (1), nullptr);
    EXPECT_EQ (loadDrawing (29), nullptr);
    EXPECT_EQ (getAsset (29).data, nullptr);

    for (const auto& [item, style] : { std::pair { 0, "Light" }, std::pair { 1, "Medium" } })
    {
        const auto asset = getAsset (item);
        const auto typeface = juce::Typeface::createSystemTypefaceFor (asset.data, (size_t) asset.size);
        ASSERT_NE (typeface, nullptr);
        EXPECT_EQ (typeface->getName(), "Inter");
        EXPECT_EQ (typeface->getStyle(), style);
    }
}

TEST (EditorAssets, ColourSchemesDifferOnlyInTheAccent)
{
    const auto orange = makeLookAndFeel (juce::Colour (0xffff7738))->getCurrentColourScheme();
    const auto teal = makeLookAndFeel (juce::Colour (0xff00d1bb))->getCurrentColourScheme();
    using Scheme = juce::LookAndFeel_V4::ColourScheme;

    for (int i = 0; i < Scheme::numColours; ++i)
    {
        const auto colour = (Scheme::UIColour) i;
        if (colour == Scheme::highlightedFill)
            EXPECT_NE (orange.getUIColour (colour), teal.getUIColour (colour));
        else
            EXPECT_EQ (orange.getUIColour (colour), teal.getUIColour (colour)) << i;
    }

    EXPECT_EQ (orange.getUIColour (Scheme::windowBackground), juce::Colour (0xff221c24));
    EXPECT_EQ (orange.getUIColour (Scheme::outline), juce::Colour (0x00000000));
    EXPECT_EQ (orange.getUIColour (Scheme::highlightedFill), juce::Colour (0xffff7738));
}

//==============================================================================
TEST_F (EditorTest, WaveDisplayShowsThePreviewWhileNothingSounds)
{
    auto& display = editor->waveDisplay;
    EXPECT_EQ (display.chooseWave(), InitialShapes::generate (0, 0.0f, 0.0f).vector());

    setParameter (processor, "Wave Type", 5.0f);
    setParameter (processor, "Wave Shift", 0.5f);
    display.createComponentSnapshot (display.getLocalBounds()); // a repaint refreshes its settings
    EXPECT_EQ (display.chooseWave(), InitialShapes::generate (5, 0.5f, 0.0f).vector());
}

TEST_F (EditorTest, WaveDisplayMovesOnWhenTheShownVoiceFallsSilent)
{
    setParameter (processor, "Release", 0.001f);
    playBlocks ({ juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100) }, 2);

    auto& engine = processor.voicePool;
    auto& display = editor->waveDisplay;
    auto* first = engine.display.shown();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (engine.getDisplayedVoice(), first);

    // A voice hands its wave over only once the display has asked for it: at the end of the
    // next block.
    EXPECT_TRUE (display.chooseWave().empty());
    playBlocks ({}, 1);
    EXPECT_EQ (display.chooseWave(), first->getWave().values());

    // The shown voice goes quiet while the other still sounds: nothing is shown until the engine
    // has moved on, at the end of its next block, and the new voice has handed its wave over.
    first->silence();
    auto* second = engine.display.waiting (0);
    EXPECT_TRUE (display.chooseWave().empty());
    playBlocks ({}, 1);
    EXPECT_EQ (engine.getDisplayedVoice(), second);
    EXPECT_TRUE (display.chooseWave().empty());
    playBlocks ({}, 1);
    EXPECT_EQ (display.chooseWave(), second->getWave().values());

    // Nothing sounding: the preview.
    playBlocks ({ juce::MidiMessage::noteOff (1, 60), juce::MidiMessage::noteOff (1, 64) }, 20);
    EXPECT_EQ (engine.getDisplayedVoice(), nullptr);
    EXPECT_EQ (display.chooseWave(), InitialShapes::generate (0, 0.0f, 0.0f).vector());
}

TEST (WaveDisplay, EmptyWaveDrawsNothing)
{
    juce::Image image (juce::Image::ARGB, 100, 60, true);
    {
        juce::Graphics g (image);
        WaveDisplay::drawLine (g, image.getBounds(), {}, juce::ColourGradient (juce::Colours::red, 0, 0, juce::Colours::blue, 0, 60, false));
    }

    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0);

    {
        juce::Graphics g (image);
        WaveDisplay::drawLine (g, image.getBounds(), list<float> (128, [] (size_t) { return 0.0f; }),
                                      juce::ColourGradient (juce::Colours::red, 0, 0, juce::Colours::blue, 0, 60, false));
    }

    // A flat line at 0.587 of the height.
    EXPECT_GT (image.getPixelAt (50, 35).getAlpha(), 200);
    EXPECT_EQ (image.getPixelAt (50, 10).getAlpha(), 0);
}

//==============================================================================
namespace
{
/** The rows the modulation page shows, in the table's order. */
std::vector<const ParameterTable::Row*> modulationRows()
{
    std::vector<const ParameterTable::Row*> rows;
    for (const auto& row : ParameterTable::rows)
        if (row.section == ParameterTable::Section::modulation)
            rows.push_back (&row);
    return rows;
}

/** Where `component` lies in the editor. */
R boundsIn (const juce::Component& editor, juce::Component& component)
{
    return editor.getLocalArea (&component, component.getLocalBounds());
}

void runMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

const juce::String whyNotThePotential = "The potential is one for all voices: only the mod wheel, channel pressure, slide and a free-running LFO reach it";
} // namespace

// One click on a tab shows its page beside the display: the main page's rows, captions and
// headings, or the modulation page. The display, its top bar and the help line stay. The tabs
// sit in the display's top bar, under the switch and the knob.
TEST_F (EditorTest, PageTabsSwitchThePagesInOneClick)
{
    auto& tabs = editor->pageTabs;
    const auto display = editor->waveDisplay.getBounds();
    EXPECT_TRUE (display.contains (tabs.getBounds())) << tabs.getBounds().toString();
    EXPECT_LT (tabs.getBottom(), display.getY() + display.getHeight() / 3);
    EXPECT_GE (tabs.getY(), editor->bendRange.getBottom());
    EXPECT_EQ (tabs.getX(), editor->antiAliasing.getX());
    EXPECT_EQ (tabs.getRight(), editor->bendRange.getRight());
    EXPECT_EQ (tabs.getBounds(), R (391, 45, 171, 28));

    const std::vector<juce::Component*> always { &editor->waveDisplay, &editor->presetSelector, &editor->antiAliasing, &editor->bendRange,
                                                 &tabs, &editor->descriptionLabel, &editor->updateButton, &editor->websiteButton, &editor->donateButton };
    ASSERT_EQ (editor->mainPage.size(), 27u + 27u + 6u);

    const auto showsModulation = [&] (bool modulation)
    {
        editor->mainPage.forEach ([modulation] (juce::Component* c) { EXPECT_EQ (c->isVisible(), ! modulation) << c->getName(); });
        EXPECT_EQ (editor->modulationPage.isVisible(), modulation);
        EXPECT_EQ (tabs.modulationTab.getToggleState(), modulation);
        EXPECT_EQ (tabs.mainTab.getToggleState(), ! modulation);

        for (auto* c : always)
            EXPECT_TRUE (c->isVisible()) << c->getName();
    };

    showsModulation (false);

    tabs.modulationTab.triggerClick();
    runMessages (20);
    showsModulation (true);

    // Clicking the lit tab again leaves its page.
    tabs.modulationTab.triggerClick();
    runMessages (20);
    showsModulation (true);

    tabs.mainTab.triggerClick();
    runMessages (20);
    showsModulation (false);
}

// The modulation page spans the window above the help line and leaves the display uncovered:
// the slots under it from the main page's first heading down, the LFO and MPE in the right
// column where the envelope's and filter's headings are. No widget overlaps another.
TEST_F (EditorTest, ModulationPageLiesUnderAndBesideTheDisplay)
{
    editor->pageTabs.setPage (PageTabs::Page::modulation, juce::sendNotificationSync);
    auto& page = editor->modulationPage;
    EXPECT_EQ (page.getBounds(), R (0, 0, 850, 618));

    EXPECT_EQ (boundsIn (*editor, page.slotsHeading), editor->waveHeading.getBounds().withWidth (557));
    EXPECT_EQ (boundsIn (*editor, page.lfoHeading), editor->envelopeHeading.getBounds());
    EXPECT_EQ (boundsIn (*editor, *page.slots[0]), R (10, 314, 547, 28));
    EXPECT_EQ (boundsIn (*editor, *page.slots[5]), R (10, 504, 547, 28));
    EXPECT_EQ (boundsIn (*editor, *page.controlFor ("LFO Shape")), R (686, 48, 154, 28));
    EXPECT_EQ (boundsIn (*editor, *page.captionFor ("LFO Shape")), R (577, 48, 99, 28));
    EXPECT_EQ (boundsIn (*editor, page.mpeHeading).getY(), 216);

    std::vector<juce::Component*> parts { &page.slotsHeading, &page.lfoHeading, &page.mpeHeading, &page.note };
    for (const auto* row : modulationRows())
    {
        parts.push_back (page.controlFor (row->id));
        if (auto* caption = page.captionFor (row->id))
            parts.push_back (caption);
    }
    for (auto& slot : page.slots)
        parts.push_back (&slot->number);

    ASSERT_EQ (parts.size(), 4u + 24u + 6u + 6u);
    const auto above = R (0, 0, 850, editor->descriptionLabel.getY());

    for (size_t i = 0; i < parts.size(); ++i)
    {
        const auto bounds = boundsIn (*editor, *parts[i]);
        SCOPED_TRACE (bounds.toString().toStdString());
        EXPECT_FALSE (bounds.isEmpty());
        EXPECT_TRUE (above.contains (bounds));
        EXPECT_FALSE (bounds.intersects (editor->waveDisplay.getBounds()));

        for (size_t k = i + 1; k < parts.size(); ++k)
            EXPECT_FALSE (bounds.intersects (boundsIn (*editor, *parts[k]))) << boundsIn (*editor, *parts[k]).toString();
    }

    // Left to right in a slot: number, source, destination, amount.
    const auto& slot = *page.slots[2];
    EXPECT_LT (slot.number.getRight(), slot.source.getX());
    EXPECT_LT (slot.source.getRight(), slot.destination.getX());
    EXPECT_LT (slot.destination.getRight(), slot.amount.getX());
    EXPECT_EQ (slot.number.getText(), "3");
}

// Each row of the modulation section has its widget on the page and none on the main page: a
// list with the row's choices, a knob or slider with its unit, or a tick box. The help line
// shows the row's text over the widget, over its parts and over its caption.
TEST_F (EditorTest, EveryModulationRowHasItsWidgetAndHelp)
{
    auto& page = editor->modulationPage;
    const auto rows = modulationRows();
    ASSERT_EQ (rows.size(), 24u);
    std::vector<juce::Component*> seen;

    const auto helpOver = [this] (juce::Component& component)
    {
        editor->mouseEnter (eventFor (component));
        const auto text = editor->descriptionLabel.getText();
        editor->mouseExit (eventFor (component));
        return text;
    };

    for (const auto* row : rows)
    {
        SCOPED_TRACE (std::string (row->id));
        const auto help = HostParameters::textOf (row->help);
        EXPECT_TRUE (help.isNotEmpty());

        auto* widget = page.controlFor (row->id);
        ASSERT_NE (widget, nullptr);
        EXPECT_TRUE (page.isParentOf (widget));
        EXPECT_EQ (std::count (seen.begin(), seen.end(), widget), 0);
        seen.push_back (widget);
        EXPECT_EQ (editor->controlFor (row->id), nullptr);

        switch (row->kind)
        {
            case ParameterTable::Kind::choice:
            {
                auto* box = dynamic_cast<juce::ComboBox*> (widget);
                ASSERT_NE (box, nullptr);
                ASSERT_EQ ((size_t) box->getNumItems(), row->numChoices);
                EXPECT_EQ (box->getItemText ((int) row->numChoices - 1), HostParameters::textOf (row->choices[row->numChoices - 1]));
                break;
            }
            case ParameterTable::Kind::number:
            {
                auto* knob = dynamic_cast<juce::Slider*> (widget);
                ASSERT_NE (knob, nullptr);
                EXPECT_TRUE (knob->isRotary());
                EXPECT_EQ (knob->getTextValueSuffix(), HostParameters::textOf (row->suffix));

                // The amounts' 0 at the top of the arc, half way round.
                if (row->start == -row->end)
                {
                    EXPECT_DOUBLE_EQ (knob->valueToProportionOfLength (0.0), 0.5);
                }
                break;
            }
            case ParameterTable::Kind::toggle:
                EXPECT_NE (dynamic_cast<juce::ToggleButton*> (widget), nullptr);
                break;
        }

        EXPECT_EQ (helpOver (*widget), help);

        for (auto* part : widget->getChildren())
            EXPECT_EQ (helpOver (*part), help);

        if (auto* caption = page.captionFor (row->id))
        {
            EXPECT_EQ (helpOver (*caption), help);
        }
    }

    EXPECT_EQ (helpOver (*page.controlFor ("Mod 4 Amount")), "Modulation 4 amount: how far the source moves the destination, and which way");
    EXPECT_EQ (dynamic_cast<juce::Slider&> (*page.controlFor ("Mod 4 Amount")).getTextFromValue (-12.5), "-12.5 %");

    juce::StringArray headingHelp;
    for (auto* heading : { &page.slotsHeading, &page.lfoHeading, &page.mpeHeading })
        headingHelp.addIfNotAlreadyThere (helpOver (*heading));
    headingHelp.removeEmptyStrings();
    EXPECT_EQ (headingHelp.size(), 3);
}

// Each widget of the page moves its parameter, and the host's moves show on the page.
TEST_F (EditorTest, ModulationControlsAndParametersAgree)
{
    auto& page = editor->modulationPage;

    for (const auto* row : modulationRows())
    {
        SCOPED_TRACE (std::string (row->id));
        const auto id = HostParameters::idOf (*row);
        auto* widget = page.controlFor (row->id);
        ASSERT_NE (widget, nullptr);

        // Away from the default: the last choice, the start of the range, the switch flipped;
        // then the host takes it elsewhere.
        const auto byPage = row->kind == ParameterTable::Kind::choice ? (float) row->numChoices - 1.0f
                          : row->kind == ParameterTable::Kind::toggle ? 1.0f - row->defaultValue
                                                                     : row->start;
        const auto byHost = row->kind == ParameterTable::Kind::choice ? 1.0f
                          : row->kind == ParameterTable::Kind::toggle ? row->defaultValue
                                                                     : row->end;
        ASSERT_NE (byPage, getParameter (processor, id));

        const auto shown = [widget]
        {
            if (auto* box = dynamic_cast<juce::ComboBox*> (widget))
                return (float) box->getSelectedItemIndex();
            if (auto* slider = dynamic_cast<juce::Slider*> (widget))
                return (float) slider->getValue();
            return dynamic_cast<juce::Button&> (*widget).getToggleState() ? 1.0f : 0.0f;
        };

        if (auto* box = dynamic_cast<juce::ComboBox*> (widget))
            box->setSelectedItemIndex ((int) byPage, juce::sendNotificationSync);
        else if (auto* slider = dynamic_cast<juce::Slider*> (widget))
            slider->setValue (byPage, juce::sendNotificationSync);
        else
            dynamic_cast<juce::Button&> (*widget).setToggleState (byPage != 0.0f, juce::sendNotificationSync);

        EXPECT_FLOAT_EQ (getParameter (processor, id), byPage);

        setParameter (processor, id, byHost);
        runMessages (10);
        EXPECT_FLOAT_EQ (getParameter (processor, id), byHost);
        EXPECT_FLOAT_EQ (shown(), byHost);
    }
}

// A slot from a source of each note's own to a potential does nothing: the page dims its knob,
// whose help says why, and the note under the slots names it. Sources that are one for all
// voices reach the potential, and a per-note source reaches any other destination.
TEST_F (EditorTest, ASlotThatCannotReachThePotentialSaysWhy)
{
    struct Case
    {
        const char* source;
        const char* destination;
        bool lfoRetriggers;
        bool explained;
    };

    const Case cases[] = {
        { "Velocity", "Potential Amount 1", false, true },
        { "Note", "Potential Amount 2", false, true },
        { "Random", "Potential Amount 1", false, true },
        { "Position", "Potential Amount 2", false, true },
        { "Momentum", "Potential Amount 1", false, true },
        { "LFO", "Potential Amount 2", true, true },
        { "LFO", "Potential Amount 2", false, false },
        { "Mod Wheel", "Potential Amount 1", true, false },
        { "Pressure", "Potential Amount 2", false, false },
        { "Slide", "Potential Amount 1", false, false },
        { "Velocity", "Filter Frequency", false, false },
        { "Momentum", "Wave Shift", false, false },
        { "Off", "Potential Amount 1", false, false },
    };

    const auto indexIn = [] (const auto& names, const char* name)
    {
        return (float) (std::find (names.begin(), names.end(), name) - names.begin());
    };

    auto& page = editor->modulationPage;
    auto& slot = *page.slots[2];

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.source) + " to " + c.destination + (c.lfoRetriggers ? ", retriggered" : ""));
        setParameter (processor, "LFO Retrigger", c.lfoRetriggers ? 1.0f : 0.0f);
        setParameter (processor, "Mod 3 Source", indexIn (ParameterTable::modulationSources, c.source));
        setParameter (processor, "Mod 3 Destination", indexIn (ParameterTable::modulationDestinations, c.destination));
        setParameter (processor, "Mod 3 Amount", 50.0f);
        runMessages (10);

        EXPECT_EQ (slot.amount.getAlpha() < 1.0f, c.explained);
        EXPECT_EQ (page.note.isVisible(), c.explained);

        editor->mouseEnter (eventFor (slot.amount));
        EXPECT_EQ (editor->descriptionLabel.getText(),
                   c.explained ? whyNotThePotential : "Modulation 3 amount: how far the source moves the destination, and which way");

        if (c.explained)
        {
            EXPECT_EQ (page.note.getText(), "Modulation 3 does nothing. " + whyNotThePotential);
        }

        for (auto& other : page.slots)
        {
            if (other.get() != &slot)
            {
                EXPECT_EQ (other->amount.getAlpha(), 1.0f);
            }
        }
    }

    // An LFO slot to a potential stops reaching it when the LFO is switched to restart with each
    // note on the page; the note names both slots.
    setParameter (processor, "LFO Retrigger", 0.0f);
    setParameter (processor, "Mod 3 Source", indexIn (ParameterTable::modulationSources, "Velocity"));
    setParameter (processor, "Mod 3 Destination", indexIn (ParameterTable::modulationDestinations, "Potential Amount 1"));
    setParameter (processor, "Mod 5 Source", indexIn (ParameterTable::modulationSources, "LFO"));
    setParameter (processor, "Mod 5 Destination", indexIn (ParameterTable::modulationDestinations, "Potential Amount 2"));
    runMessages (10);
    EXPECT_EQ (page.note.getText(), "Modulation 3 does nothing. " + whyNotThePotential);
    EXPECT_EQ (page.slots[4]->amount.getAlpha(), 1.0f);

    dynamic_cast<juce::Button&> (*page.controlFor ("LFO Retrigger")).setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (getParameter (processor, "LFO Retrigger"), 1.0f);
    EXPECT_EQ (page.note.getText(), "Modulations 3 and 5 do nothing. " + whyNotThePotential);
    EXPECT_LT (page.slots[4]->amount.getAlpha(), 1.0f);
}

// Where modulation moves a setting, its slider on the main page rings the value played: what the
// matrix makes of the slider's value and the destination's sum for the shown voice. The timer
// moves the ring as the sum moves, and takes it away when the sum is back at 0. Only the
// modulated slider has one.
TEST_F (EditorTest, ModulatedSlidersRingTheValuePlayed)
{
    using D = ModulationDestination;

    struct Case
    {
        D destination;
        const char* id;
        float setting, sum;
        double played;
    };

    const Case cases[] = {
        { D::filterFrequency, "Filter Frequency", 1000.0f, 0.5f, 8000.0 },            // three octaves up
        { D::simulationSpeed, "Simulated sec / Real sec", 42.0f, -0.25f, 21.0 },      // half as fast
        { D::stereoize, "Stereoize", 20.0f, 0.3f, 50.0 },                             // percent
        { D::waveShift, "Wave Shift", 0.2f, -0.5f, -0.3 },
        { D::waveScale, "Wave Scale", -0.5f, 1.0f, 0.5 },
        { D::potentialAmount1, "Potential Amount 1", 10.0f, 0.25f, 35.0 },
        { D::potentialAmount2, "Potential Amount 2", -50.0f, -1.0f, -100.0 },         // held at the range's end
    };

    auto& sums = processor.voicePool.modulation.shownSums;

    const auto ringed = [this] (const char* id) { return dynamic_cast<CustomSlider&> (slider (id)).getModulatedValue().has_value(); };
    const auto pixelsIn = [] (const juce::Image& image, juce::Rectangle<float> area)
    {
        std::vector<juce::uint32> pixels;
        for (auto y = (int) area.getY(); y < (int) area.getBottom(); ++y)
            for (auto x = (int) area.getX(); x < (int) area.getRight(); ++x)
                pixels.push_back (image.getPixelAt (x, y).getARGB());
        return pixels;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto& s = dynamic_cast<CustomSlider&> (slider (c.id));
        setParameter (processor, c.id, c.setting);
        runMessages (50);
        EXPECT_FALSE (s.getModulatedValue().has_value());
        EXPECT_TRUE (s.getModulationRing().isEmpty());
        const auto unmodulated = s.createComponentSnapshot (s.getLocalBounds());

        sums[(size_t) c.destination] = c.sum;
        runMessages (100);

        ASSERT_TRUE (s.getModulatedValue().has_value());
        EXPECT_NEAR (*s.getModulatedValue(), c.played, 1.0e-4 * std::max (1.0, std::abs (c.played)));

        // Drawn where the played value lies on the track.
        const auto ring = s.getModulationRing();
        EXPECT_FALSE (ring.isEmpty());
        EXPECT_NEAR (ring.getCentreX(), s.getPositionOfValue (c.played), 0.01);
        EXPECT_NE (pixelsIn (s.createComponentSnapshot (s.getLocalBounds()), ring), pixelsIn (unmodulated, ring));

        for (const auto& other : cases)
        {
            if (other.destination != c.destination)
            {
                EXPECT_FALSE (ringed (other.id)) << other.id;
            }
        }

        EXPECT_FALSE (ringed ("Filter Resonance"));

        sums[(size_t) c.destination] = 0.0f;
        runMessages (100);
        EXPECT_FALSE (s.getModulatedValue().has_value());
        EXPECT_TRUE (s.getModulationRing().isEmpty());
        EXPECT_EQ (pixelsIn (s.createComponentSnapshot (s.getLocalBounds()), ring), pixelsIn (unmodulated, ring));
    }

    // A ring follows its slider's value.
    setParameter (processor, "Filter Frequency", 500.0f);
    sums[(size_t) D::filterFrequency] = -1.0f / 6.0f;
    editor->modulationMarkers->refresh();
    EXPECT_NEAR (*dynamic_cast<CustomSlider&> (slider ("Filter Frequency")).getModulatedValue(), 250.0, 1.0e-3);
    setParameter (processor, "Filter Frequency", 4000.0f);
    editor->modulationMarkers->refresh();
    EXPECT_NEAR (*dynamic_cast<CustomSlider&> (slider ("Filter Frequency")).getModulatedValue(), 2000.0, 1.0e-2);
}

//==============================================================================
namespace
{
/** The zoom steps and the window's size at each. */
constexpr struct
{
    float zoom;
    int width, height;
} zoomSizes[] = {
    { 0.75f, 638, 488 },
    { 1.0f, 850, 650 },
    { 1.25f, 1063, 813 },
    { 1.5f, 1275, 975 },
    { 2.0f, 1700, 1300 },
};

/** The Zoom submenu's items: their texts, whether each is ticked, and their actions. */
struct ZoomItem
{
    juce::String text;
    bool ticked;
    std::function<void()> action;
};

std::vector<ZoomItem> zoomItems (const EditorMenu& menu)
{
    std::vector<ZoomItem> items;
    const auto whole = menu.buildMenu();

    for (juce::PopupMenu::MenuItemIterator it (whole); it.next();)
        if (it.getItem().text == "Zoom" && it.getItem().subMenu != nullptr)
            for (juce::PopupMenu::MenuItemIterator sub (*it.getItem().subMenu); sub.next();)
                items.push_back ({ sub.getItem().text, sub.getItem().isTicked, sub.getItem().action });

    return items;
}

/** Whether `component` and each of its parents up to `root` are visible. */
bool visibleIn (const juce::Component& root, const juce::Component* component)
{
    for (; component != nullptr && component != &root; component = component->getParentComponent())
        if (! component->isVisible())
            return false;

    return component == &root;
}

/** Pairs of `components` that are visible in `in` and overlap, named. */
std::vector<std::string> overlaps (const std::vector<juce::Component*>& components, const juce::Component& in)
{
    std::vector<std::string> found;

    for (size_t i = 0; i < components.size(); ++i)
        for (size_t k = i + 1; k < components.size(); ++k)
            if (visibleIn (in, components[i]) && visibleIn (in, components[k])
                && in.getLocalArea (components[i], components[i]->getLocalBounds())
                       .intersects (in.getLocalArea (components[k], components[k]->getLocalBounds())))
                found.push_back (std::to_string (i) + " " + components[i]->getName().toStdString() + " / "
                                 + std::to_string (k) + " " + components[k]->getName().toStdString());

    return found;
}

/** Every visible component under `root` that reaches outside `root`, named. */
void findOutside (const juce::Component& root, juce::Component& component, std::vector<std::string>& found)
{
    for (auto* child : component.getChildren())
    {
        if (! child->isVisible())
            continue;

        const auto bounds = root.getLocalArea (child, child->getLocalBounds());
        if (! root.getLocalBounds().contains (bounds))
            found.push_back (child->getName().toStdString() + " " + bounds.toString().toStdString());

        findOutside (root, *child, found);
    }
}
} // namespace

// The menu's Zoom submenu offers the five steps, ticks the window's, and a choice resizes the
// window to round (850 z) x round (650 z).
TEST_F (EditorTest, ZoomMenuResizesTheWindow)
{
    const auto items = zoomItems (editor->menu);
    ASSERT_EQ (items.size(), std::size (zoomSizes));

    const char* const texts[] = { "75 %", "100 %", "125 %", "150 %", "200 %" };

    for (size_t i = 0; i < items.size(); ++i)
    {
        EXPECT_EQ (items[i].text, texts[i]);
        EXPECT_EQ (items[i].ticked, zoomSizes[i].zoom == 1.0f) << texts[i];
    }

    for (size_t i = 0; i < items.size(); ++i)
    {
        zoomItems (editor->menu)[i].action();
        EXPECT_EQ (editor->getWidth(), zoomSizes[i].width) << texts[i];
        EXPECT_EQ (editor->getHeight(), zoomSizes[i].height) << texts[i];
        EXPECT_FLOAT_EQ (editor->getZoom(), (float) zoomSizes[i].width / 850.0f);

        const auto ticked = zoomItems (editor->menu);
        for (size_t k = 0; k < ticked.size(); ++k)
            EXPECT_EQ (ticked[k].ticked, k == i) << texts[i] << " " << texts[k];
    }

    // Another submenu joins through the hook, after Zoom.
    editor->menu.addSubMenus = [] (juce::PopupMenu& menu) { menu.addSubMenu ("Other", juce::PopupMenu()); };
    juce::StringArray names;
    const auto whole = editor->menu.buildMenu();
    for (juce::PopupMenu::MenuItemIterator it (whole); it.next();)
        names.add (it.getItem().text);
    EXPECT_EQ (names, juce::StringArray ({ "Zoom", "Other" }));
}

// The widgets grow with the zoom, as everything else does: the text of drop-down lists, value
// boxes and buttons, and the sliders' thumbs, each at its size at 100 % times the zoom (the
// framework would keep them at some 15 and 12 pixels at any size).
TEST_F (EditorTest, TextGrowsWithTheZoom)
{
    auto& list = comboBox ("Wave Type");
    auto& name = editor->presetSelector.name;
    const auto& toggle = editor->antiAliasing;

    for (const auto& size : zoomSizes)
    {
        editor->setZoom (size.zoom);
        SCOPED_TRACE (size.zoom);

        // The slider makes its value box afresh as it is laid out: it is looked up at each size.
        juce::Label* valueBoxFound = nullptr;
        for (auto* child : slider ("Attack").getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                valueBoxFound = label;
        ASSERT_NE (valueBoxFound, nullptr);
        auto& valueBox = *valueBoxFound;

        // The window's size is rounded to whole pixels: the zoom it shows is within a thousandth.
        EXPECT_NEAR (EditorLookAndFeel::zoomOf (toggle), size.zoom, 1.0e-3);
        EXPECT_NEAR (list.getLookAndFeel().getComboBoxFont (list).getHeight(), 16.0f * size.zoom, 0.02);
        EXPECT_NEAR (valueBox.getLookAndFeel().getLabelFont (valueBox).getHeight(), 15.0f * size.zoom, 0.02);
        EXPECT_NEAR (name.getLookAndFeel().getTextButtonFont (name, name.getHeight()).getHeight(), 16.0f * size.zoom, 0.02);
        EXPECT_NEAR (slider ("Attack").getLookAndFeel().getSliderThumbRadius (slider ("Attack")), 12.0f * size.zoom, 1.0f);

        // The help line and the headings size themselves, and keep doing so.
        EXPECT_FLOAT_EQ (editor->waveHeading.getLookAndFeel().getLabelFont (editor->waveHeading).getHeight(), editor->waveHeading.getFont().getHeight());
    }
}

namespace
{
/** The items of the menu's Tuning submenu: text and whether it is enabled. */
std::vector<std::pair<juce::String, bool>> tuningItems (const EditorMenu& menu)
{
    std::vector<std::pair<juce::String, bool>> items;
    const auto whole = menu.buildMenu();

    for (juce::PopupMenu::MenuItemIterator it (whole); it.next();)
        if (it.getItem().text == "Tuning" && it.getItem().subMenu != nullptr)
            for (juce::PopupMenu::MenuItemIterator sub (*it.getItem().subMenu); sub.next();)
                items.emplace_back (sub.getItem().text, sub.getItem().isEnabled);

    return items;
}
} // namespace

// The menu's Tuning submenu names the tuning in use; a loaded scale's name and description reach
// the help line; a refused file says why, naming its line, and the tuning stays; reset returns to
// the standard tuning.
TEST_F (EditorTest, TuningMenuLoadsAScaleAndSaysWhatItDid)
{
    const std::vector<std::pair<juce::String, bool>> standard {
        { "Tuning: twelve equal steps, A = 440 Hz", true },   // a section header
        { "Load scale (.scl)...", true },
        { "Load keyboard mapping (.kbm)...", true },
        { "Reset to standard tuning", false },
    };
    EXPECT_EQ (tuningItems (editor->menu), standard);

    juce::TemporaryFile scale (".scl"), broken (".scl");
    scale.getFile().replaceWithText ("! pelog.scl\nPelog, seven steps\n7\n120.0\n270.0\n540.0\n670.0\n785.0\n950.0\n2/1\n");
    broken.getFile().replaceWithText ("Broken\n3\n120.0\n");

    std::vector<std::pair<juce::String, bool>> reports;
    editor->tuningMenu.report = [&reports] (const juce::String& line, bool refused) { reports.emplace_back (line, refused); };

    editor->tuningMenu.loadScale (scale.getFile());
    const auto tuned = processor.getTuning().frequencies();
    EXPECT_NE (tuned, Tuning::standard());

    const auto summary = "Tuning: " + scale.getFile().getFileName() + " (Pelog, seven steps)";
    EXPECT_EQ (editor->getHelpText (&editor->menu), "Menu: the window's zoom, and the tuning. " + summary);
    EXPECT_EQ (tuningItems (editor->menu).front().first, summary);
    EXPECT_TRUE (tuningItems (editor->menu).back().second);

    editor->tuningMenu.loadScale (broken.getFile());
    EXPECT_EQ (processor.getTuning().frequencies(), tuned);

    editor->tuningMenu.reset();
    EXPECT_TRUE (processor.getTuning().isStandard());

    const std::vector<std::pair<juce::String, bool>> expected {
        { summary, false },
        { "Not loaded, the tuning stays: " + broken.getFile().getFileName() + ": line 2: a degree count of 3, but 1 pitch follows", true },
        { "Tuning: twelve equal steps, A = 440 Hz", false },
    };
    EXPECT_EQ (reports, expected);
}

// At each step, on both pages, every visible component lies inside the window and no two of
// these overlap: on the main page the section headings, the caption icons and the rows' controls
// with the display and the bottom strip (help line, menu, link buttons); the display's top bar
// (presets, switch, knob, page tabs) among themselves, inside the display; on the modulation page
// its headings, slots, captions, widgets and note with the display and the bottom strip.
TEST_F (EditorTest, EveryZoomStepLaysOutWithoutOverlaps)
{
    const std::vector<juce::Component*> strip { &editor->descriptionLabel, &editor->menu, &editor->donateButton, &editor->websiteButton, &editor->updateButton };
    const std::vector<juce::Component*> topBar { &editor->presetSelector, &editor->antiAliasing, &editor->bendRange, &editor->pageTabs };

    for (const auto& size : zoomSizes)
    {
        SCOPED_TRACE (size.zoom);
        editor->setZoom (size.zoom);
        ASSERT_EQ (editor->getLocalBounds(), R (0, 0, size.width, size.height));

        for (const auto page : { PageTabs::Page::main, PageTabs::Page::modulation })
        {
            SCOPED_TRACE (page == PageTabs::Page::main ? "main page" : "modulation page");
            editor->pageTabs.setPage (page, juce::sendNotificationSync);

            std::vector<std::string> outside;
            findOutside (*editor, *editor, outside);
            EXPECT_TRUE (outside.empty()) << outside.front();

            auto pageParts = strip;
            pageParts.push_back (&editor->waveDisplay);

            if (page == PageTabs::Page::main)
            {
                editor->mainPage.forEach ([&pageParts] (juce::Component* c) { pageParts.push_back (c); });
                EXPECT_EQ (pageParts.size(), 6u + 27 + 27 + 6); // strip and display, controls, captions, headings
            }
            else
            {
                for (auto* c : editor->modulationPage.getChildren())
                    pageParts.push_back (c);
            }

            const auto shown = std::count_if (pageParts.begin(), pageParts.end(), [this] (auto* c) { return visibleIn (*editor, c); });
            EXPECT_EQ (shown, page == PageTabs::Page::main ? 66 : 27); // the modulation page's note is hidden

            const auto pageOverlaps = overlaps (pageParts, *editor);
            EXPECT_TRUE (pageOverlaps.empty()) << pageOverlaps.front();

            const auto barOverlaps = overlaps (topBar, *editor);
            EXPECT_TRUE (barOverlaps.empty()) << barOverlaps.front();

            for (auto* c : topBar)
                EXPECT_TRUE (editor->waveDisplay.getBounds().contains (c->getBounds())) << c->getBounds().toString();
        }
    }
}

// The choice is kept for the player: a new editor opens at the zoom last chosen, and at 100 %
// where the kept file is damaged.
TEST_F (EditorTest, ANewEditorOpensAtTheRememberedZoom)
{
    EXPECT_EQ (EditorSettings().getFile(), configHome.getFolder().getChildFile ("vornelo/editor.settings"));
    EXPECT_FALSE (EditorSettings().getFile().exists());

    zoomItems (editor->menu)[3].action(); // 150 %
    EXPECT_EQ (editor->getWidth(), 1275);
    EXPECT_EQ (EditorSettings().loadZoom(), 1.5f);

    {
        VorneloAudioProcessorEditor another (processor);
        EXPECT_EQ (another.getBounds(), R (0, 0, 1275, 975));
        EXPECT_TRUE (zoomItems (another.menu)[3].ticked);
    }

    ASSERT_TRUE (EditorSettings().getFile().replaceWithText ("zoom = 17\n"));
    VorneloAudioProcessorEditor damaged (processor);
    EXPECT_EQ (damaged.getBounds(), R (0, 0, 850, 650));
}

// A host (or the corner) resizes the window through its constrainer: always in the proportions
// of 850 x 650, between the sizes of 75 % and 200 %.
TEST_F (EditorTest, HostResizeKeepsTheAspectRatio)
{
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 638);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1700);

    const R requests[] = { { 0, 0, 1200, 700 }, { 0, 0, 900, 1200 }, { 0, 0, 100, 100 }, { 0, 0, 4000, 3000 }, { 0, 0, 1063, 813 }, { 0, 0, 700, 650 } };

    for (const auto& request : requests)
    {
        editor->setBoundsConstrained (request);
        const auto w = editor->getWidth(), h = editor->getHeight();
        EXPECT_NEAR ((double) h, w * 650.0 / 850.0, 1.0) << request.toString() << " -> " << w << " x " << h;
        EXPECT_GE (w, 638) << request.toString();
        EXPECT_LE (w, 1700) << request.toString();
    }
}

// The host's scale factor is the framework's transform and stays apart from the zoom: the
// window keeps its logical size and the zoom, and scaling never reaches the layout.
TEST_F (EditorTest, HostScaleFactorMultipliesTheZoomOnce)
{
    editor->setZoom (1.5f);
    const auto captionBounds = editor->captionImages[0].getBounds();

    editor->setScaleFactor (2.0f);
    EXPECT_EQ (editor->getBounds(), R (0, 0, 1275, 975));
    EXPECT_EQ (editor->getTransform(), juce::AffineTransform::scale (2.0f));
    EXPECT_FLOAT_EQ (editor->getZoom(), 1.5f);
    EXPECT_EQ (editor->captionImages[0].getBounds(), captionBounds);
    EXPECT_EQ (editor->getScreenBounds().getWidth(), 2550);

    editor->setScaleFactor (1.0f);
    EXPECT_EQ (editor->getTransform(), juce::AffineTransform());
}

// The caption icons, the link buttons and the logo are rendered for the pixels they cover: the
// size shown times the display's scale. At 200 % a caption has twice the pixels of 100 % (to the
// layout's rounding); at 100 % on a 2x display, exactly twice.
TEST_F (EditorTest, IconsAreRenderedForThePixelsTheyCover)
{
    const auto renderedAt = [this] (float zoom, float displayScale)
    {
        editor->setZoom (zoom);
        editor->createComponentSnapshot (editor->getLocalBounds(), true, displayScale);
        return std::array<juce::Rectangle<int>, 3> { editor->captionImages[0].artwork.getRendered().getBounds(),
                                                     editor->donateButton.artwork.getRendered().getBounds(),
                                                     editor->captionImages[0].getLocalBounds() };
    };

    const auto [caption100, button100, shown100] = renderedAt (1.0f, 1.0f);
    EXPECT_EQ (caption100.getWidth(), shown100.getWidth());
    EXPECT_EQ (caption100, R (0, 0, 28, 28));
    EXPECT_EQ (button100, R (0, 0, 22, 22));

    const auto [caption200, button200, shown200] = renderedAt (2.0f, 1.0f);
    EXPECT_EQ (caption200.getWidth(), shown200.getWidth());
    EXPECT_NEAR (caption200.getWidth(), 2 * caption100.getWidth(), 1);
    EXPECT_NEAR (button200.getWidth(), 2 * button100.getWidth(), 2);

    const auto [captionOnHiDpi, buttonOnHiDpi, shownOnHiDpi] = renderedAt (1.0f, 2.0f);
    EXPECT_EQ (captionOnHiDpi, R (0, 0, 56, 56));
    EXPECT_EQ (buttonOnHiDpi, R (0, 0, 44, 44));
    juce::ignoreUnused (shownOnHiDpi);
}

// The wave display draws at its size: its lines keep their weight in proportion at every zoom.
TEST_F (EditorTest, WaveDisplayDrawsAtItsSize)
{
    for (const auto& size : zoomSizes)
    {
        editor->setZoom (size.zoom);
        const auto shot = editor->waveDisplay.createComponentSnapshot (editor->waveDisplay.getLocalBounds());
        EXPECT_EQ (shot.getBounds(), editor->waveDisplay.getLocalBounds()) << size.zoom;
        EXPECT_NEAR (editor->waveDisplay.lineThickness(), 5.0f * size.zoom, 0.15f) << size.zoom;
    }
}

//==============================================================================
TEST_F (EditorTest, ScreenshotWithANoteSounding)
{
    setParameter (processor, "Potential Amount 1", 0.3f);
    playBlocks ({ juce::MidiMessage::noteOn (1, 57, (juce::uint8) 110) }, 60);

    // The display asks for the voice's wave; the next block hands it over.
    editor->waveDisplay.chooseWave();
    playBlocks ({}, 1);

    const auto shot = screenshotInAWindow ("editor-screenshot.png");
    EXPECT_EQ (shot.getWidth(), 850);
    EXPECT_EQ (shot.getHeight(), 650);
}

// The modulation page with an LFO on the filter, the mod wheel on a potential and each note's
// velocity on the other, which the page explains.
TEST_F (EditorTest, ScreenshotOfTheModulationPage)
{
    for (const auto& [id, value] : { std::pair { "Mod 1 Source", 6.0f }, std::pair { "Mod 1 Destination", 3.0f }, std::pair { "Mod 1 Amount", 40.0f },
                                     std::pair { "Mod 2 Source", 3.0f }, std::pair { "Mod 2 Destination", 8.0f }, std::pair { "Mod 2 Amount", 25.0f },
                                     std::pair { "Mod 3 Source", 1.0f }, std::pair { "Mod 3 Destination", 9.0f }, std::pair { "Mod 3 Amount", -60.0f } })
        setParameter (processor, id, value);

    playBlocks ({ juce::MidiMessage::noteOn (1, 57, (juce::uint8) 110) }, 60);
    editor->waveDisplay.chooseWave();
    playBlocks ({}, 1);
    editor->pageTabs.modulationTab.triggerClick();

    const auto shot = screenshotInAWindow ("editor-modulation-screenshot.png");
    EXPECT_EQ (shot.getWidth(), 850);
    EXPECT_EQ (shot.getHeight(), 650);
    EXPECT_TRUE (editor->modulationPage.isVisible());
    EXPECT_TRUE (editor->modulationPage.note.isVisible());
    EXPECT_FALSE (editor->waveHeading.isVisible());
}

// The window at 200 %, with a note sounding, in a window as the player sees it.
TEST_F (EditorTest, ScreenshotAtTwoHundredPercent)
{
    setParameter (processor, "Potential Amount 1", 0.3f);
    playBlocks ({ juce::MidiMessage::noteOn (1, 57, (juce::uint8) 110) }, 60);
    editor->waveDisplay.chooseWave();
    playBlocks ({}, 1);
    editor->chooseZoom (2.0f);

    const auto shot = screenshotInAWindow ("editor-screenshot-200.png", 1700, 1300);
    EXPECT_EQ (shot.getWidth(), 1700);
    EXPECT_EQ (shot.getHeight(), 1300);
    EXPECT_EQ (editor->captionImages[0].artwork.getRendered().getWidth(), editor->captionImages[0].getWidth());
}

namespace
{
/** Counts its paints. Laid over a component as its child, it is painted whenever that is. */
struct PaintCounter : public juce::Component
{
    PaintCounter() { setInterceptsMouseClicks (false, false); }
    void paint (juce::Graphics&) override { ++paints; }

    int paints = 0;
};
} // namespace

// A host opens and closes the editor again and again while audio plays. While it is open in a
// window, the display repaints itself on its timer; once the editor is closed, nothing of it is
// reached any more: the host moves every parameter, changes program and restores a state, and
// finally deletes the processor while the message loop runs on. A listener or timer left
// behind would be called on a deleted object there, which the sanitizer build reports.
TEST (EditorLifetime, OpensAndClosesWhileAudioRuns)
{
    VorneloAudioProcessorEditor::registerAsEditor();
    auto processor = std::make_unique<VorneloAudioProcessor>();
    processor->setRateAndBufferSizeDetails (44100.0, 128);
    processor->prepareToPlay (44100.0, 128);

    std::atomic<bool> running { true }, allFinite { true };
    std::atomic<int> soundingBlocks { 0 };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 128);
        juce::MidiBuffer midi;

        for (int block = 0; running; ++block)
        {
            midi.clear();
            if (block % 7 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 48 + block % 24, (juce::uint8) 100), block % 128);
            if (block % 11 == 0)
                midi.addEvent (juce::MidiMessage::noteOff (1, 48 + (block + 9) % 24), 5);
            processor->processBlock (buffer, midi);

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < 128; ++i)
                    if (! std::isfinite (buffer.getSample (channel, i)))
                        allFinite = false;

            if (buffer.getMagnitude (0, 128) > 0.0f)
                ++soundingBlocks;

            // At a device's pace (128 samples at 44.1 kHz): a loop as fast as it can go would take
            // a core of the two a test machine may have, and starve the display's timer.
            std::this_thread::sleep_for (std::chrono::microseconds (2900));
        }
    });

    auto* const messageManager = juce::MessageManager::getInstance();

    for (int i = 0; i < 12; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        auto* vornelo = dynamic_cast<VorneloAudioProcessorEditor*> (editor.get());
        ASSERT_NE (vornelo, nullptr);

        PaintCounter counter;
        auto& display = vornelo->waveDisplay;
        display.addAndMakeVisible (counter);
        counter.setBounds (display.getLocalBounds());

        {
            juce::DocumentWindow window ("Vornelo", juce::Colours::black, 0);
            window.setContentNonOwned (editor.get(), true);
            window.setVisible (true);
            messageManager->runDispatchLoopUntil (100);

            // Nothing but the display's timer repaints it from here on.
            const auto before = counter.paints;
            messageManager->runDispatchLoopUntil (250);
            EXPECT_GE (counter.paints - before, 3) << "cycle " << i;

            window.clearContentComponent();
        }

        display.removeChildComponent (&counter);
        editor.reset();

        // The host carries on without an editor.
        for (auto* parameter : processor->getParameters())
            parameter->setValueNotifyingHost (parameter->getValue() < 0.5f ? 0.7f : 0.2f);
        processor->setCurrentProgram (i % processor->getNumPrograms());
        const auto state = stateOf (*processor);
        processor->setStateInformation (state.getData(), (int) state.getSize());
        messageManager->runDispatchLoopUntil (50);
    }

    running = false;
    audio.join();
    EXPECT_TRUE (allFinite);
    EXPECT_GT (soundingBlocks.load(), 0);

    processor.reset();
    messageManager->runDispatchLoopUntil (200);
}
