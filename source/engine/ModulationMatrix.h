#pragma once

#include <array>
#include <cstddef>

/** What a modulation slot reads, in the order of the "Mod N Source" choices. */
enum class ModulationSource
{
    off,
    velocity,     // 0 ... 1, the note's, fixed at note-on
    note,         // -1 ... 1: C-1 ... G9, 0 at C4
    modWheel,     // 0 ... 1
    pressure,     // 0 ... 1: channel pressure, or the note's own
    slide,        // 0 ... 1: CC 74, or the note's own
    lfo,          // -1 ... 1
    random,       // -1 ... 1, drawn at note-on
    position,     // -1 ... 1: the voice's expected position on the grid
    momentum      // -1 ... 1: the voice's expected momentum, of the grid's largest
};

constexpr std::size_t numModulationSources = 10;

/** Where a slot goes, in the order of the "Mod N Destination" choices. */
enum class ModulationDestination
{
    off,
    pitch,
    level,
    filterFrequency,
    simulationSpeed,
    stereoize,
    waveShift,
    waveScale,
    potentialAmount1,
    potentialAmount2
};

constexpr std::size_t numModulationDestinations = 10;

/** One row of the matrix: `amount` (-1 ... 1, the host's percent over 100) of `source` goes to
    `destination`.
*/
struct ModulationSlot
{
    ModulationSource source = ModulationSource::off;
    ModulationDestination destination = ModulationDestination::off;
    float amount = 0.0f;

    bool isActive() const noexcept
    {
        return source != ModulationSource::off && destination != ModulationDestination::off && amount != 0.0f;
    }
};

/** The six slots, and what each destination makes of its sum. A sum is in units of the
    destination's full effect: 1 is what a source at +1 does through a slot at +100 %.

    Plain data, read on the audio thread; nothing here allocates.
*/
struct ModulationMatrix
{
    static constexpr int numSlots = 6;

    using Sources = std::array<float, numModulationSources>;
    using Destinations = std::array<float, numModulationDestinations>;

    std::array<ModulationSlot, numSlots> slots {};

    /** Each destination's sum of amount times source over the active slots. */
    Destinations sum (const Sources& sources) const noexcept;

    /** Whether an active slot goes to `destination`. */
    bool routesTo (ModulationDestination destination) const noexcept;

    /** Whether an active slot reads `source`. */
    bool reads (ModulationSource source) const noexcept;

    /** Whether any active slot goes to a destination of a single voice. */
    bool movesVoices() const noexcept;

    /** The potential is one for all voices: only sources that are one for all reach it. */
    static bool isGlobal (ModulationDestination destination) noexcept
    {
        return destination == ModulationDestination::potentialAmount1 || destination == ModulationDestination::potentialAmount2;
    }

    /** Sources that are the same for every voice: the wheel, and the channel's pressure, slide
        and LFO where no note has its own (the caller passes those).
    */
    static bool isGlobal (ModulationSource source) noexcept
    {
        return source == ModulationSource::modWheel || source == ModulationSource::pressure || source == ModulationSource::slide
            || source == ModulationSource::lfo;
    }

    //==============================================================================
    // What a sum does to its destination's setting, each within the parameter's range.

    /** Pitch: +12 semitones a unit, as a frequency ratio. */
    static float pitchRatio (float sum) noexcept;

    /** Level: +24 dB a unit, as a gain. */
    static float levelGain (float sum) noexcept;

    /** The filter frequency's ratio: 6 octaves a unit. */
    static float filterRatio (float sum) noexcept;

    /** Filter frequency (Hz): +6 octaves a unit. */
    static float filterFrequency (float setting, float sum) noexcept;

    /** "Simulated sec / Real sec": 16 times a unit. */
    static float simulationSpeed (float setting, float sum) noexcept;

    /** Stereoize (0 ... 1): +1 a unit. */
    static float stereoize (float setting, float sum) noexcept;

    /** Wave shift or scale (-1 ... 1): +1 a unit. */
    static float waveShape (float setting, float sum) noexcept;

    /** A potential's amount (-100 ... 100): +100 a unit. */
    static float potentialAmount (float setting, float sum) noexcept;
};
