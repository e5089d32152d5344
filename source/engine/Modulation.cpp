/*
 * Gathers controllers, note values, wave measures and LFOs into sources, has the matrix sum them
 * for each destination, and turns the sums into the values a voice applies. prepare sets the rate,
 * the control run and the smoothing that the rest relies on; beginBlock then takes the matrix and
 * LFO settings that notes and evaluations use. beginEvaluation glides the shared sources and
 * evaluateVoice a voice's own, each by one step a call, while advance moves the LFOs and the
 * sample clock. Controller setters mostly change targets, which the next evaluations approach.
 */
#include "engine/Modulation.h"

#include "engine/ParameterTable.h"
#include "engine/Snapshot.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr auto filterRow = ParameterTable::rows[ParameterTable::indexOf ("Filter Frequency")];

/** A MIDI note as a source: -1 at C-1 (0), 0 at C4 (60), +1 at G9 (127). */
float noteSource (int note) noexcept
{
    // There are 60 keys below the centre and 67 above, so each side has its own divisor: note 30
    // gives -0.5.
    const auto offset = (float) (note - 60);
    return offset < 0.0f ? offset / 60.0f : offset / 67.0f;
}

/** Each voice's LFO starts from its own seed, so that retriggered sample-and-hold voices differ. */
uint32_t voiceSeed (size_t v) noexcept
{
    // Counting from 1 keeps voice 0 from a seed of 0, which Lfo::restart would replace.
    return 0x2545f491u * (uint32_t) (v + 1);
}
} // namespace

// Halves the longest run until the rate fits at least measuresPerSecond of them into a second, or
// until it is down to 16 samples or fewer. A run of 64 thus needs a rate of at least 64 times
// measuresPerSecond. The negated test sends a NaN rate to the shortest run.
int Modulation::controlRunAt (float rate) noexcept
{
    auto samples = longestControlRun;

    while (samples > 16 && ! (rate >= measuresPerSecond * (float) samples))
        samples /= 2;

    return samples;
}

void Modulation::prepare (float rate) noexcept
{
    sampleRate = rate > 0.0f ? rate : 44100.0f;
    run = controlRunAt (sampleRate);
    // As a share of the remaining distance per run, this makes smoothingSeconds the time constant
    // at whatever rate and run: after that long about 37% of the distance is left.
    smoothing = 1.0f - std::exp (-(float) run / (smoothingSeconds * sampleRate));
    // Whole-number division could give 0 at a low rate, hence the lower limit of 1.
    controlsPerMeasure = std::max (1, (int) (sampleRate / measuresPerSecond) / run);
    elapsed = 0;
    // No clock that starts at 0 has this value yet, so sample 0 does not pass for evaluated.
    evaluatedAt = ~(uint64_t) 0;
    modWheel = channelPressure = slide = {};
    modWheelCoarse = 0;
    randomState = 0x6a09e667u;
    lfo.restart (0x3c6ef372u);

    for (size_t v = 0; v < maximumVoices; ++v)
    {
        // The whole state is replaced first, its LFO included; seeding before that would be
        // undone.
        voices[v] = {};
        voices[v].lfo.restart (voiceSeed (v));
    }
}

void Modulation::beginBlock (const Snapshot& snapshot, const Transport& transport) noexcept
{
    matrix = snapshot.modulation;
    lfoShape = (Lfo::Shape) snapshot.lfoShape;
    lfoRetrigger = snapshot.lfoRetrigger;
    for (size_t d = 0; d < numModulationDestinations; ++d)
        routes[d] = matrix.routesTo ((ModulationDestination) d);

    const auto cyclesPerSecond = Lfo::cyclesPerSecond (snapshot.lfoRate, snapshot.lfoSync, transport.beatsPerMinute);
    lfoCyclesPerSample = cyclesPerSecond / (double) sampleRate;

    // While the host plays, the shared LFO follows its transport: synced to the bar, or at the
    // free rate from the transport's time.
    if (transport.playing && transport.knowsPosition && ! lfoRetrigger)
    {
        // Ten quarter notes into the song, a cycle of 4 gives 2.5 cycles, so the phase is 0.5.
        // Without a usable length or tempo, the transport's seconds are multiplied by the rate
        // instead.
        const auto beats = Lfo::beatsPerCycle (snapshot.lfoSync);

        if (beats > 0.0 && transport.beatsPerMinute > 0.0)
            lfo.lockTo (transport.quarterNotes / beats);
        else
            lfo.lockTo (transport.seconds * cyclesPerSecond);
    }

    // While no slot moves a voice, nothing is evaluated: the editor's values are the block's.
    if (! movesVoices())
        publishShown (-1);
}

