#pragma once

#include "voice/BandLimitedPlayback.h"
#include "voice/BandLimitedTable.h"
#include "voice/CutoffTracking.h"
#include "voice/Envelope.h"
#include "voice/FilterLanes.h"
#include "voice/LowPassFilter.h"
#include "voice/ReadHead.h"
#include "voice/StepSchedule.h"
#include "voice/SimulatedWave.h"
#include "voice/StereoPlacement.h"
#include "voice/VoiceModulation.h"
#include "voice/VoiceSettings.h"
#include "physics/WaveMeasures.h"
#include "common/RelaxedAtomic.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cmath>
#include <complex>
#include <memory>
#include <vector>

class FaultCounter;

/** One voice: a simulated wave function played as a single-cycle wavetable, with glide,
    envelope, an envelope-following low-pass filter and stereo placement by read position.

    The wave (SimulatedWave) runs in one of two forms, chosen per voice and per rendered span
    from the settings alone:
    - stepping: the wave is advanced by split steps, and its converted samples are kept as a
      table that the per-sample loop interpolates;
    - spectral: the wave is held as coefficients in the eigenbasis of the step operator. A
      sample's steps are one rotation of the coefficients, and the two grid points the
      interpolation needs are two row products, so a sample costs the same at any simulation
      speed.

    Every member is written by the audio thread only. Other threads read the stage through
    envelopeStage (an atomic) and take their copy of the wave through `readPublishedWave`, which
    never blocks the audio thread; the wave itself is not for other threads. Nothing here allocates after
    construction.
*/
class Voice
{
public:
    /** Exists only so a list of voices can be default-constructed first; never rendered. */
    Voice() = default;

    /** A voice playing with the settings of `snapshot`; a filter state that stops being
        finite is counted in `faults`, if given.
    */
    explicit Voice (const VoiceSettings* snapshot, FaultCounter* faults = nullptr);

    /** The output rate (Hz) the voice renders at; set before its first note. */
    void setSampleRate (float hz) noexcept { sampleRate = hz; }
    float getSampleRate() const noexcept { return sampleRate; }

    /** Back to the state of a newly constructed voice (silent, no pitch, filter cleared). */
    void reset() noexcept;

    /** Starts a note (MIDI note and velocity 0 ... 127, on `midiChannel`, 0 for any) on this
        voice, whatever its stage, at `frequency` Hz (above 0): the note's tuned pitch, on which
        bend, glide and modulation move.
    */
    void noteOn (int noteNumber, float frequency, int velocity, int midiChannel);

    /** The same in equal temperament at A = 440 Hz. */
    void noteOn (int noteNumber, int velocity, int midiChannel = 0)
    {
        noteOn (noteNumber, ReadHead::equalTempered (noteNumber), velocity, midiChannel);
    }

    /** Silent from now on (All Sound Off): the envelope ends and the filter forgets its past.
        The pitch stays, so a later note glides from it as it would after a release.
    */
    void silence() noexcept;

    /** The pitch-bend factor (1 for none) the voice plays at from now on, on top of its glide. */
    void setPitchBend (float ratio) noexcept;

    /** The note's own bend (MPE), a frequency ratio on top of the wheel's (1 for none). */
    void setNoteBend (float ratio) noexcept;

    /** What modulation does to the voice from its next sample on (see VoiceModulation); the
        wave shift and scale take effect at the next note from silence.
    */
    void setModulation (const VoiceModulation& newModulation) noexcept;

    const VoiceModulation& getModulation() const noexcept { return modulation; }

    /** Asks for the expected position and momentum of the wave (WaveMeasures). Where the wave
        is formed anyway (stepping form, and a band-limited segment's start in spectral form)
        they are measured from it, at once or as the next segment starts; otherwise the wave is
        formed for them now. Audio thread.
    */
    void requestWaveMeasures() noexcept;

    /** The measures as last taken: position and momentum, -1 ... 1. */
    float measuredPosition() const noexcept { return measures.position; }
    float measuredMomentum() const noexcept { return measures.momentum; }

    /** Per-sample values of the settings that glide, for one span, indexed from its first
        sample: the filter frequency (Hz) and stereoize (0 ... 1).
    */
    struct Glides
    {
        const float* filterFrequency;
        const float* stereoize;
    };

    /** Adds this voice's output for samples start <= i < end into both channels; with `glides`,
        the filter frequency and stereo placement follow them sample by sample instead of the
        snapshot.
    */
    void renderSamples (float* left, float* right, int start, int end, const Glides* glides = nullptr);

