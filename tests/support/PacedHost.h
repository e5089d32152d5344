#pragma once

#include "engine/ParameterTable.h"
#include "plugin/PluginProcessor.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <ctime>
#include <string>
#include <thread>
#include <utility>
#include <vector>

/** A live host's session, paced by the clock: at 48 kHz a block of 512 samples is due every
    10.67 ms, and the host calls processBlock when it is due, not sooner. 16 voices play at the
    top simulation speed (10^4 simulated seconds a second, 100 steps a simulated second: 10^6
    steps a second a voice), 16 notes are held, and every 100 ms another note starts with the
    longest pre-start (10^3 simulated seconds, 10^5 steps) and ends 50 ms later: it steals a held
    note's voice, whose note starts again, with the same pre-start, when it ends. Meanwhile one
    parameter is automated as a triangle 0 -> 1 -> 0 of its normalised value, set through the
    host-facing parameter once before each block, as a host's automation does.

    Shared by the paced-host benchmark and the paced real-time test, so that both measure the
    same session. Every function runs on the calling thread, which plays the audio thread.
*/
namespace PacedHost
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr double blockSeconds = blockSize / sampleRate;

/** One automation run: the row of ParameterTable swept, and settings of its own on top of the
    session's.
*/
struct Case
{
    std::string name;
    std::size_t parameter = 0;
    std::vector<std::pair<std::string, float>> settings;
};

/** The settings that make a sweep of row `id` move something: a modulation slot's row is swept
    with the rest of its slot set (each slot its own source and destination: the wave's measures
    among the sources, the LFO moving a potential's amount, whose every block then needs a new
    operator), the LFO's rows with the LFO moving the pitch, and the MPE bend range with MPE on.
*/
inline std::vector<std::pair<std::string, float>> settingsToSweep (const std::string& id)
{
    constexpr std::array<ModulationSource, 6> sources { ModulationSource::random, ModulationSource::position, ModulationSource::momentum,
                                                        ModulationSource::lfo, ModulationSource::velocity, ModulationSource::note };
    constexpr std::array<ModulationDestination, 6> destinations { ModulationDestination::pitch, ModulationDestination::stereoize,
                                                                  ModulationDestination::filterFrequency, ModulationDestination::potentialAmount1,
                                                                  ModulationDestination::level, ModulationDestination::simulationSpeed };

    for (std::size_t slot = 0; slot < sources.size(); ++slot)
    {
        const auto prefix = "Mod " + std::to_string (slot + 1) + " ";

        if (id.rfind (prefix, 0) != 0)
            continue;

        std::vector<std::pair<std::string, float>> settings {
            { prefix + "Source", (float) sources[slot] },
            { prefix + "Destination", (float) destinations[slot] },
            { prefix + "Amount", 50.0f },
        };

        settings.erase (std::remove_if (settings.begin(), settings.end(), [&] (const auto& s) { return s.first == id; }), settings.end());
        return settings;
    }

    if (id.rfind ("LFO ", 0) == 0)
        return { { "Mod 1 Source", (float) ModulationSource::lfo }, { "Mod 1 Destination", (float) ModulationDestination::pitch }, { "Mod 1 Amount", 50.0f } };

    if (id == "MPE Bend Range")
        return { { "MPE", 1.0f } };

    return {};
}

/** Every row of the parameter table in host order (with the settings that make its sweep move
    something), then the worst case known: Potential Shift 1 with both potential amounts at 30,
    where every block's potential differs.
*/
inline std::vector<Case> allCases()
{
    std::vector<Case> cases;

    for (std::size_t i = 0; i < ParameterTable::size; ++i)
    {
        const std::string id (ParameterTable::rows[i].id);
        cases.push_back ({ id, i, settingsToSweep (id) });
    }

    cases.push_back ({ "Potential Shift 1, both potential amounts at 30", ParameterTable::indexOf ("Potential Shift 1"),
                       { { "Potential Amount 1", 30.0f }, { "Potential Amount 2", 30.0f } } });
    return cases;
}

/** What the blocks of the automated stretch cost. A block's budget is its duration. */
struct Figures
{
    int blocks = 0;
    double cpuSeconds = 0.0;            // the calling thread's CPU time in processBlock, all blocks
    int overBudgetWall = 0;             // blocks whose wall time exceeded their duration
    int overBudgetCpu = 0;              // blocks whose thread CPU time exceeded their duration
    double worstCpuVsBudget = 0.0;      // the slowest block's thread CPU time over its duration
    double worstWallVsBudget = 0.0;
    double worstBlockValue = 0.0;       // the normalised value the slowest block (by CPU) played at
    int lateStarts = 0;                 // blocks begun after they were due (a previous block overran)

    double realtimeFactor() const noexcept { return blocks > 0 ? cpuSeconds / (blocks * blockSeconds) : 0.0; }
};

/** CPU seconds the calling thread has used. */
inline double threadCpuSeconds() noexcept
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec;
}

