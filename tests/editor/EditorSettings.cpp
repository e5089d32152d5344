// The editor's settings file: where it lies, what it keeps and what it makes of a damaged one.

#include "editor/EditorSettings.h"

#include "editor/EditorZoom.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace
{
/** Sets XDG_CONFIG_HOME (or unsets it, for nullopt) for its lifetime. */
struct ScopedConfigHome
{
    explicit ScopedConfigHome (std::optional<std::string> value)
    {
        if (const auto* previous = std::getenv ("XDG_CONFIG_HOME"))
            saved = previous;

        if (value.has_value())
            setenv ("XDG_CONFIG_HOME", value->c_str(), 1);
        else
            unsetenv ("XDG_CONFIG_HOME");
    }

    ~ScopedConfigHome()
    {
        if (saved.has_value())
            setenv ("XDG_CONFIG_HOME", saved->c_str(), 1);
        else
            unsetenv ("XDG_CONFIG_HOME");
    }

    std::optional<std::string> saved;
};
} // namespace

TEST (EditorSettings, FolderFollowsXdgConfigHome)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    const struct
    {
        std::optional<std::string> configHome;
        juce::File expected;
    } cases[] = {
        { std::nullopt, home.getChildFile (".config/vornelo") },
        { "", home.getChildFile (".config/vornelo") },
        { "relative/config", home.getChildFile (".config/vornelo") },
        { "/tmp/elsewhere", juce::File ("/tmp/elsewhere/vornelo") },
        { "/tmp/elsewhere/", juce::File ("/tmp/elsewhere/vornelo") },
    };

    for (const auto& c : cases)
    {
        const ScopedConfigHome configHome (c.configHome);
        EXPECT_EQ (EditorSettings::defaultFolder(), c.expected) << c.configHome.value_or ("(unset)");
        EXPECT_EQ (EditorSettings().getFile(), c.expected.getChildFile ("editor.settings"));
    }
}

// Each step comes back as saved, by a new reader of the same folder, which is created when
// missing; the file is replaced whole, with no temporary file left beside it, and keeps lines
// that are not the zoom.
TEST (EditorSettings, ZoomRoundTripsThroughTheFile)
{
    const TemporaryFolder folder;
    const auto settingsFolder = folder.get().getChildFile ("vornelo");
    folder.get().getChildFile ("vornelo").createDirectory();
    settingsFolder.getChildFile ("editor.settings").replaceWithText ("tuning = just\n");

    for (const auto step : EditorZoom::steps)
    {
        ASSERT_TRUE (EditorSettings (settingsFolder).saveZoom (step)) << step;
        EXPECT_EQ (EditorSettings (settingsFolder).loadZoom(), step);
    }

    EXPECT_EQ (settingsFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    EXPECT_TRUE (settingsFolder.getChildFile ("editor.settings").loadFileAsString().contains ("tuning = just"));

    // The folder is made when it does not exist yet.
    const auto newFolder = folder.get().getChildFile ("new/vornelo");
    ASSERT_TRUE (EditorSettings (newFolder).saveZoom (1.25f));
    EXPECT_EQ (EditorSettings (newFolder).loadZoom(), 1.25f);
}

// A missing, damaged or absurd file gives 100 %.
TEST (EditorSettings, AnythingButAStepGivesOneHundredPercent)
{
    const struct
    {
        const char* content;
        float expected;
    } cases[] = {
        { "zoom = 1.5\n", 1.5f },
        { "zoom=0.75", 0.75f },
        { "  zoom   =   2.00  \n", 2.0f },
        { "other = 1\nzoom = 1.25\n", 1.25f },
        { "", 1.0f },
        { "zoom\n", 1.0f },
        { "zoom = \n", 1.0f },
        { "zoom = 3\n", 1.0f },
        { "zoom = 1.3\n", 1.0f },
        { "zoom = 0\n", 1.0f },
        { "zoom = -1.5\n", 1.0f },
        { "zoom = 1e300\n", 1.0f },
        { "zoom = nan\n", 1.0f },
        { "zoom = inf\n", 1.0f },
        { "zoom = 1.5x\n", 1.0f },
        { "\x89PNG\r\n\x1a\n\x00\x00", 1.0f },
    };

    const TemporaryFolder folder;
    const EditorSettings settings (folder.get());
    EXPECT_EQ (settings.loadZoom(), 1.0f); // no file at all

    for (const auto& c : cases)
    {
        ASSERT_TRUE (settings.getFile().replaceWithText (c.content));
        EXPECT_EQ (settings.loadZoom(), c.expected) << c.content;
    }

    // A folder where the file should be, and a file too large to be ours.
    settings.getFile().deleteFile();
    settings.getFile().createDirectory();
    EXPECT_EQ (settings.loadZoom(), 1.0f);
    settings.getFile().deleteRecursively();

    juce::String large = "zoom = 1.5\n";
    large += juce::String::repeatedString ("x", 100 * 1024);
    ASSERT_TRUE (settings.getFile().replaceWithText (large));
    EXPECT_EQ (settings.loadZoom(), 1.0f);
}

// Where the folder cannot be made (a file stands in its place), saving says so.
TEST (EditorSettings, SavingFailsWhereNoFileCanBeWritten)
{
    const TemporaryFolder folder;
    const auto blocker = folder.get().getChildFile ("vornelo");
    ASSERT_TRUE (blocker.replaceWithText ("not a folder"));

    EXPECT_FALSE (EditorSettings (blocker).saveZoom (1.5f));
    EXPECT_EQ (EditorSettings (blocker).loadZoom(), 1.0f);
}
