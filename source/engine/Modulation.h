#pragma once

#include "engine/Lfo.h"
#include "engine/ModulationMatrix.h"
#include "common/RelaxedAtomic.h"
#include "voice/VoiceModulation.h"

#include <array>
#include <utility>
#include <cmath>
#include <cstddef>
#include <cstdint>

class Snapshot;

/** A note's own pressure and slide (0 ... 1) as it starts, -1 for none of its own (MPE: its
    channel's as last sent).
*/
struct NoteExpression
{
    float pressure = -1.0f;
    float slide = -1.0f;
};

/** The engine's side of modulation: the player's controllers, the LFO, each voice's sources,
    and the matrix that turns them into what the voices play (VoiceModulation) and what the
    potential takes.

    It runs at a control rate: every controlRun() samples of the engine's own count (never where
    blocks end, so a render is the same at any block size) it works each sounding voice's
    destinations out again. The sources that move in steps (the wheel, pressure and slide, and
    the wave's measures, taken now and then) glide toward each new value with a time constant of
    smoothingSeconds, so that a controller's steps do not click; a note's own values start where
    they are at its note-on. The LFO is read as it is: its shapes are the sound.

    Audio thread; nothing here allocates.
*/
class Modulation
{
public:
    static constexpr size_t maximumVoices = 64;

    /** The most samples between two evaluations of the matrix: 2.7 ms at 48 kHz (375 a second,
        345 at 44.1 kHz). A voice's span breaks at each (its settings change there), so the run is
        as long as keeps that cheap (benchmark modulationCost) and as short as keeps a fast LFO's
        steps small.
    */
    static constexpr int longestControlRun = 128;

    /** The time constant (seconds) modulated values glide with. */
    static constexpr float smoothingSeconds = 0.005f;

    /** The voices' expected position and momentum are measured at least this often (Hz). */
    static constexpr float measuresPerSecond = 200.0f;

    /** The samples between two evaluations at `sampleRate`: the longest run, halved where the
        runs would come less often than measuresPerSecond (below 25.6 kHz), down to 16.
    */
    static int controlRunAt (float sampleRate) noexcept;

    /** The samples between two evaluations at the prepared rate. */
    int controlRun() const noexcept { return run; }

    /** The host's transport at the start of a block, where it tells it. */
    struct Transport
    {
        double beatsPerMinute = 0.0;     // 0: unknown
        double quarterNotes = 0.0;       // position, where known
        double seconds = 0.0;
        bool playing = false;
        bool knowsPosition = false;
    };

    /** Back to the start: controllers at rest, LFOs and draws from their seeds. */
    void prepare (float sampleRate) noexcept;

    /** At the start of a block, after the snapshot's update: takes the slots and LFO settings,
        and locks the free-running LFO to the transport while it plays.
    */
    void beginBlock (const Snapshot& snapshot, const Transport& transport) noexcept;

    /** Whether any slot moves a single voice: only then does the engine render at the control
        rate.
    */
    bool movesVoices() const noexcept { return matrix.movesVoices(); }

    /** Whether the voices' expected position or momentum is read. */
    bool readsWaveMeasures() const noexcept { return matrix.reads (ModulationSource::position) || matrix.reads (ModulationSource::momentum); }

    //==============================================================================
    // The player's controllers (0 ... 1) and notes.

    /** The mod wheel's coarse part (CC 1, 0 ... 127), which starts its fine part again from 0,
        and its fine part (CC 33).
    */
    void setModWheelCoarse (int value) noexcept;
    void setModWheelFine (int value) noexcept;
    void setChannelPressure (float value) noexcept;
    void setSlide (float value) noexcept;

    /** Reset All Controllers: the wheel and every pressure back to 0. */
    void resetControllers() noexcept;

    /** A note's own pressure or slide (poly pressure, or an MPE member channel's), for voice `v`. */
    void setNotePressure (size_t v, float value) noexcept;
    void setNoteSlide (size_t v, float value) noexcept;

    using NoteExpression = ::NoteExpression;

    /** Voice `v` starts MIDI note `note` at `velocity` (1 ... 127) with `expression`;
        `fromSilence` where its envelope was idle. Draws its random value, restarts its own LFO,
        and works its destinations out at once (the wave shift and scale of its initial wave
        included).
    */
    void startNote (size_t v, int note, int velocity, bool fromSilence, const Snapshot& snapshot, NoteExpression expression = {}) noexcept;

    /** Voice `v`'s expected position and momentum (-1 ... 1), measured from its wave. */
    void setWaveMeasures (size_t v, float position, float momentum) noexcept;

    //==============================================================================
    // The control clock.

    /** Whether an evaluation is due before the next sample. */
    bool evaluationDue() const noexcept { return elapsed % (uint64_t) run == 0 && evaluatedAt != elapsed; }

    /** Samples to the end of the current control run (1 ... controlRun()). */
    int samplesToControl() const noexcept { return run - (int) (elapsed % (uint64_t) run); }

