#include "engine/ParameterTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

// Where the editor shows each captioned row, section by section from the top: the caption's
// image, the unit after the value and the help line.
TEST (ParameterTable, CaptionedRowsInTheEditorsOrder)
{
    struct Expected
    {
        const char* id;
        ParameterTable::Section section;
        int icon;
        const char* suffix;
        const char* help;
    };

    using S = ParameterTable::Section;

    const Expected expected[] = {
        { "Wave Type", S::wave, 27, "", "Wave Shape" },
        { "Wave Shift", S::wave, 28, "", "Wave x-Position" },
        { "Wave Scale", S::wave, 26, "", "Wave Stretch" },
        { "Simulated sec / Real sec", S::simulation, 22, " x", "Simulation speed" },
        { "Pre-start simulated sec", S::simulation, 21, "", "Skip into simulation on start (requires more CPU)" },
        { "Timesteps / Simulated sec", S::simulation, 20, "", "Simulation accuracy (requires more CPU)" },
        { "Sample Type", S::simulation, 8, "", "How to sonify the complex valued simulation" },
        { "Potential Type 1", S::potential, 16, "", "Potential 1 Shape" },
        { "Potential Shift 1", S::potential, 17, "", "Potential 1 x-Position" },
        { "Potential Scale 1", S::potential, 15, "", "Potential 1 Stretch" },
        { "Potential Amount 1", S::potential, 14, "", "Potential 1 Height" },
        { "Potential Type 2", S::potential, 16, "", "Potential 2 Shape" },
        { "Potential Shift 2", S::potential, 17, "", "Potential 2 x-Position" },
        { "Potential Scale 2", S::potential, 15, "", "Potential 2 Stretch" },
        { "Potential Amount 2", S::potential, 14, "", "Potential 2 Height" },
        { "Attack", S::envelope, 3, " s", "Attack time" },
        { "Decay", S::envelope, 7, " s", "Decay time" },
        { "Sustain", S::envelope, 24, "", "Sustain level" },
        { "Release", S::envelope, 18, " s", "Release time" },
        { "Filter Frequency", S::filter, 10, " Hz", "Low-pass Filter Frequency" },
        { "Filter Resonance", S::filter, 11, "", "Low-pass Filter Resonance" },
        { "Filter Envelope Amount", S::filter, 9, "", "Filter Envelope amount" },
        { "Number of Voices", S::general, 25, "", "Number of Voices" },
        { "Portamento", S::general, 2, " s", "Portamento time (must set Number of Voices to 1)" },
        { "Stereoize", S::general, 23, " %", "Stereo amount" },
        { "Reverb Mix", S::general, 19, " %", "Reverb amount" },
        { "Gain", S::general, 12, " dB", "Volume" },
    };

    const auto order = ParameterTable::captionedInEditorOrder();
    ASSERT_EQ (order.size(), std::size (expected));

    for (size_t i = 0; i < order.size(); ++i)
    {
        const auto& row = ParameterTable::rows[order[i]];
        const auto& e = expected[i];
        SCOPED_TRACE (e.id);

        EXPECT_EQ (row.id, e.id);
        EXPECT_EQ (row.section, e.section);
        EXPECT_EQ (row.icon, e.icon);
        EXPECT_EQ (row.suffix, e.suffix);
        EXPECT_EQ (row.help, e.help);
    }
}

// The rows without a caption: the wave display's top bar, left to right, the modulation page's
// (see ModulationRowsAreAppendedInOrder), and the two the editor does not show.
TEST (ParameterTable, RowsWithoutACaption)
{
    using S = ParameterTable::Section;

    const auto& antiAliasing = ParameterTable::rows[ParameterTable::indexOf ("Anti-Aliasing")];
    const auto& bendRange = ParameterTable::rows[ParameterTable::indexOf ("Pitch Bend Range")];

    EXPECT_EQ (antiAliasing.section, S::topBar);
    EXPECT_EQ (antiAliasing.position, 0);
    EXPECT_EQ (antiAliasing.help, "Anti-aliasing: plays the wave without DC and without harmonics above Nyquist");
    EXPECT_EQ (bendRange.section, S::topBar);
    EXPECT_EQ (bendRange.position, 1);
    EXPECT_EQ (bendRange.suffix, " st");
    EXPECT_EQ (bendRange.help, "Pitch bend range in semitones, up and down");

    for (const auto* id : { "Schroedinger", "FFT" })
    {
        const auto& row = ParameterTable::rows[ParameterTable::indexOf (id)];
        EXPECT_EQ (row.section, S::hidden) << id;
        EXPECT_FALSE (row.isShown()) << id;
    }

    EXPECT_EQ (ParameterTable::numCaptioned() + 2 + 2 + 24, ParameterTable::size);
}

