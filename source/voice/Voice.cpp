#include "voice/Voice.h"

#include "voice/BandLimitedRuns.h"
#include "voice/VoiceCursor.h"

#include "common/FaultCounter.h"
#include "common/Vectorised.h"

#include <cmath>
#include <limits>

//==============================================================================
/** Spectral form: a sample's steps turn the coefficients, and the two grid points it reads are
    two row products.
*/
template <SampleType sampleType>
struct Voice::SpectralReadout
{
    SpectralWave& wave;

    void read (const int* steps, const float* positions, int count, float* samples) noexcept
    {
        int points[renderChunk];
        float values[4 * renderChunk];

        for (int i = 0; i < count; ++i)
            points[i] = (int) positions[i];

        wave.advanceAndRead (steps, points, count, values);

        for (int i = 0; i < count; ++i)
        {
            const auto s0 = convertSample<sampleType> (values[4 * i], values[4 * i + 1]);
            const auto s1 = convertSample<sampleType> (values[4 * i + 2], values[4 * i + 3]);
            samples[i] = s0 + (positions[i] - (float) points[i]) * (s1 - s0);
        }
    }
};

//==============================================================================
Voice::Voice (const VoiceSettings* snapshot, FaultCounter* faultCounter)
    : snapshot (snapshot),
      wave (snapshot),
      faults (faultCounter)
{
}

void Voice::reset() noexcept
{
    note = -1;
    wave.reset();
    envelopeState = Idle;
    envelopeLevel = 0.0f;
    velocityGain = 0.0f;
    readHead = {};
    stepSchedule = {};
    cutoffTracking = {};
    tableCurrent = false;
    tableBandLimited = false;
    bandLimited.reset();
    wheelBend = 1.0f;
    noteBend = 1.0f;
    channel = 0;
    modulation = {};
    modulatedGainsFor = -1.0f;
    measures = {};
    measuresWanted = false;
}

void Voice::silence() noexcept
{
    envelopeState = Idle;
    envelopeLevel = 0.0f;
    cutoffTracking.clear();
    wave.stopWaiting();
}

void Voice::setPitchBend (float ratio) noexcept
{
    wheelBend = ratio;
    applyBend();
}

void Voice::setNoteBend (float ratio) noexcept
{
    if (ratio == noteBend)
        return;

    noteBend = ratio;
    applyBend();
}

void Voice::applyBend() noexcept
{
    // Without a bend of the note's own or modulation, the wheel's bend as it is.
    auto bend = noteBend != 1.0f ? wheelBend * noteBend : wheelBend;

    if (modulation.pitch)
        bend *= modulation.pitchRatio;

    readHead.setBend (bend, sampleRate);
    bandLimited.forgetPitch();
}

void Voice::setModulation (const VoiceModulation& newModulation) noexcept
{
    const auto bendMoves = newModulation.pitch != modulation.pitch || (newModulation.pitch && newModulation.pitchRatio != modulation.pitchRatio);
    modulation = newModulation;

    if (bendMoves)
        applyBend();
}

const float* Voice::stereoGainsFor (const VoiceSettings& p) noexcept
{
    if (! modulation.stereoize)
        return p.stereoGains.data();

    // Built as the snapshot builds its gains, so that an amount the modulation leaves where it
    // was set gives the same gains.
    const auto amount = modulation.stereoizeFrom (p.stereoize);

    if (! (amount == modulatedGainsFor))
    {
        for (size_t n = 0; n < modulatedStereoGains.size(); ++n)
            modulatedStereoGains[n] = StereoPlacement::gainFor (amount, p.stereoShape[n]);

        modulatedGainsFor = amount;
    }

    return modulatedStereoGains.data();
}

void Voice::requestWaveMeasures() noexcept
{
    // A band-limited segment forms the wave as it starts, at most a segment from now.
    if (wave.isSpectral() && tableBandLimited && snapshot->antiAliasing)
    {
        measuresWanted = true;
        return;
    }

    measures = WaveMeasures::of (wave.currentWave (bandLimited.segmentSteps).data(), wave.isInMomentumSpace());
}