void Modulation::setModWheelCoarse (int value) noexcept
{
    // Kept for setModWheelFine, which adds the lower seven bits to it. A coarse value alone counts
    // as fine 0: 127 gives 16256 / 16383, about 0.992, and fine 127 then brings it to exactly 1.
    modWheelCoarse = std::clamp (value, 0, 127);
    modWheel.set ((float) (modWheelCoarse * 128) / 16383.0f);
}

void Modulation::setModWheelFine (int value) noexcept
{
    modWheel.set ((float) (modWheelCoarse * 128 + std::clamp (value, 0, 127)) / 16383.0f);
}

void Modulation::resetControllers() noexcept
{
    // Slide is left alone, both the shared one and the notes' own. Notes lose their own pressure
    // and follow the channel's again.
    modWheelCoarse = 0;
    modWheel.set (0.0f);
    channelPressure.set (0.0f);

    for (auto& state : voices)
    {
        state.pressure.set (0.0f);
        state.ownPressure = false;
    }
}

void Modulation::setChannelPressure (float value) noexcept
{
    // A channel's pressure reaches every note that has none of its own.
    channelPressure.set (value);
}

void Modulation::setSlide (float value) noexcept
{
    slide.set (value);
}

void Modulation::Gliding::takeOwn (float newTarget, bool& own, const Gliding& shared) noexcept
{
    // A note's first value of its own glides from the channel's, where it was heard from.
    if (! own)
        value = shared.value;

    // Only the target changes for a note that already has its own value, so it glides on from
    // where it is.
    target = newTarget;
    own = true;
}

void Modulation::setNotePressure (size_t v, float value) noexcept
{
    if (v < maximumVoices)
        voices[v].pressure.takeOwn (value, voices[v].ownPressure, channelPressure);
}

void Modulation::setNoteSlide (size_t v, float value) noexcept
{
    if (v < maximumVoices)
        voices[v].slide.takeOwn (value, voices[v].ownSlide, slide);
}

void Modulation::setWaveMeasures (size_t v, float position, float momentum) noexcept
{
    if (v >= maximumVoices)
        return;

    voices[v].position.set (position);
    voices[v].momentum.set (momentum);
}

// Voices' random values and retrigger seeds come from this one sequence, so each depends on the
// order in which notes started. A state other than 0 never becomes 0, so neither does a seed.
uint32_t Modulation::draw() noexcept
{
    randomState ^= randomState << 13;
    randomState ^= randomState >> 17;
    randomState ^= randomState << 5;
    return randomState;
}