/** The triangle's normalised value at block `block` of `blocks`: 0 at the first and last, 1 in
    the middle.
*/
inline float triangle (int block, int blocks) noexcept
{
    if (blocks < 2)
        return 0.0f;

    return (float) (1.0 - std::abs (1.0 - 2.0 * block / (double) (blocks - 1)));
}

/** The notes held through the session, and the one that starts at the k-th 100 ms mark. */
constexpr int heldNote (int i) noexcept { return 40 + 3 * i; }
constexpr int numHeldNotes = 16;
constexpr int passingNote (int k) noexcept { return 28 + k % 8; }

constexpr int passingNoteSpacing = 4800;    // samples: 100 ms
constexpr int passingNoteLength = 2400;     // samples: 50 ms

/** The note-ons and note-offs of the passing notes that fall into the block starting at sample
    `start` of the session.
*/
inline void addPassingNotes (juce::MidiBuffer& midi, long long start)
{
    const auto end = start + blockSize;

    // The first mark (sample 0) is the held notes' own.
    for (auto k = std::max (1LL, start / passingNoteSpacing); k * passingNoteSpacing < end; ++k)
    {
        const auto on = k * passingNoteSpacing;
        const auto off = on + passingNoteLength;

        if (on >= start)
            midi.addEvent (juce::MidiMessage::noteOn (1, passingNote ((int) k), (juce::uint8) 100), (int) (on - start));

        if (off >= start && off < end)
            midi.addEvent (juce::MidiMessage::noteOff (1, passingNote ((int) k)), (int) (off - start));
    }
}

/** Plays `testCase` on a fresh processor: the session's settings, the case's own, the automated
    parameter at the triangle's start; then `warmUpSeconds` unmeasured (the held notes start in
    its first block) and `sweepSeconds` of the triangle, every block paced by the clock.
    `process (processor, buffer, midi)` runs each block's processBlock, so that a caller may wrap
    it; the figures are of the sweep's blocks.
*/
template <typename Process>
Figures play (const Case& testCase, double warmUpSeconds, double sweepSeconds, Process&& process)
{
    VorneloAudioProcessor processor;

    const auto set = [&processor] (const juce::String& id, float value)
    {
        auto* parameter = processor.valueTreeState.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    };

    set ("Number of Voices", 16.0f);
    set ("Simulated sec / Real sec", 10000.0f);
    set ("Timesteps / Simulated sec", 100.0f);
    set ("Pre-start simulated sec", ParameterTable::rows[ParameterTable::indexOf ("Pre-start simulated sec")].end);

    for (const auto& [id, value] : testCase.settings)
        set (id, value);

    auto* automated = processor.valueTreeState.getParameter (juce::String (std::string (ParameterTable::rows[testCase.parameter].id)));
    automated->setValueNotifyingHost (0.0f);

    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);

    const auto warmUpBlocks = (int) std::lround (warmUpSeconds / blockSeconds);
    const auto sweepBlocks = (int) std::lround (sweepSeconds / blockSeconds);
    const auto blockDuration = std::chrono::duration_cast<std::chrono::steady_clock::duration> (std::chrono::duration<double> (blockSeconds));

    Figures figures;
    const auto start = std::chrono::steady_clock::now();

    for (int block = 0; block < warmUpBlocks + sweepBlocks; ++block)
    {
        const auto sweepBlock = block - warmUpBlocks;
        const auto value = sweepBlock >= 0 ? triangle (sweepBlock, sweepBlocks) : 0.0f;
        automated->setValueNotifyingHost (value);

        midi.clear();
        if (block == 0)
            for (int i = 0; i < numHeldNotes; ++i)
                midi.addEvent (juce::MidiMessage::noteOn (1, heldNote (i), (juce::uint8) 100), 0);
        addPassingNotes (midi, (long long) block * blockSize);

        // A device calls when the block is due; after an overrun the next is due at once.
        const auto due = start + block * blockDuration;
        const auto late = std::chrono::steady_clock::now() > due;
        std::this_thread::sleep_until (due);

        buffer.clear();
        const auto wallBefore = std::chrono::steady_clock::now();
        const auto cpuBefore = threadCpuSeconds();
        process (processor, buffer, midi);
        const auto cpu = threadCpuSeconds() - cpuBefore;
        const auto wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - wallBefore).count();

        if (sweepBlock < 0)
            continue;

        ++figures.blocks;
        figures.cpuSeconds += cpu;
        figures.overBudgetCpu += cpu > blockSeconds ? 1 : 0;
        figures.overBudgetWall += wall > blockSeconds ? 1 : 0;
        figures.lateStarts += late ? 1 : 0;
        figures.worstWallVsBudget = std::max (figures.worstWallVsBudget, wall / blockSeconds);

        if (cpu / blockSeconds > figures.worstCpuVsBudget)
        {
            figures.worstCpuVsBudget = cpu / blockSeconds;
            figures.worstBlockValue = value;
        }
    }

    processor.releaseResources();
    return figures;
}
} // namespace PacedHost