void Voice::noteOn (int noteNumber, float frequency, int velocity, int midiChannel)
{
    note = noteNumber;
    channel = midiChannel;
    readHead.startNote (frequency, sampleRate);

    if (envelopeState == Idle)
    {
        bandLimited.segmentSteps = 0;
        tableCurrent = false;

        if (modulation.waveShape)
            wave.start (modulation.waveShift, modulation.waveScale);
        else
            wave.start();

        readHead.position = 0.0f;
    }

    if (wave.followRepresentation())
        tableCurrent = false;

    // A restart during attack, decay or release keeps the gain it started with.
    if (envelopeState == Idle || envelopeState == Sustain)
    {
        const auto decibels = (float) (velocity * 20) / 127.0f - 20.0f;
        velocityGain = juce::Decibels::decibelsToGain (decibels);
    }

    envelopeState = Attack;

    // The attack grows multiplicatively and needs a non-zero start.
    if (envelopeLevel < 0.01f)
        envelopeLevel = 0.01f;
}

void Voice::setWave (const std::vector<std::complex<float>>& values, bool momentumSpace)
{
    wave.set (values, momentumSpace);
    bandLimited.segmentSteps = 0;
    tableCurrent = false;
}

void Voice::useOperator (const SpectralOperator* op) noexcept
{
    if (op == wave.getOperator())
        return;

    if (wave.isSpectral())
        leaveSpectralForm();

    wave.useOperator (op);
}

void Voice::carryInto (const SpectralOperator* op) noexcept
{
    if (op == nullptr)
    {
        useOperator (op);
        return;
    }

    // The steps of an unfinished band-limited segment are taken under the operator they were
    // counted for; the segment's tables stay, its end is read under the new one.
    wave.carryInto (op, bandLimited.segmentSteps);
    bandLimited.segmentSteps = 0;
}

void Voice::renderSamples (float* left, float* right, int start, int end, const Glides* glides)
{
    // A member, not a local: what beginSpan sets is all a span reads, so it is never cleared.
    auto& tail = spanTail;

    if (! beginSpan (tail))
        return;

    tail.start = start;
    tail.left = left;
    tail.right = right;
    tail.glides = glides;

    if (glides != nullptr)
        renderSpan<Sink::gliding> (tail, start, end);
    else
        renderSpan<Sink::direct> (tail, start, end);

    endSpan (tail);
    countFilterFault();
}

void Voice::renderDeferred (Tail& tail, int start, int end)
{
    renderSpan<Sink::deferred> (tail, start, end);
    endSpan (tail);
}

template <Voice::Sink sink>
void Voice::renderSpan (Tail& tail, int start, int end)
{
    // Counted in the form beginSpan settled on: the whole span renders in it.
    auto& spans = wave.isSpectral() ? activity.spectralSpans : activity.steppingSpans;
    spans = spans + 1;

    if (snapshot->antiAliasing)
        renderBandLimited<sink> (tail, start, end);
    else if (wave.isSpectral())
        renderSpectralSpan<sink> (tail, start, end);
    else
        renderSteppingSpan<sink> (tail, start, end);
}

template <Voice::Sink sink>
void Voice::renderSpectralSpan (Tail& tail, int start, int end)
{
    // The samples of a chunk are read in one go, so the passes run apart.
    Chunk chunk;

    for (int chunkStart = start; chunkStart < end; chunkStart += renderChunk)
    {
        const auto count = std::min (renderChunk, end - chunkStart);
        prepareChunk (chunk, count);
        shapeAndPlace<sink> (tail, chunk.samples, chunk.positions, count, chunkStart);
    }
}

template <Voice::Sink sink>
void Voice::shapeAndPlace (Tail& tail, const float* samples, const float* positions, int count, int first) noexcept
{
    for (int i = 0; i < count; ++i)
        tail.add<sink> (samples[i], positions[i], first + i, sink == Sink::gliding || i == 0);
}