void Modulation::startNote (size_t v, int note, int velocity, bool fromSilence, const Snapshot& snapshot, NoteExpression expression) noexcept
{
    if (v >= maximumVoices)
        return;

    auto& state = voices[v];
    state.velocity = (float) std::clamp (velocity, 0, 127) / 127.0f;
    state.note = noteSource (note);
    state.random = (float) ((double) draw() / 2147483647.5 - 1.0);
    // A negative expression value means the note brings none, and sourcesOf falls back to the
    // channel's; 0 counts as its own.
    state.ownPressure = expression.pressure >= 0.0f;
    state.ownSlide = expression.slide >= 0.0f;

    // A note's own values start where they are; a voice from silence has not been measured yet.
    if (state.ownPressure)
        state.pressure = { expression.pressure, expression.pressure };

    if (state.ownSlide)
        state.slide = { expression.slide, expression.slide };

    if (fromSilence)
        state.position = state.momentum = {};

    if (lfoRetrigger)
        state.lfo.restart (draw());

    // Summed after the note's sources and LFO are set, or the last note's values would leak into
    // this one.
    const auto target = matrix.sum (sourcesOf (v, true));

    // A note from silence starts on its values; a sounding voice glides to them from where it is.
    if (fromSilence)
    {
        state.current = target;
        // NaN equals nothing, so every comparison in apply reports a move and all routed values
        // are worked out afresh.
        state.appliedSums.fill (std::numeric_limits<float>::quiet_NaN());
        apply (state, snapshot);
        // Start and end agree and the step is 0, so the level holds still until the first
        // evaluation.
        state.levelEnd = state.levelFrom = ModulationMatrix::levelGain (target[(size_t) ModulationDestination::level]);
        state.levelStep = 0.0f;
    }

    // The initial wave is the note's own, without a glide.
    state.applied.waveShape = routes[(size_t) ModulationDestination::waveShift] || routes[(size_t) ModulationDestination::waveScale];
    // Read from `target`, since a sounding voice's `current` still holds the sums of its last
    // evaluation.
    state.applied.waveShift = ModulationMatrix::waveShape (snapshot.waveShift, target[(size_t) ModulationDestination::waveShift]);
    state.applied.waveScale = ModulationMatrix::waveShape (snapshot.waveScale, target[(size_t) ModulationDestination::waveScale]);
}

// Sources that belong to a single note stay 0 here. So does the LFO under retrigger, as each voice
// then runs its own and no shared phase exists to show.
ModulationMatrix::Sources Modulation::globalSources() const noexcept
{
    ModulationMatrix::Sources sources {};
    sources[(size_t) ModulationSource::modWheel] = modWheel.target;
    sources[(size_t) ModulationSource::pressure] = channelPressure.target;
    sources[(size_t) ModulationSource::slide] = slide.target;
    sources[(size_t) ModulationSource::lfo] = lfoRetrigger ? 0.0f : lfo.value (lfoShape);
    return sources;
}

ModulationMatrix::Sources Modulation::sourcesOf (size_t v, bool glided) const noexcept
{
    const auto& state = voices[v];
    // Glided values are for sound that must not step; the targets show where the sources are
    // heading.
    const auto of = [glided] (const Gliding& source) { return glided ? source.value : source.target; };

    ModulationMatrix::Sources sources {};
    sources[(size_t) ModulationSource::velocity] = state.velocity;
    sources[(size_t) ModulationSource::note] = state.note;
    sources[(size_t) ModulationSource::modWheel] = of (modWheel);
    sources[(size_t) ModulationSource::pressure] = state.ownPressure ? of (state.pressure) : of (channelPressure);
    sources[(size_t) ModulationSource::slide] = state.ownSlide ? of (state.slide) : of (slide);
    sources[(size_t) ModulationSource::lfo] = lfoRetrigger ? state.lfo.value (lfoShape) : lfo.value (lfoShape);
    sources[(size_t) ModulationSource::random] = state.random;
    sources[(size_t) ModulationSource::position] = of (state.position);
    sources[(size_t) ModulationSource::momentum] = of (state.momentum);
    return sources;
}

std::array<float, 2> Modulation::potentialSums() const noexcept
{
    // The potential takes the controllers as they are: it moves at the operator's rate anyway.
    const auto sums = matrix.sum (globalSources());
    return { sums[(size_t) ModulationDestination::potentialAmount1], sums[(size_t) ModulationDestination::potentialAmount2] };
}

void Modulation::evaluateVoice (size_t v, const Snapshot& snapshot) noexcept
{
    auto& state = voices[v];

    // One call is one smoothing step, so a second call for the same run would make the sources
    // arrive too early.
    for (auto* source : { &state.pressure, &state.slide, &state.position, &state.momentum })
        source->glide (smoothing);

    state.current = matrix.sum (sourcesOf (v, true));

    const auto levelSum = state.current[(size_t) ModulationDestination::level];
    // Must be found before apply, which overwrites appliedSums with the current sums and would
    // hide the move.
    const auto levelMoved = ! (levelSum == state.appliedSums[(size_t) ModulationDestination::level]);
    apply (state, snapshot);

    // The level moves in a straight line from where the last run left it to the new value.
    const auto level = levelMoved ? ModulationMatrix::levelGain (levelSum) : state.levelEnd;
    // The old end becomes the new start before levelEnd is replaced, which joins the runs without
    // a jump. From 0.5 to 1 over a run of 32 samples the step is 0.015625; an unmoved sum gives 0.
    state.levelFrom = state.levelEnd;
    state.levelStep = (level - state.levelEnd) / (float) run;
    state.levelEnd = level;
}

