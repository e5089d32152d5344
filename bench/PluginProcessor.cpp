#include "BenchmarkHelpers.h"
#include "plugin/PluginProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int chord[] = { 48, 52, 55, 60, 64, 67, 72, 79 }; // C3 to G5

struct Load
{
    double cpuPerAudioSecond = 0.0;   // the real-time factor
    double worstBlockVsBudget = 0.0;  // the slowest block against the time it lasts
    double firstBlockVsBudget = 0.0;  // the block with the note-ons
};

/** Plays `notes` for `seconds` through a prepared processor in blocks of 512 at 48 kHz, as a host
    would, and measures the calling thread's CPU time. The `extra` messages come with the notes.
*/
Load play (juce::AudioProcessor& processor, const int* notes, int count, double seconds, std::initializer_list<juce::MidiMessage> extra = {})
{
    processor.setRateAndBufferSizeDetails (rate, blockSize);
    processor.prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> buffer (juce::jmax (2, processor.getTotalNumOutputChannels()), blockSize);
    juce::MidiBuffer midi;
    for (int i = 0; i < count; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (1, notes[i], (juce::uint8) 100), 0);
    for (const auto& message : extra)
        midi.addEvent (message, 0);

    const auto blocks = (int) (seconds * rate / blockSize);
    Load load;
    const auto start = threadCpuSeconds();

    for (int b = 0; b < blocks; ++b)
    {
        const auto before = threadCpuSeconds();
        buffer.clear();
        processor.processBlock (buffer, midi);
        midi.clear();
        const auto share = (threadCpuSeconds() - before) / (blockSize / rate);
        load.worstBlockVsBudget = std::max (load.worstBlockVsBudget, share);
        if (b == 0)
            load.firstBlockVsBudget = share;
    }

    load.cpuPerAudioSecond = (threadCpuSeconds() - start) / (blocks * blockSize / rate);
    processor.releaseResources();
    return load;
}

/** The peer: mda JX10, a lean classic polyphonic synth, hosted as LV2 in this process. */
std::unique_ptr<juce::AudioPluginInstance> loadPeer()
{
    juce::LV2PluginFormat format;
    format.searchPathsForPlugins (juce::FileSearchPath ("/usr/lib/lv2"), true, false);
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, "http://drobilla.net/plugins/mda/JX10");

    if (types.isEmpty())
        return nullptr;

    juce::String error;
    return format.createInstanceFromDescription (*types[0], rate, blockSize, error);
}

