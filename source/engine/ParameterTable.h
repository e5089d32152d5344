#pragma once

#include <array>
#include <cstddef>
#include <limits>
#include <string_view>

/** The host parameters, one row each, in host order. The plug-in's parameter layout, the
    snapshot's lookups, the state restore and the editor's rows are all made from these rows;
    adding a parameter is one row here plus its use in the snapshot. Rows are appended: a host
    addresses parameters by their place as well as by their identifier.

    Plain data, free of the framework, so that the engine can read it.
*/
namespace ParameterTable
{
enum class Kind
{
    number,     // a float in a skewed range, on steps of `interval`
    choice,     // an index into `choices`
    toggle      // off (0) or on (1)
};

/** Where the editor shows a row. The captioned sections come in the order the editor lays them
    out on its main page (wave and simulation in the left column, potential in the middle,
    envelope, filter and general in the right); the top bar is the wave display's; the modulation
    page shows its rows in their places from the top; hidden rows have no widget.
*/
enum class Section
{
    wave,
    simulation,
    potential,
    envelope,
    filter,
    general,
    topBar,
    modulation,
    hidden
};

constexpr int numCaptionedSections = (int) Section::topBar;

inline constexpr std::array<std::string_view, 7> waveTypes { "Gaussian", "Sine", "Cosine", "Parabola", "Barrier", "Sawtooth", "Square" };
inline constexpr std::array<std::string_view, 3> sampleTypes { "Real Value", "Imaginary Value", "Squared Absolute" };

/** A modulation slot's source and destination; their order is ModulationSource's and
    ModulationDestination's.
*/
inline constexpr std::array<std::string_view, 10> modulationSources { "Off", "Velocity", "Note", "Mod Wheel", "Pressure", "Slide", "LFO", "Random", "Position", "Momentum" };
inline constexpr std::array<std::string_view, 10> modulationDestinations { "Off", "Pitch", "Level", "Filter Frequency", "Simulation Speed", "Stereoize",
                                                                           "Wave Shift", "Wave Scale", "Potential Amount 1", "Potential Amount 2" };

inline constexpr std::array<std::string_view, 5> lfoShapes { "Sine", "Triangle", "Saw Up", "Square", "Sample & Hold" };

/** The LFO's cycle as a note length from the host's tempo: "Off" runs at the free rate. The
    lengths are in LfoSync's order.
*/
inline constexpr std::array<std::string_view, 19> lfoSyncs { "Off", "4 Bars", "2 Bars", "1 Bar", "1/2 D", "1/2", "1/2 T", "1/4 D", "1/4", "1/4 T",
                                                             "1/8 D", "1/8", "1/8 T", "1/16 D", "1/16", "1/16 T", "1/32 D", "1/32", "1/32 T" };

/** The value a row takes when restoring a state that lacks it: its default. */
inline constexpr float defaultWhenUnsaved = std::numeric_limits<float>::quiet_NaN();

struct Row
{
    /** The identifier the host and saved states know the parameter by; also its name. */
    std::string_view id;
    Kind kind = Kind::number;

    /** The range in real units. Choices run 0 ... count - 1 and switches 0 ... 1, on steps of 1;
        their skew means nothing.
    */
    float start = 0.0f, end = 1.0f, interval = 1.0f, skew = 1.0f;
    bool symmetricSkew = false;

    /** In real units; a choice's index; a switch's 0 (off) or 1 (on). */
    float defaultValue = 0.0f;

    const std::string_view* choices = nullptr;
    std::size_t numChoices = 0;

    /** What a state saved before the parameter existed restores, where that is not the default:
        the value that sounds as such a state did.
    */
    float unsavedValue = defaultWhenUnsaved;

    /** The host and the editor show the framework's text of the value; the editor follows it
        with this unit (" s", " Hz").
    */
    std::string_view suffix;

    /** The editor's help line for the row's widget and caption. */
    std::string_view help;