void Modulation::apply (VoiceState& state, const Snapshot& snapshot) noexcept
{
    // Only what is routed, and only where its sum (or the setting under it) moved, is worked out
    // again: a source at rest costs a comparison.
    const auto& sums = state.current;
    auto& last = state.appliedSums;
    auto& applied = state.applied;
    const auto moved = [&sums, &last] (ModulationDestination d) { return ! (sums[(size_t) d] == last[(size_t) d]); };

    // The flag is set on every call, since routes can change from block to block while the sums
    // stay equal.
    applied.pitch = routes[(size_t) ModulationDestination::pitch];

    if (applied.pitch && moved (ModulationDestination::pitch))
        applied.pitchRatio = ModulationMatrix::pitchRatio (sums[(size_t) ModulationDestination::pitch]);

    applied.filterFrequency = routes[(size_t) ModulationDestination::filterFrequency];
    applied.filterLowest = filterRow.start;
    applied.filterHighest = filterRow.end;

    if (applied.filterFrequency && moved (ModulationDestination::filterFrequency))
        applied.filterRatio = ModulationMatrix::filterRatio (sums[(size_t) ModulationDestination::filterFrequency]);

    applied.stereoize = routes[(size_t) ModulationDestination::stereoize];
    applied.stereoizeOffset = sums[(size_t) ModulationDestination::stereoize];

    applied.speed = routes[(size_t) ModulationDestination::simulationSpeed];

    // The speed starts from the snapshot's setting, so a changed setting needs new work even when
    // the sum has not moved.
    if (applied.speed && (moved (ModulationDestination::simulationSpeed) || ! (state.speedFor == snapshot.samplesPerTimestep)))
    {
        const auto speed = ModulationMatrix::simulationSpeed (snapshot.simulationSpeed, sums[(size_t) ModulationDestination::simulationSpeed]);
        applied.samplesPerTimestep = snapshot.samplesPerTimestepAt (speed, sampleRate);
        state.speedFor = snapshot.samplesPerTimestep;
    }

    // Comes last because `moved` looks at `last` by reference: copied earlier, the sums would make
    // every later test false.
    last = sums;
}

void Modulation::beginEvaluation() noexcept
{
    evaluatedAt = elapsed;

    // Glided here and not in evaluateVoice, where the shared sources would take one step for each
    // voice and move faster the more voices sound.
    for (auto* source : { &modWheel, &channelPressure, &slide })
        source->glide (smoothing);
}

void Modulation::advance (int samples) noexcept
{
    if (samples <= 0)
        return;

    const auto cycles = lfoCyclesPerSample * (double) samples;
    // The shared LFO runs on even under retrigger, while the voices' own LFOs move only then,
    // those of silent voices included.
    lfo.advance (cycles);

    if (lfoRetrigger)
        for (auto& state : voices)
            state.lfo.advance (cycles);

    elapsed += (uint64_t) samples;
}

void Modulation::publishShown (int v) noexcept
{
    // Needed even when a voice is shown, because global destinations take their sums from here.
    const auto global = matrix.sum (globalSources());
    // The sign is tested before the cast, which would turn -1 into a huge index; -1 or an index
    // past the voices shows the global sums.
    const auto& sums = v >= 0 && (size_t) v < maximumVoices ? voices[(size_t) v].current : global;

    for (size_t d = 0; d < numModulationDestinations; ++d)
        shownSums[d] = ModulationMatrix::isGlobal ((ModulationDestination) d) ? global[d] : sums[d];
}