    /** The most voices that render together (renderToFilter). */
    static constexpr int sideBySide = 8;

    /** Renders samples start <= i < end of up to sideBySide voices up to their low-pass filters,
        for a caller that runs the filters several at once (FilterLanes), places their outputs and
        then calls filterRan() on each: voices[v] into into[v] (the filter's input and the channel
        gains, indexed from start), and sounded[v] whether it rendered (false where it is silent).
        Only while nothing glides and the cutoff does not follow the envelope (hasFixedCutoff).

        Voices in stepping form at a steady pitch render side by side, one to a lane of a
        register, sharing the wait of each sample's chains, and through their filters
        (VoiceLanes.cpp): for those, filtered[v] is true, into[v].input holds the filter's output
        and the filter has run.

        Given an `output`, where every voice that sounds renders side by side, their outputs are
        added to its channels voice by voice instead, at its levels, and the call returns true;
        `into` then holds nothing.

        Every voice's samples are the same bits as renderSamples gives them.
    */
    static bool renderToFilter (Voice* const* voices, const FilterInput* into, bool* sounded, bool* filtered, int count, int start, int end,
                                const LaneOutput* output = nullptr);

    /** Whether the cutoff stays where it is set through a span, as renderToFilter needs. */
    static bool hasFixedCutoff (const VoiceSettings& settings) noexcept
    {
        return ! CutoffTracking::follows (settings.filterEnvelopeAmount, settings.filterFrequency);
    }

    /** The low-pass, for a caller that runs it after renderToFilter. */
    LowPassFilter& filter() noexcept { return cutoffTracking.filter; }

    /** After the caller ran the filter over a span renderToFilter gave it. */
    void filterRan() noexcept { countFilterFault(); }

    /** Advances the wave by one split step of `timestep` simulated seconds (SimulatedWave::doTimestep). */
    void doTimestep (float timestep) { wave.doTimestep (timestep); }

    /** Audio thread, at the start of a block: the decomposed step for the snapshot's current
        potential and step length, or nullptr while there is none. A voice in spectral form under
        another operator returns to its wave function first.
    */
    void useOperator (const SpectralOperator* op) noexcept;

    /** Live: takes `op` without leaving the spectral form, the coefficients carried into its
        eigenbasis (SimulatedWave::carryInto), so that the wave goes on without a break and without
        a single split step. Costs one 128-row matrix-vector product in spectral form, nothing
        otherwise.
    */
    void carryInto (const SpectralOperator* op) noexcept;

    /** The operator the voice holds now (its wave's coefficients are in its eigenbasis in
        spectral form).
    */
    const SpectralOperator* getOperator() const noexcept { return wave.getOperator(); }

    /** Lets a note whose long pre-start needs an operator wait for one instead of stepping
        through it (live use, where operators are built on another thread).
    */
    void setPreStartMayWait (bool mayWait) noexcept { wave.setPreStartMayWait (mayWait); }

    /** The wave function now, in the voice's representation (formed from the coefficients in
        spectral form). Audio thread, or any thread while no audio runs.
    */
    const std::vector<std::complex<float>>& currentWave();

    /** The low-pass in use as biquad coefficients (b0, b1, b2, a1, a2, for a0 = 1), rounded to
        single precision.
    */
    juce::IIRCoefficients getFilterCoefficients() const noexcept
    {
        const auto c = cutoffTracking.filter.biquad();
        return { c[0], c[1], c[2], 1.0, c[3], c[4] };
    }

    /** The larger magnitude of the low-pass filter's two poles: below 1 while it is stable. */
    double filterPoleRadius() const noexcept
    {
        // The roots of z^2 + a1 z + a2.
        const auto c = cutoffTracking.filter.biquad();
        const auto discriminant = c[3] * c[3] - 4.0 * c[4];

        if (discriminant < 0.0)
            return std::sqrt (c[4]);

        const auto root = std::sqrt (discriminant);
        return std::max (std::abs (-c[3] + root), std::abs (-c[3] - root)) * 0.5;
    }

    /** Ends the note: the envelope goes into its release from the level it has reached. */
    void release() noexcept { envelopeState = Release; }

    /** Any thread: the envelope has ended (or no note has started). */
    bool isSilent() const noexcept { return envelopeState == Idle; }

    /** The MIDI note last started on this voice (it may be releasing or silent), -1 for none. */
    int playingNote() const noexcept { return note; }

    /** The channel of the note last started (0 where notes are not told apart by channel). */
    int playingChannel() const noexcept { return channel; }

    /** Any thread: the envelope's stage (EnvelopeState). */
    int envelopeStage() const noexcept { return envelopeState; }