bool Voice::beginSpan (Tail& tail)
{
    if (envelopeState == Idle)
        return false;

    if (wave.isWaitingForOperator())
    {
        if (wave.getOperator() == nullptr)
            return false;

        wave.startWaitingNote();
        tableCurrent = false;
    }

    const auto& p = *snapshot;

    // The form follows from the settings alone, so that it never depends on where blocks end.
    const auto spectralWanted = wave.getOperator() != nullptr && p.schroedinger && samplesPerStep() < spectralBelowSamplesPerStep;

    if (spectralWanted && ! wave.isSpectral())
        enterSpectralForm();
    else if (! spectralWanted && wave.isSpectral())
        leaveSpectralForm();

    const auto antiAliasing = p.antiAliasing;

    // The harmonics are worked out again only where the pitch or the bend moved (a moved bend
    // forgets the pitch they were for).
    if (antiAliasing && readHead.frequency != bandLimited.harmonicsFor)
        bandLimited.update (readHead.frequency, readHead.bend, sampleRate);

    if (! wave.isSpectral())
    {
        if (! tableCurrent || tableSampleType != p.sampleType || tableBandLimited != antiAliasing)
            rebuildTable();
        else if (antiAliasing && bandLimited.newer().harmonics() != bandLimited.wanted)
            bandLimited.newer().build (bandLimited.wanted);
    }
    else if (antiAliasing)
    {
        if (! tableCurrent || tableSampleType != p.sampleType || ! tableBandLimited)
            startBandLimitedSegment (true);
        else if (bandLimited.tables[0].harmonics() != bandLimited.wanted)
            bandLimited.rebuildBoth();
    }
    else if (tableBandLimited)
    {
        // Back to the per-sample readout: the steps of the unfinished segment are taken first.
        settleSegmentSteps();
        tableBandLimited = false;
    }

    tail.envelope = { p.attack, p.decay, p.sustain, p.release, envelopeState.load(), envelopeLevel };
    tail.cutoff = cutoffTracking;
    tail.cutoff.set (modulation.filterFrequencyFrom (p.filterFrequency), p.filterResonance, p.filterEnvelopeAmount, sampleRate);
    tail.placement = { stereoGainsFor (p), p.stereoShape.data() };
    tail.gain = velocityGain;
    tail.modulation = &modulation;
    return true;
}

void Voice::countFilterFault() noexcept
{
    // A filter state that is not finite stays so, and the filter's output then reads as silence
    // (see CutoffTracking::next): the voice falls quiet instead of failing audibly, so it is
    // counted here.
    if (faults != nullptr && ! cutoffTracking.isFinite())
        faults->countNonFiniteFilterState();
}

void Voice::endSpan (const Tail& tail)
{
    envelopeState = tail.envelope.stage;
    envelopeLevel = tail.envelope.level;
    cutoffTracking = tail.cutoff;
    wave.publish (bandLimited.segmentSteps);
}

void Voice::prepareChunk (Chunk& chunk, int count)
{
    Cursor cursor (*this);

    for (int i = 0; i < count; ++i)
        chunk.steps[i] = cursor.next (chunk.positions[i]);

    // The readout may run steps; the schedule is the voice's own again meanwhile.
    cursor.store();

    withSampleType (snapshot->sampleType, [this, &chunk, count] (auto type)
    {
        SpectralReadout<decltype (type)::value> readout { wave.spectralForm() };
        readout.read (chunk.steps, chunk.positions, count, chunk.samples);
    });
}