    Section section = Section::hidden;
    int position = 0;           // the widget's place in its section, from the top (from the left in the top bar)
    int icon = -1;              // the caption image's asset number; -1 for none

    int versionHint = 1;

    constexpr bool isShown() const noexcept { return section != Section::hidden; }
    constexpr bool isCaptioned() const noexcept { return (int) section < numCaptionedSections; }

    /** This row, shown in the editor. */
    constexpr Row shownIn (Section where, int place, int iconAsset, std::string_view helpText, std::string_view unit = {}) const noexcept
    {
        auto row = *this;
        row.section = where;
        row.position = place;
        row.icon = iconAsset;
        row.help = helpText;
        row.suffix = unit;
        return row;
    }

    /** This row, first in the plug-in's `version`: hosts that key parameters by version see it
        as new there.
    */
    constexpr Row since (int version) const noexcept
    {
        auto row = *this;
        row.versionHint = version;
        return row;
    }

    /** This row, restored to `value` from a state that does not hold it. */
    constexpr Row unsavedRestoresTo (float value) const noexcept
    {
        auto row = *this;
        row.unsavedValue = value;
        return row;
    }
};

constexpr Row number (std::string_view id, float start, float end, float interval, float skew, bool symmetricSkew, float defaultValue) noexcept
{
    Row row;
    row.id = id;
    row.kind = Kind::number;
    row.start = start;
    row.end = end;
    row.interval = interval;
    row.skew = skew;
    row.symmetricSkew = symmetricSkew;
    row.defaultValue = defaultValue;
    return row;
}

template <std::size_t count>
constexpr Row choice (std::string_view id, const std::array<std::string_view, count>& choices, int defaultIndex) noexcept
{
    Row row;
    row.id = id;
    row.kind = Kind::choice;
    row.start = 0.0f;
    row.end = (float) (count - 1);
    row.defaultValue = (float) defaultIndex;
    row.choices = choices.data();
    row.numChoices = count;
    return row;
}

constexpr Row toggle (std::string_view id, bool defaultValue) noexcept
{
    Row row;
    row.id = id;
    row.kind = Kind::toggle;
    row.defaultValue = defaultValue ? 1.0f : 0.0f;
    return row;
}

// clang-format off
inline constexpr Row rows[] {
    number ("Gain", -64.0f, 0.0f, 0.1f, 0.9f, true, -24.0f)
        .shownIn (Section::general, 4, 12, "Volume", " dB"),
    number ("Number of Voices", 1.0f, 64.0f, 1.0f, 0.4f, false, 16.0f)
        .shownIn (Section::general, 0, 25, "Number of Voices"),
    number ("Portamento", 0.0f, 5.0f, 0.001f, 0.25f, false, 0.0f)
        .shownIn (Section::general, 1, 2, "Portamento time (must set Number of Voices to 1)", " s"),
    number ("Attack", 0.001f, 16.0f, 0.001f, 0.3f, false, 0.08f)
        .shownIn (Section::envelope, 0, 3, "Attack time", " s"),
    number ("Decay", 0.001f, 16.0f, 0.001f, 0.3f, false, 0.5f)
        .shownIn (Section::envelope, 1, 7, "Decay time", " s"),
    number ("Release", 0.001f, 16.0f, 0.001f, 0.3f, false, 0.5f)
        .shownIn (Section::envelope, 3, 18, "Release time", " s"),
    number ("Sustain", 0.0f, 1.0f, 0.01f, 0.4f, false, 0.25f)
        .shownIn (Section::envelope, 2, 24, "Sustain level"),
    choice ("Wave Type", waveTypes, 0)
        .shownIn (Section::wave, 0, 27, "Wave Shape"),
    number ("Wave Shift", -1.0f, 1.0f, 0.01f, 1.0f, true, 0.0f)
        .shownIn (Section::wave, 1, 28, "Wave x-Position"),
    number ("Wave Scale", -1.0f, 1.0f, 0.01f, 1.0f, true, 0.0f)
        .shownIn (Section::wave, 2, 26, "Wave Stretch"),
    toggle ("Schroedinger", true),
    number ("Timesteps / Simulated sec", 0.01f, 100.0f, 0.01f, 0.25f, false, 10.0f)
        .shownIn (Section::simulation, 2, 20, "Simulation accuracy (requires more CPU)"),
    number ("Simulated sec / Real sec", 0.0f, 10000.0f, 0.1f, 0.15f, false, 42.0f)
        .shownIn (Section::simulation, 0, 22, "Simulation speed", " x"),
    number ("Pre-start simulated sec", 0.0f, 1000.0f, 1.0f, 1.0f, false, 0.0f)
        .shownIn (Section::simulation, 1, 21, "Skip into simulation on start (requires more CPU)"),
    choice ("Potential Type 1", waveTypes, 3)
        .shownIn (Section::potential, 0, 16, "Potential 1 Shape"),
    number ("Potential Shift 1", -1.0f, 1.0f, 0.01f, 1.0f, true, 0.0f)
        .shownIn (Section::potential, 1, 17, "Potential 1 x-Position"),
    number ("Potential Scale 1", -1.0f, 1.0f, 0.01f, 1.0f, true, 0.0f)
        .shownIn (Section::potential, 2, 15, "Potential 1 Stretch"),
    number ("Potential Amount 1", -100.0f, 100.0f, 0.01f, 0.25f, true, 0.0f)
        .shownIn (Section::potential, 3, 14, "Potential 1 Height"),
    choice ("Potential Type 2", waveTypes, 4)
        .shownIn (Section::potential, 4, 16, "Potential 2 Shape"),
    number ("Potential Shift 2", -1.0f, 1.0f, 0.01f, 1.0f, true, 0.0f)
        .shownIn (Section::potential, 5, 17, "Potential 2 x-Position"),
    number ("Potential Scale 2", -1.0f, 1.0f, 0.01f, 1.0f, true, 0.0f)
        .shownIn (Section::potential, 6, 15, "Potential 2 Stretch"),
    number ("Potential Amount 2", -100.0f, 100.0f, 0.01f, 0.25f, true, 0.0f)
        .shownIn (Section::potential, 7, 14, "Potential 2 Height"),
    choice ("Sample Type", sampleTypes, 2)
        .shownIn (Section::simulation, 3, 8, "How to sonify the complex valued simulation"),
    toggle ("FFT", false),
    number ("Filter Frequency", 30.0f, 20000.0f, 1.0f, 0.25f, false, 20000.0f)
        .shownIn (Section::filter, 0, 10, "Low-pass Filter Frequency", " Hz"),
    number ("Filter Resonance", 0.1f, 100.0f, 0.01f, 0.15f, false, 0.71f)
        .shownIn (Section::filter, 1, 11, "Low-pass Filter Resonance"),
    number ("Filter Envelope Amount", 0.0f, 10.0f, 0.1f, 0.25f, false, 0.0f)
        .shownIn (Section::filter, 2, 9, "Filter Envelope amount"),
    number ("Stereoize", 0.0f, 100.0f, 1.0f, 1.0f, true, 0.0f)
        .shownIn (Section::general, 2, 23, "Stereo amount", " %"),
    number ("Reverb Mix", 0.0f, 100.0f, 1.0f, 0.9f, false, 15.0f)
        .shownIn (Section::general, 3, 19, "Reverb amount", " %"),

    // States saved before anti-aliasing existed played the wave as it is.
    toggle ("Anti-Aliasing", true)
        .shownIn (Section::topBar, 0, -1, "Anti-aliasing: plays the wave without DC and without harmonics above Nyquist")
        .unsavedRestoresTo (0.0f),
    // States saved before the bend range existed had no bend to change: they take the default.
    number ("Pitch Bend Range", 0.0f, 24.0f, 1.0f, 1.0f, false, 2.0f)
        .shownIn (Section::topBar, 1, -1, "Pitch bend range in semitones, up and down", " st"),

    // Six modulation slots: a source, where it goes, and how far (percent of the destination's
    // full effect). States saved before them restore with every amount at 0: no modulation.
    choice ("Mod 1 Source", modulationSources, 0).since (2)
        .shownIn (Section::modulation, 0, -1, "Modulation 1 source: what moves the destination (Position and Momentum follow the wave)"),
    choice ("Mod 1 Destination", modulationDestinations, 0).since (2)
        .shownIn (Section::modulation, 1, -1, "Modulation 1 destination: what the source moves"),
    number ("Mod 1 Amount", -100.0f, 100.0f, 0.1f, 1.0f, false, 0.0f).since (2)
        .shownIn (Section::modulation, 2, -1, "Modulation 1 amount: how far the source moves the destination, and which way", " %"),
    choice ("Mod 2 Source", modulationSources, 0).since (2)
        .shownIn (Section::modulation, 3, -1, "Modulation 2 source: what moves the destination (Position and Momentum follow the wave)"),
    choice ("Mod 2 Destination", modulationDestinations, 0).since (2)
        .shownIn (Section::modulation, 4, -1, "Modulation 2 destination: what the source moves"),
    number ("Mod 2 Amount", -100.0f, 100.0f, 0.1f, 1.0f, false, 0.0f).since (2)
        .shownIn (Section::modulation, 5, -1, "Modulation 2 amount: how far the source moves the destination, and which way", " %"),
    choice ("Mod 3 Source", modulationSources, 0).since (2)
        .shownIn (Section::modulation, 6, -1, "Modulation 3 source: what moves the destination (Position and Momentum follow the wave)"),
    choice ("Mod 3 Destination", modulationDestinations, 0).since (2)
        .shownIn (Section::modulation, 7, -1, "Modulation 3 destination: what the source moves"),
    number ("Mod 3 Amount", -100.0f, 100.0f, 0.1f, 1.0f, false, 0.0f).since (2)
        .shownIn (Section::modulation, 8, -1, "Modulation 3 amount: how far the source moves the destination, and which way", " %"),
    choice ("Mod 4 Source", modulationSources, 0).since (2)
        .shownIn (Section::modulation, 9, -1, "Modulation 4 source: what moves the destination (Position and Momentum follow the wave)"),
    choice ("Mod 4 Destination", modulationDestinations, 0).since (2)
        .shownIn (Section::modulation, 10, -1, "Modulation 4 destination: what the source moves"),
    number ("Mod 4 Amount", -100.0f, 100.0f, 0.1f, 1.0f, false, 0.0f).since (2)
        .shownIn (Section::modulation, 11, -1, "Modulation 4 amount: how far the source moves the destination, and which way", " %"),
    choice ("Mod 5 Source", modulationSources, 0).since (2)
        .shownIn (Section::modulation, 12, -1, "Modulation 5 source: what moves the destination (Position and Momentum follow the wave)"),
    choice ("Mod 5 Destination", modulationDestinations, 0).since (2)
        .shownIn (Section::modulation, 13, -1, "Modulation 5 destination: what the source moves"),
    number ("Mod 5 Amount", -100.0f, 100.0f, 0.1f, 1.0f, false, 0.0f).since (2)
        .shownIn (Section::modulation, 14, -1, "Modulation 5 amount: how far the source moves the destination, and which way", " %"),
    choice ("Mod 6 Source", modulationSources, 0).since (2)
        .shownIn (Section::modulation, 15, -1, "Modulation 6 source: what moves the destination (Position and Momentum follow the wave)"),
    choice ("Mod 6 Destination", modulationDestinations, 0).since (2)
        .shownIn (Section::modulation, 16, -1, "Modulation 6 destination: what the source moves"),
    number ("Mod 6 Amount", -100.0f, 100.0f, 0.1f, 1.0f, false, 0.0f).since (2)
        .shownIn (Section::modulation, 17, -1, "Modulation 6 amount: how far the source moves the destination, and which way", " %"),

    choice ("LFO Shape", lfoShapes, 0).since (2)
        .shownIn (Section::modulation, 18, -1, "LFO waveform"),
    number ("LFO Rate", 0.01f, 50.0f, 0.01f, 0.3f, false, 2.0f).since (2)
        .shownIn (Section::modulation, 19, -1, "LFO rate while it is not synced to the host's tempo", " Hz"),
    choice ("LFO Sync", lfoSyncs, 0).since (2)
        .shownIn (Section::modulation, 20, -1, "LFO cycle as a note length at the host's tempo (Off: the free rate)"),
    toggle ("LFO Retrigger", false).since (2)
        .shownIn (Section::modulation, 21, -1, "LFO restarts with each note, one for each voice; off, one runs free for all"),

    // MPE: per-note bend, pressure and slide on member channels. Off, every channel plays alike.
    toggle ("MPE", false).since (2)
        .shownIn (Section::modulation, 22, -1, "MPE: each note takes its own bend, pressure and slide from its channel"),
    number ("MPE Bend Range", 0.0f, 96.0f, 1.0f, 1.0f, false, 48.0f).since (2)
        .shownIn (Section::modulation, 23, -1, "MPE pitch bend range of each note in semitones, up and down", " st"),
};
// clang-format on

constexpr std::size_t size = std::size (rows);

/** Called only where an identifier names no row: a lookup evaluated at compile time then fails to compile. */
inline std::size_t noSuchParameter() noexcept { return size; }

/** The place of the row `id` in host order. */
constexpr std::size_t indexOf (std::string_view id) noexcept
{
    for (std::size_t i = 0; i < size; ++i)
        if (rows[i].id == id)
            return i;

    return noSuchParameter();
}

/** How many rows the editor shows with a caption, over all sections. */
constexpr std::size_t numCaptioned() noexcept
{
    std::size_t count = 0;
    for (const auto& row : rows)
        count += row.isCaptioned() ? 1u : 0u;
    return count;
}

/** The rows the editor shows with a caption, as host-order indices, in the editor's order:
    section by section, each from the top.
*/
constexpr std::array<std::size_t, numCaptioned()> captionedInEditorOrder() noexcept
{
    std::array<std::size_t, numCaptioned()> order {};
    std::size_t next = 0;

    for (int section = 0; section < numCaptionedSections; ++section)
        for (int position = 0; next < order.size(); ++position)
        {
            auto found = false;
            for (std::size_t i = 0; i < size; ++i)
                if ((int) rows[i].section == section && rows[i].position == position && next < order.size())
                {
                    order[next++] = i;
                    found = true;
                }

            if (! found)
                break;
        }

    return order;
}

/** How many captioned rows `section` holds. */
constexpr std::size_t numRowsIn (Section section) noexcept
{
    std::size_t count = 0;
    for (const auto& row : rows)
        count += row.section == section ? 1u : 0u;
    return count;
}

/** Every identifier once, and the captioned rows of each section at places 0, 1, 2 ... once each. */
constexpr bool isWellFormed() noexcept
{
    for (std::size_t i = 0; i < size; ++i)
        for (std::size_t j = i + 1; j < size; ++j)
            if (rows[i].id == rows[j].id || (rows[i].isShown() && rows[i].section == rows[j].section && rows[i].position == rows[j].position))
                return false;

    for (const auto& row : rows)
        if (row.isShown() && (row.position < 0 || (std::size_t) row.position >= numRowsIn (row.section)))
            return false;

    return true;
}

static_assert (isWellFormed(), "two rows share an identifier or an editor place, or a section skips a place");
} // namespace ParameterTable