    /** The envelope's level (0 ... 1) as of the end of the last span. */
    float getEnvelopeLevel() const noexcept { return envelopeLevel; }

    /** The note's gain from its velocity. */
    float getVelocityGain() const noexcept { return velocityGain; }

    /** Pitch, glide, bend and read position as of the end of the last span. */
    const ReadHead& getReadHead() const noexcept { return readHead; }

    /** Set-up for tests and benchmarks: the envelope at `stage` (EnvelopeState) and `level` from
        the next sample on.
    */
    void setEnvelope (int stage, float level) noexcept
    {
        envelopeState = stage;
        envelopeLevel = level;
    }

    /** Set-up for tests: the read position (grid points, 0 ... 128) of the next sample. */
    void setReadPosition (float position) noexcept { readHead.position = position; }

    bool isSpectral() const noexcept { return wave.isSpectral(); }
    bool isWaitingForOperator() const noexcept { return wave.isWaitingForOperator(); }

    /** What the voice has rendered since it was constructed, in spans (one renderSamples call
        that sounded), by form. Written by the audio thread only; any thread may read them.
    */
    struct Activity
    {
        RelaxedAtomic<uint64_t> steppingSpans { 0 };
        RelaxedAtomic<uint64_t> spectralSpans { 0 };
        RelaxedAtomic<uint64_t> sideBySideSpans { 0 };   // of the stepping spans, those rendered beside other voices
    };

    const Activity& getActivity() const noexcept { return activity; }

    /** The simulated wave, for reading. */
    const SimulatedWave& getWave() const noexcept { return wave; }

    /** Set-up for tests and benchmarks: `values` (128, in momentum space if `momentumSpace`)
        become the wave, in stepping form, from the next sample on.
    */
    void setWave (const std::vector<std::complex<float>>& values, bool momentumSpace);

    /** Message thread: copies the wave as of the end of the last rendered span. */
    bool readPublishedWave (std::vector<std::complex<float>>& destination) const;

    /** A voice runs in spectral form where a step comes more often than once in this many
        samples. The benchmark formCrossover measures both forms' cost a sample: a spectral sample
        (one rotation, two row products) costs the same at any speed, and stepping costs 1.6 times
        as much at 8 samples a step (2.5 times with anti-aliasing); the two meet near 15 (24 with
        anti-aliasing). The bound is where renders have always switched form: moving it moves the
        rendered bits.
    */
    static constexpr double spectralBelowSamplesPerStep = 8.0;

private:
    int note = -1;
    int channel = 0;
    float sampleRate = 0.0f;                  // Hz
    const VoiceSettings* snapshot = nullptr;
    RelaxedAtomic<int> envelopeState { Idle };
    float envelopeLevel = 0.0f;               // 0 ... 1
    float velocityGain = 0.0f;
    ReadHead readHead;                        // pitch, glide, bend and read position
    StepSchedule stepSchedule;                // steps due before each sample
    float wheelBend = 1.0f;                   // the pitch wheel's factor
    float noteBend = 1.0f;                    // the note's own (MPE)

    // What modulation does to the voice, and the stereo gains for a stereoize it moved.
    VoiceModulation modulation;
    std::array<float, (size_t) Grid::size> modulatedStereoGains {};
    float modulatedGainsFor = -1.0f;

    // The wave's expected position and momentum, and whether the next segment should take them.
    WaveMeasures::Measures measures;
    bool measuresWanted = false;

    /** Samples rendered in one pass of each stage. */
    static constexpr int renderChunk = 64;

    /** A chunk's steps, read positions and raw samples, worked out before the envelope and filter. */
    struct Chunk
    {
        int steps[renderChunk];
        float positions[renderChunk];
        float samples[renderChunk];
    };

    /** Where a span's samples go: added to the channels, the same with the filter frequency and
        stereoize gliding sample by sample, or up to the filter for a caller that runs it.
    */
    enum class Sink
    {
        direct,
        gliding,
        deferred
    };

    /** What follows a raw sample, held in locals while a span runs: the envelope, the filter
        whose cutoff follows it, the placement by read position, and where the span goes.
    */
    struct Tail
    {
        Envelope envelope;
        CutoffTracking cutoff;
        StereoPlacement placement;
        float gain = 0.0f;                // the note's velocity gain
        const VoiceModulation* modulation = nullptr;    // what moves the gliding settings (gliding)
        int start = 0;                    // the span's first sample
        float* left = nullptr;            // the channels, indexed by sample (direct, gliding)
        float* right = nullptr;
        const Glides* glides = nullptr;   // indexed from start (gliding)
        FilterInput deferred;             // indexed from start (deferred)