template <Voice::Sink sink>
void Voice::renderSteppingSpan (Tail& tail, int start, int end)
{
    // One pass: the step schedule, the position, the envelope and the filter each wait on their
    // own previous sample only, so their chains run side by side. The inner loop makes no call,
    // so that its state stays in registers: it leaves for the sample a step comes before.
    Cursor cursor (*this);
    auto t = tail;
    const auto timestep = snapshot->timestep;
    const auto* entries = table.data();

    for (int i = start; i < end;)
    {
        float at;
        auto steps = 0;

        for (; i < end; ++i)
        {
            steps = cursor.next (at);

            if (steps > 0)
                break;

            t.add<sink> (readLinear (entries, at), at, i, i == start);
        }

        if (i == end)
            break;

        for (auto n = steps; n > 0; --n)
            wave.doTimestep (timestep);

        rebuildTable();
        t.add<sink> (readLinear (entries, at), at, i, i == start);
        ++i;
    }

    tail = t;
    cursor.store();
}

template <Voice::Sink sink>
void Voice::renderBandLimited (Tail& tail, int start, int end)
{
    // One pass, as in the stepping form. A sample needs a new table first where steps come
    // before it (stepping form), where a segment starts (spectral form, whose steps are taken in
    // one go as a segment ends) and where its pitch crossed to another number of harmonics.
    // Spectral form fades across each segment from the wave at its start to the wave at its end.
    // The inner loops make no call, so that their state stays in registers: they leave for the
    // sample that needs a new table, or whose pitch moved (where the harmonics are worked out
    // again, a call).
    Cursor cursor (*this);
    auto t = tail;
    const auto timestep = snapshot->timestep;
    constexpr auto segment = BandLimitedPlayback::segment;
    constexpr auto segmentFraction = 1.0f / (float) segment;
    const float* newer = bandLimited.newer().entries();
    const float* older = bandLimited.older().entries();
    auto fadeStep = bandLimited.segmentSample;
    auto harmonicsFor = bandLimited.harmonicsFor;
    auto segmentSteps = bandLimited.segmentSteps;

    const auto add = [&] (float sample, float at, int i) noexcept
    {
        t.add<sink> (sample, at, i, i == start);
    };

    // Up to the filter, a run's chains (position, envelope, fade) go first, leaving their values
    // in the filter's input buffers; its reads then go in one pass (BandLimitedRuns).
    const auto runAhead = [&] (float at, int i) noexcept
    {
        const auto index = i - start;
        t.deferred.gainLeft[index] = at;
        t.deferred.input[index] = t.envelope.level;
        t.envelope.next();

        if (i == start)
            t.cutoff.tuneFor (t.envelope.level, t.envelope.sustain);
    };

    const auto readRun = [&] (int first, int last) noexcept
    {
        const auto& d = t.deferred;
        const auto index = first - start;

        if (wave.isSpectral())
            BandLimitedRuns::fade (older, newer, t.placement.gains, t.gain, d.input + index, d.gainLeft + index, d.gainRight + index, last - first);
        else
            BandLimitedRuns::read (newer, t.placement.gains, t.gain, d.input + index, d.gainLeft + index, d.gainRight + index, last - first);
    };

    if (wave.isSpectral())
    {
        for (int i = start; i < end;)
        {
            float at;
            auto steps = 0;

            const auto first = i;

            for (; i < end; ++i)
            {
                steps = cursor.next (at);

                if (fadeStep == segment || cursor.head.frequency != harmonicsFor)
                    break;

                segmentSteps += (uint64_t) steps;

                if constexpr (sink == Sink::deferred)
                {
                    t.deferred.gainRight[i - start] = (float) fadeStep++ * segmentFraction;
                    runAhead (at, i);
                }
                else
                {
                    const auto from = BandLimitedTable::read (older, at);
                    const auto to = BandLimitedTable::read (newer, at);
                    add (from + ((float) fadeStep++ * segmentFraction) * (to - from), at, i);
                }
            }

            if constexpr (sink == Sink::deferred)
                readRun (first, i);

            if (i == end)
                break;

            bandLimited.segmentSteps = segmentSteps + (uint64_t) steps;
            bandLimited.segmentSample = fadeStep;
            const auto pitchMoved = bandLimited.pitchMoved (cursor.head.frequency, cursor.head.bend, cursor.rate);

            if (fadeStep == segment)
                startBandLimitedSegment (false);

            if (pitchMoved)
                bandLimited.rebuildBoth();

            fadeStep = bandLimited.segmentSample;
            harmonicsFor = bandLimited.harmonicsFor;
            segmentSteps = bandLimited.segmentSteps;
            newer = bandLimited.newer().entries();
            older = bandLimited.older().entries();

            const auto from = BandLimitedTable::read (older, at);
            const auto to = BandLimitedTable::read (newer, at);
            add (from + ((float) fadeStep++ * segmentFraction) * (to - from), at, i);
            ++i;
        }

        bandLimited.segmentSteps = segmentSteps;
    }
    else
    {
        for (int i = start; i < end;)
        {
            float at;
            auto steps = 0;

            const auto first = i;

            for (; i < end; ++i)
            {
                steps = cursor.next (at);

                if (steps > 0 || cursor.head.frequency != harmonicsFor)
                    break;

                if constexpr (sink == Sink::deferred)
                    runAhead (at, i);
                else
                    add (BandLimitedTable::read (newer, at), at, i);
            }

            if constexpr (sink == Sink::deferred)
                readRun (first, i);

            if (i == end)
                break;

            const auto pitchMoved = bandLimited.pitchMoved (cursor.head.frequency, cursor.head.bend, cursor.rate);
            harmonicsFor = bandLimited.harmonicsFor;

            if (steps > 0)
            {
                for (auto n = steps; n > 0; --n)
                    wave.doTimestep (timestep);

                rebuildTable();
            }
            else if (pitchMoved)
            {
                bandLimited.newer().build (bandLimited.wanted);
            }

            newer = bandLimited.newer().entries();
            add (BandLimitedTable::read (newer, at), at, i);
            ++i;
        }
    }

    tail = t;
    bandLimited.segmentSample = fadeStep;
    cursor.store();
}