// Only anti-aliasing restores to anything but its default from a state without it: such a state
// played the wave as it is.
TEST (ParameterTable, RowsThatAStateWithoutThemRestoresToAValueOfTheirOwn)
{
    for (const auto& row : ParameterTable::rows)
    {
        SCOPED_TRACE (std::string (row.id));

        if (row.id == "Anti-Aliasing")
            EXPECT_EQ (row.unsavedValue, 0.0f);
        else
            EXPECT_TRUE (std::isnan (row.unsavedValue));
    }
}

// Each row's place in host order, worked out when compiling.
TEST (ParameterTable, IndexOfFindsEachRow)
{
    static_assert (ParameterTable::indexOf ("Gain") == 0);
    static_assert (ParameterTable::indexOf ("Pitch Bend Range") == 30);

    for (size_t i = 0; i < ParameterTable::size; ++i)
        EXPECT_EQ (ParameterTable::indexOf (ParameterTable::rows[i].id), i);

    EXPECT_EQ (ParameterTable::indexOf ("No such parameter"), ParameterTable::size);
    EXPECT_TRUE (ParameterTable::isWellFormed());
}

// The modulation's rows come after the first 31, in this order and with these names: a host
// addresses parameters by their place, so the rows of earlier versions keep theirs. Each is new
// in version 2 and restores its default (no modulation, MPE off) from an older state. The editor
// shows them on its modulation page in the same order, without a caption on the main page.
TEST (ParameterTable, ModulationRowsAreAppendedInOrder)
{
    struct Expected
    {
        std::string id;
        ParameterTable::Kind kind;
        float start, end, defaultValue;
    };

    using K = ParameterTable::Kind;
    std::vector<Expected> expected;

    for (int slot = 1; slot <= 6; ++slot)
    {
        const auto prefix = "Mod " + std::to_string (slot) + " ";
        expected.push_back ({ prefix + "Source", K::choice, 0.0f, 9.0f, 0.0f });
        expected.push_back ({ prefix + "Destination", K::choice, 0.0f, 9.0f, 0.0f });
        expected.push_back ({ prefix + "Amount", K::number, -100.0f, 100.0f, 0.0f });
    }

    expected.push_back ({ "LFO Shape", K::choice, 0.0f, 4.0f, 0.0f });
    expected.push_back ({ "LFO Rate", K::number, 0.01f, 50.0f, 2.0f });
    expected.push_back ({ "LFO Sync", K::choice, 0.0f, 18.0f, 0.0f });
    expected.push_back ({ "LFO Retrigger", K::toggle, 0.0f, 1.0f, 0.0f });
    expected.push_back ({ "MPE", K::toggle, 0.0f, 1.0f, 0.0f });
    expected.push_back ({ "MPE Bend Range", K::number, 0.0f, 96.0f, 48.0f });

    ASSERT_EQ (ParameterTable::size, 31 + expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
    {
        const auto& row = ParameterTable::rows[31 + i];
        const auto& e = expected[i];
        SCOPED_TRACE (e.id);

        EXPECT_EQ (row.id, e.id);
        EXPECT_EQ (row.kind, e.kind);
        EXPECT_EQ (row.start, e.start);
        EXPECT_EQ (row.end, e.end);
        EXPECT_EQ (row.defaultValue, e.defaultValue);
        EXPECT_EQ (row.versionHint, 2);
        EXPECT_TRUE (std::isnan (row.unsavedValue));
        EXPECT_EQ (row.section, ParameterTable::Section::modulation);
        EXPECT_EQ (row.position, (int) i);
        EXPECT_FALSE (row.isCaptioned());
        EXPECT_FALSE (row.help.empty());
    }

    const auto sources = ParameterTable::rows[ParameterTable::indexOf ("Mod 1 Source")];
    const auto destinations = ParameterTable::rows[ParameterTable::indexOf ("Mod 1 Destination")];
    EXPECT_EQ (sources.choices[0], "Off");
    EXPECT_EQ (sources.choices[9], "Momentum");
    EXPECT_EQ (destinations.choices[1], "Pitch");
    EXPECT_EQ (destinations.choices[9], "Potential Amount 2");
}