    /** Samples of the current control run already rendered. */
    int samplesIntoControl() const noexcept { return (int) (elapsed % (uint64_t) run); }

    /** Whether the voices' wave measures are due at this evaluation. */
    bool measuresDue() const noexcept { return (elapsed / (uint64_t) run) % (uint64_t) controlsPerMeasure == 0; }

    /** At an evaluation: the shared sources glide on by a run; then evaluate() for each sounding
        voice.
    */
    void beginEvaluation() noexcept;

    /** Voice `v`'s destinations move on toward its sources' values. */
    void evaluate (size_t v, const Snapshot& snapshot) noexcept { evaluateVoice (v, snapshot); }

    /** Moves the clock and the LFOs on by `samples`. */
    void advance (int samples) noexcept;

    //==============================================================================
    // What the voices and the potential take.

    /** Voice `v`'s modulation as of the last evaluation. */
    const VoiceModulation& voice (size_t v) const noexcept { return voices[v].applied; }

    /** Voice `v`'s level gain at `k` samples into the current control run: a straight line
        from the run's start to its end, so that a level moves without steps.
    */
    float levelAt (size_t v, int k) const noexcept { return voices[v].levelFrom + (float) k * voices[v].levelStep; }

    /** The line levelAt draws for voice `v`: its level at the run's start and its step a sample. */
    std::pair<float, float> levelLine (size_t v) const noexcept { return { voices[v].levelFrom, voices[v].levelStep }; }

    /** Whether the voices' level is modulated. */
    bool movesLevel() const noexcept { return routes[(size_t) ModulationDestination::level]; }

    /** The global sources' sums for the potentials' amounts (Snapshot::potentialModulation). */
    std::array<float, 2> potentialSums() const noexcept;

    /** What the editor shows where modulation acts: each destination's sum for the voice the
        wave display shows (its smoothed value), or with no voice shown the global sources'
        sums; the potentials' always the global ones. Written by the audio thread at each
        evaluation and block, read by any thread.
    */
    std::array<RelaxedAtomic<float>, numModulationDestinations> shownSums {};

    /** Audio thread: publishes shownSums for voice `v` (-1 for none). */
    void publishShown (int v) noexcept;

    /** The global sources as last set (per-note ones at 0; controllers before their glide):
        for tests and the editor.
    */
    ModulationMatrix::Sources globalSources() const noexcept;

    /** Voice `v`'s sources as last set (controllers before their glide): for tests and the editor. */
    ModulationMatrix::Sources voiceSources (size_t v) const noexcept { return sourcesOf (v, false); }

private:
    /** A source that moves in steps and the value gliding after it. */
    struct Gliding
    {
        float target = 0.0f, value = 0.0f;

        void set (float newTarget) noexcept { target = newTarget; }

        /** A note's own value from now on, in place of `shared` (the channel's) where `own` was
            not set yet.
        */
        void takeOwn (float newTarget, bool& own, const Gliding& shared) noexcept;
        void snap() noexcept { value = target; }

        /** Moves `share` of the way; within a millionth it lands. */
        void glide (float share) noexcept
        {
            const auto gap = target - value;
            value = std::abs (gap) < 1.0e-6f ? target : value + gap * share;
        }
    };

    struct VoiceState
    {
        float velocity = 0.0f, note = 0.0f, random = 0.0f;
        Gliding pressure, slide, position, momentum;
        bool ownPressure = false, ownSlide = false;
        Lfo lfo;

        ModulationMatrix::Destinations current {};     // the sums as of the last evaluation
        ModulationMatrix::Destinations appliedSums {}; // what `applied` was worked out from
        float speedFor = -1.0f;                        // the setting its speed was worked out on
        float levelFrom = 1.0f, levelStep = 0.0f, levelEnd = 1.0f;
        VoiceModulation applied;
    };

    ModulationMatrix::Sources sourcesOf (size_t v, bool glided) const noexcept;
    void evaluateVoice (size_t v, const Snapshot& snapshot) noexcept;
    void apply (VoiceState& state, const Snapshot& snapshot) noexcept;
    float lfoValue (const VoiceState& state) const noexcept;
    uint32_t draw() noexcept;

    float sampleRate = 44100.0f;
    ModulationMatrix matrix;
    Lfo::Shape lfoShape = Lfo::Shape::sine;
    double lfoCyclesPerSample = 0.0;
    bool lfoRetrigger = false;
    std::array<bool, numModulationDestinations> routes {};
    float smoothing = 1.0f;               // share of the way a destination moves in a run

    Gliding modWheel, channelPressure, slide;
    int modWheelCoarse = 0;
    Lfo lfo;                              // the free-running one
    uint32_t randomState = 1;

    uint64_t elapsed = 0;                 // samples since prepare
    uint64_t evaluatedAt = ~(uint64_t) 0;
    int run = longestControlRun;          // controlRunAt (sampleRate)
    int controlsPerMeasure = 1;

    std::array<VoiceState, maximumVoices> voices;
};