void Voice::startBandLimitedSegment (bool fromScratch) noexcept
{
    // The wave as of this sample, its steps taken exactly, becomes the segment's target.
    settleSegmentSteps();

    alignas (64) float values[2 * Grid::size];
    float samples[Grid::size];
    wave.spectralForm().readWave (values);

    if (measuresWanted)
    {
        measures = WaveMeasures::of (reinterpret_cast<const std::complex<float>*> (values), wave.isInMomentumSpace());
        measuresWanted = false;
    }

    const auto type = snapshot->sampleType;
    convertGrid (type, values, samples);

    bandLimited.startSegment (samples, fromScratch);
    tableSampleType = type;
    tableCurrent = true;
    tableBandLimited = true;
}

void Voice::settleSegmentSteps() noexcept
{
    if (bandLimited.segmentSteps > 0)
        wave.spectralForm().advance (bandLimited.segmentSteps);

    bandLimited.segmentSteps = 0;
}

void Voice::rebuildTable() noexcept
{
    const auto type = snapshot->sampleType;
    const auto* values = wave.interleaved();

    convertGrid (type, values, table.data());
    table[(size_t) Grid::size] = table[0];
    tableSampleType = type;
    tableCurrent = true;
    tableBandLimited = snapshot->antiAliasing;

    if (tableBandLimited)
    {
        bandLimited.follow (table.data());
    }
}

void Voice::enterSpectralForm() noexcept
{
    wave.enterSpectralForm();
    tableCurrent = false;
}

void Voice::leaveSpectralForm() noexcept
{
    // The steps of an unfinished band-limited segment are taken on the way out.
    wave.leaveSpectralForm (bandLimited.segmentSteps);
    bandLimited.segmentSteps = 0;
    tableCurrent = false;
}

const std::vector<std::complex<float>>& Voice::currentWave()
{
    // Spectral form with anti-aliasing takes the steps of a segment at its end; the wave now has
    // them already.
    return wave.currentWave (bandLimited.segmentSteps);
}

bool Voice::readPublishedWave (std::vector<std::complex<float>>& destination) const
{
    return wave.readPublishedWave (destination);
}