/** Plays `note` for half a second through a prepared processor in blocks of 512 at 48 kHz, then
    runs silent blocks for `settleSeconds`, long enough for its release and any reverb tail to end,
    and measures the calling thread's CPU time over `idleSeconds` more of them: an instance that
    waits in a session for its next note. CPU seconds per audio second; for Vornelo, `asleepShare`
    takes the share of the measured blocks it left out asleep.
*/
double idle (juce::AudioProcessor& processor, int note, double settleSeconds, double idleSeconds, double* asleepShare = nullptr)
{
    processor.setRateAndBufferSizeDetails (rate, blockSize);
    processor.prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> buffer (juce::jmax (2, processor.getTotalNumOutputChannels()), blockSize);
    juce::MidiBuffer midi, none;
    const auto blocksIn = [] (double seconds) { return (int) (seconds * rate / blockSize); };
    const auto heldBlocks = blocksIn (0.5);

    for (int b = 0, settled = heldBlocks + blocksIn (settleSeconds); b < settled; ++b)
    {
        midi.clear();
        if (b == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
        if (b == heldBlocks)
            midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);

        buffer.clear();
        processor.processBlock (buffer, midi);
    }

    const auto* own = dynamic_cast<VorneloAudioProcessor*> (&processor);
    const auto skippedBefore = own != nullptr ? own->idle.skippedBlocks() : 0;
    const auto blocks = blocksIn (idleSeconds);
    const auto start = threadCpuSeconds();

    for (int b = 0; b < blocks; ++b)
    {
        // A host's buffer is not known to be clear: writing the silence is part of the cost.
        buffer.setNotClear();
        processor.processBlock (buffer, none);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    const auto cpuPerAudioSecond = (threadCpuSeconds() - start) / (blocks * blockSize / rate);

    if (own != nullptr && asleepShare != nullptr)
        *asleepShare = (double) (own->idle.skippedBlocks() - skippedBefore) / blocks;

    processor.releaseResources();
    return cpuPerAudioSecond;
}

std::unique_ptr<VorneloAudioProcessor> vorneloWith (std::initializer_list<std::pair<const char*, float>> settings)
{
    auto processor = std::make_unique<VorneloAudioProcessor>();
    for (const auto& [id, value] : settings)
    {
        auto* parameter = processor->valueTreeState.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
    return processor;
}
} // namespace

// The 8-note chord, 4 s, against mda JX10 playing the same chord: at the defaults (reverb off)
// with anti-aliasing on (as a new instance plays) and off, and at the top simulation speed (10^6
// steps a second a voice). The two take turns, five times, and the least disturbed run of each
// counts.
static void chordAgainstPeer (benchmark::State& state)
{
    const auto topSpeed = state.range (0) != 0;
    const auto antiAliasing = state.range (1) != 0 ? 1.0f : 0.0f;
    auto peer = loadPeer();

    if (peer == nullptr)
    {
        state.SkipWithError ("mda JX10 (LV2, Debian package mda-lv2) is not installed: there is nothing to compare with");
        return;
    }

    auto peerLoad = 1.0e9, ownLoad = 1.0e9;

    for (auto _ : state)
    {
        for (int round = 0; round < 5; ++round)
        {
            peerLoad = std::min (peerLoad, play (*peer, chord, 8, 4.0).cpuPerAudioSecond);

            auto processor = topSpeed ? vorneloWith ({ { "Reverb Mix", 0.0f }, { "Anti-Aliasing", antiAliasing }, { "Simulated sec / Real sec", 10000.0f }, { "Timesteps / Simulated sec", 100.0f } })
                                      : vorneloWith ({ { "Reverb Mix", 0.0f }, { "Anti-Aliasing", antiAliasing } });
            ownLoad = std::min (ownLoad, play (*processor, chord, 8, 4.0).cpuPerAudioSecond);
        }
    }

    state.counters["realtime_factor"] = ownLoad;
    state.counters["peer_realtime_factor"] = peerLoad;
    state.counters["vs_jx10"] = ownLoad / peerLoad;
}
BENCHMARK (chordAgainstPeer)->Args ({ 0, 1 })->Args ({ 0, 0 })->Args ({ 1, 1 })->ArgNames ({ "top_speed", "anti_aliasing" })->Unit (benchmark::kMillisecond)->Iterations (1);

// What modulation costs: the 8-note chord, 4 s, with reverb off, against the same chord without
// modulation. At the defaults all six slots move each voice (velocity to level, note and pressure
// to the filter, the wheel and the LFO to pitch, random to the wave's shift), with the wheel and
// pressure held part way: destinations that leave the voices as much to do, so that the ratio is
// what modulating costs. With extra_work, pressure goes to stereoize and random to the simulation
// speed instead: the voices then also place by position and take more steps, as the same settings
// would cost unmodulated. At the top speed the voices' own position and momentum drive the filter
// and stereoize. The two take turns, five times; the least disturbed run of each counts.
static void modulationCost (benchmark::State& state)
{
    const auto topSpeed = state.range (0) != 0;
    const auto extraWork = state.range (1) != 0;
    std::vector<std::pair<const char*, float>> settings { { "Reverb Mix", 0.0f } };

    if (topSpeed)
        settings.insert (settings.end(), { { "Simulated sec / Real sec", 10000.0f }, { "Timesteps / Simulated sec", 100.0f } });

    const auto slot = [] (int n, ModulationSource source, ModulationDestination destination, float percent)
    {
        const auto prefix = "Mod " + std::to_string (n) + " ";
        return std::vector<std::pair<std::string, float>> { { prefix + "Source", (float) source }, { prefix + "Destination", (float) destination }, { prefix + "Amount", percent } };
    };

    using S = ModulationSource;
    using D = ModulationDestination;
    std::vector<std::vector<std::pair<std::string, float>>> slots;

    if (topSpeed)
        slots = { slot (1, S::position, D::filterFrequency, -30.0f), slot (2, S::momentum, D::stereoize, 50.0f) };
    else if (extraWork)
        slots = { slot (1, S::velocity, D::level, 30.0f), slot (2, S::note, D::filterFrequency, -20.0f), slot (3, S::modWheel, D::pitch, 5.0f),
                  slot (4, S::pressure, D::stereoize, 40.0f), slot (5, S::lfo, D::pitch, 3.0f), slot (6, S::random, D::simulationSpeed, 20.0f) };
    else
        slots = { slot (1, S::velocity, D::level, 30.0f), slot (2, S::note, D::filterFrequency, -20.0f), slot (3, S::modWheel, D::pitch, 5.0f),
                  slot (4, S::pressure, D::filterFrequency, 10.0f), slot (5, S::lfo, D::pitch, 3.0f), slot (6, S::random, D::waveShift, 20.0f) };

    const auto make = [&] (bool modulated)
    {
        auto processor = std::make_unique<VorneloAudioProcessor>();
        const auto set = [&processor] (const juce::String& id, float value)
        {
            auto* parameter = processor->valueTreeState.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        };

        for (const auto& [id, value] : settings)
            set (id, value);

        if (modulated)
            for (const auto& s : slots)
                for (const auto& [id, value] : s)
                    set (id, value);

        return processor;
    };

    auto with = 1.0e9, without = 1.0e9;
    const auto extra = { juce::MidiMessage::controllerEvent (1, 1, 64), juce::MidiMessage::channelPressureChange (1, 80) };

    for (auto _ : state)
    {
        for (int round = 0; round < 5; ++round)
        {
            auto plain = make (false);
            without = std::min (without, play (*plain, chord, 8, 4.0, extra).cpuPerAudioSecond);
            auto modulated = make (true);
            with = std::min (with, play (*modulated, chord, 8, 4.0, extra).cpuPerAudioSecond);
        }
    }

    state.counters["realtime_factor_modulated"] = with;
    state.counters["realtime_factor_plain"] = without;
    state.counters["modulated_vs_plain"] = with / without;
}
BENCHMARK (modulationCost)->Args ({ 0, 0 })->Args ({ 0, 1 })->Args ({ 1, 0 })->ArgNames ({ "top_speed", "extra_work" })->Unit (benchmark::kMillisecond)->Iterations (1);

// What anti-aliasing costs: the 8-note chord, 4 s, with it on and off, at the defaults (reverb
// included) and with the reverb off. The two take turns, five times; the least disturbed run of
// each counts.
static void antiAliasingCost (benchmark::State& state)
{
    const auto reverbMix = (float) state.range (0);
    auto on = 1.0e9, off = 1.0e9;

    for (auto _ : state)
    {
        for (int round = 0; round < 5; ++round)
        {
            auto plain = vorneloWith ({ { "Reverb Mix", reverbMix }, { "Anti-Aliasing", 0.0f } });
            off = std::min (off, play (*plain, chord, 8, 4.0).cpuPerAudioSecond);
            auto bandLimited = vorneloWith ({ { "Reverb Mix", reverbMix }, { "Anti-Aliasing", 1.0f } });
            on = std::min (on, play (*bandLimited, chord, 8, 4.0).cpuPerAudioSecond);
        }
    }

    state.counters["realtime_factor_on"] = on;
    state.counters["realtime_factor_off"] = off;
    state.counters["on_vs_off"] = on / off;
}
BENCHMARK (antiAliasingCost)->Arg (15)->Arg (0)->ArgName ("reverb_mix")->Unit (benchmark::kMillisecond)->Iterations (1);

// An instance that waits for its next note: one note held for half a second and released, 6 s for
// its release and the reverb's tail to end, then 60 s of silent blocks, against mda JX10 waiting
// alike; at the defaults (Reverb Mix 15) and with the reverb off. The two take turns, five times,
// and the least disturbed run of each counts. asleep_share: the measured blocks Vornelo left out.
static void idleAgainstPeer (benchmark::State& state)
{
    const auto reverbMix = (float) state.range (0);
    auto peer = loadPeer();

    if (peer == nullptr)
    {
        state.SkipWithError ("mda JX10 (LV2, Debian package mda-lv2) is not installed: there is nothing to compare with");
        return;
    }

    auto peerLoad = 1.0e9, ownLoad = 1.0e9, asleepShare = 0.0;

    for (auto _ : state)
    {
        for (int round = 0; round < 5; ++round)
        {
            peerLoad = std::min (peerLoad, idle (*peer, 60, 6.0, 60.0));
            auto processor = vorneloWith ({ { "Reverb Mix", reverbMix } });
            ownLoad = std::min (ownLoad, idle (*processor, 60, 6.0, 60.0, &asleepShare));
        }
    }

    state.counters["asleep_share"] = asleepShare;
    state.counters["realtime_factor"] = ownLoad;
    state.counters["peer_realtime_factor"] = peerLoad;
    state.counters["vs_jx10"] = ownLoad / peerLoad;
}
BENCHMARK (idleAgainstPeer)->Arg (15)->Arg (0)->ArgName ("reverb_mix")->Unit (benchmark::kMillisecond)->Iterations (1);

// 64 voices at the top speed, 4 s: the share of real time, and the slowest block against its budget.
static void voices64TopSpeed (benchmark::State& state)
{
    int notes[64];
    for (int i = 0; i < 64; ++i)
        notes[i] = 30 + i;

    Load load;

    for (auto _ : state)
    {
        auto processor = vorneloWith ({ { "Number of Voices", 64.0f }, { "Reverb Mix", 0.0f },
                                        { "Simulated sec / Real sec", 10000.0f }, { "Timesteps / Simulated sec", 100.0f } });
        load = play (*processor, notes, 64, 4.0);
    }

    state.counters["vs_realtime"] = load.cpuPerAudioSecond;
    state.counters["worst_block_vs_budget"] = load.worstBlockVsBudget;
    state.counters["note_on_block_vs_budget"] = load.firstBlockVsBudget;
}
BENCHMARK (voices64TopSpeed)->Unit (benchmark::kMillisecond)->Iterations (2);

// A full block with 16 sounding voices at 48 kHz, parameters refreshed as in a host, against
// the time the block lasts.
static void processBlock16Voices (benchmark::State& state)
{
    VorneloAudioProcessor processor;
    const auto size = (int) state.range (0);
    processor.setRateAndBufferSizeDetails (rate, size);
    processor.prepareToPlay (rate, size);

    juce::AudioBuffer<float> buffer (2, size);
    juce::MidiBuffer notes;
    for (int i = 0; i < 16; ++i)
        notes.addEvent (juce::MidiMessage::noteOn (1, 40 + 3 * i, (juce::uint8) 100), 0);
    processor.processBlock (buffer, notes);

    juce::MidiBuffer none;
    long long blocks = 0;
    LoopTimer timer;

    for (auto _ : state)
    {
        processor.processBlock (buffer, none);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        ++blocks;
    }

    state.counters["vs_realtime"] = timer.secondsPerIteration (blocks) / (size / rate);
}
BENCHMARK (processBlock16Voices)->Arg (64)->Arg (512)->ArgName ("block");

// The per-block refresh of the parameter snapshot while a host automates one parameter (its
// value differs at every refresh), against the refresh with nothing changed, timed alike in
// turns; and against a 64-sample block's duration. What is rebuilt depends on the parameter: nothing
// for the gain, the stereo gains for stereoize, the potential and the step's phases for a
// potential amount, the phases for the step length.
static void snapshotUpdate (benchmark::State& state)
{
    const char* const automated[] = { nullptr, "Gain", "Stereoize", "Potential Amount 1", "Timesteps / Simulated sec" };
    const auto* id = automated[state.range (0)];

    VorneloAudioProcessor moving, still;
    Snapshot movingSnapshot, stillSnapshot;
    movingSnapshot.update (moving.hostValues, 48000.0f);
    stillSnapshot.update (still.hostValues, 48000.0f);

    std::atomic<float>* value = id != nullptr ? moving.valueTreeState.getRawParameterValue (id) : nullptr;
    const auto a = value != nullptr ? value->load() : 0.0f;
    const auto b = id == nullptr ? 0.0f : juce::String (id) == "Gain" ? -12.0f : juce::String (id) == "Stereoize" ? 50.0f
                 : juce::String (id) == "Potential Amount 1" ? 20.0f : 50.0f;
    auto flip = false;

    const auto timed = timeInTurns (state, [&] {
        if (value != nullptr)
            value->store ((flip = ! flip) ? b : a);
        movingSnapshot.update (moving.hostValues, 48000.0f);
        benchmark::DoNotOptimize (&movingSnapshot);
    }, 1000, [&] {
        stillSnapshot.update (still.hostValues, 48000.0f);
        benchmark::DoNotOptimize (&stillSnapshot);
    }, 1000);

    state.SetLabel (id != nullptr ? id : "nothing automated");
    state.counters["vs_unchanged"] = timed.ratio();
    state.counters["vs_64_sample_block"] = timed.work / (64.0 / rate);
}
BENCHMARK (snapshotUpdate)->DenseRange (0, 4)->ArgName ("automated");