        /** Adds `sample`, read at `at` grid points, as sample i of the span through the envelope,
            filter and placement, advancing them. The filter is retuned where `firstOfRun` (and
            at every sample while gliding).
        */
        template <Sink sink>
        inline void add (float sample, float at, int i, bool firstOfRun) noexcept
        {
            float gainLeft, gainRight;
            const auto index = i - start;

            if constexpr (sink == Sink::gliding)
            {
                cutoff.follow (modulation->filterFrequencyFrom (glides->filterFrequency[index]));
                placement.gliding (at, modulation->stereoizeFrom (glides->stereoize[index]), gainLeft, gainRight);
            }
            else
            {
                placement.fixed (at, gainLeft, gainRight);
            }

            // The sample takes the level it is reached at; the cutoff the level after it.
            const auto x = envelope.level * gain * sample;
            envelope.next();

            if constexpr (sink == Sink::deferred)
            {
                // The cutoff is fixed: it moves only where the settings changed.
                if (firstOfRun)
                    cutoff.tuneFor (envelope.level, envelope.sustain);

                deferred.input[index] = x;
                deferred.gainLeft[index] = gainLeft;
                deferred.gainRight[index] = gainRight;
            }
            else
            {
                const auto y = cutoff.next (x, envelope.level, envelope.sustain, sink == Sink::gliding || firstOfRun);
                left[i] += gainLeft * y;
                right[i] += gainRight * y;
            }
        }
    };

    Tail spanTail;
    bool beginSpan (Tail& tail);
    template <Sink sink>
    void renderSpan (Tail& tail, int start, int end);
    void renderDeferred (Tail& tail, int start, int end);
    void prepareChunk (Chunk& chunk, int count);
    template <Sink sink>
    void renderSteppingSpan (Tail& tail, int start, int end);
    template <Sink sink>
    void renderBandLimited (Tail& tail, int start, int end);

    /** The stepping form's table (Grid::size + 1 entries) read linearly at `at` grid points. */
    static float readLinear (const float* entries, float at) noexcept
    {
        const auto index = (int) at;
        const auto s0 = entries[index];
        const auto s1 = entries[index + 1];
        return s0 + (at - (float) index) * (s1 - s0);
    }
    template <Sink sink>
    void shapeAndPlace (Tail& tail, const float* samples, const float* positions, int count, int first) noexcept;
    template <Sink sink>
    void renderSpectralSpan (Tail& tail, int start, int end);
    void endSpan (const Tail& tail);
    void countFilterFault() noexcept;

    struct Cursor;
    struct SteppingLanes;
    bool rendersInLanes() const noexcept;
    template <SampleType sampleType>
    struct SpectralReadout;

    void rebuildTable() noexcept;

    /** Whether the stereo gains a span places with are all 1: the snapshot's at no stereoize,
        and none of modulation's own.
    */
    bool placesFlat() const noexcept { return ! modulation.stereoize && snapshot->stereoize == 0.0f; }

    /** What the stepping form reads: the table, or with anti-aliasing the newer band-limited one. */
    const float* tableEntries() noexcept { return snapshot->antiAliasing ? bandLimited.newer().entries() : table.data(); }
    void applyBend() noexcept;
    const float* stereoGainsFor (const VoiceSettings& settings) noexcept;
    double samplesPerStep() const noexcept
    {
        return (double) (modulation.speed ? modulation.samplesPerTimestep : snapshot->samplesPerTimestep);
    }
    void startBandLimitedSegment (bool fromScratch) noexcept;
    void settleSegmentSteps() noexcept;
    void enterSpectralForm() noexcept;
    void leaveSpectralForm() noexcept;

    // The wave in stepping or spectral form, and what it hands the display.
    SimulatedWave wave;

    // The filter and what its coefficients were made for.
    CutoffTracking cutoffTracking;

    // Stepping form: the converted samples, with entry Grid::size repeating entry 0 for the wrap.
    std::array<float, Grid::size + 1> table {};
    bool tableCurrent = false;
    SampleType tableSampleType = SampleType::real;

    // Anti-aliased playback: the converted wave band-limited for the pitch it was built for.
    // Stepping form reads the current table; spectral form crossfades over each segment from the
    // wave at the segment's start to the wave at its end, one segment late.
    BandLimitedPlayback bandLimited;
    bool tableBandLimited = false;            // the band-limited tables follow the wave

    Activity activity;
    FaultCounter* faults = nullptr;
};
