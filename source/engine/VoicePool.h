#pragma once

#include "common/FaultCounter.h"
#include "engine/DisplayChoice.h"
#include "engine/LinearGlide.h"
#include "engine/MasterBus.h"
#include "engine/Modulation.h"
#include "common/Lists.h"
#include "engine/Snapshot.h"
#include "engine/Tuning.h"
#include "physics/SpectralOperatorBuilder.h"
#include "voice/Voice.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>

/** The voice manager: a fixed pool of voices assigned to notes with retrigger, stealing and
    hand-back, a sustain pedal, the voices' gliding settings, and the choice of the voice the
    wave display shows. What the voices render goes on through the MasterBus.

    Everything runs on the audio thread, except prepareToPlay, which the host calls while no
    audio runs. The pool holds the largest number of voices from construction on, so that
    nothing on the audio thread allocates, waits or locks; the display reads its choice of voice
    from one atomic.
*/
class VoicePool
{
public:
    static constexpr size_t maximumVoices = 64;

    explicit VoicePool (Snapshot* snapshot);

    /** Prepares for sampleRate (Hz) and takes the snapshot's number of voices: every sounding
        note stops; only the pedal state survives. Builds the simulation's operator for the
        snapshot and starts the thread that builds later ones.
    */
    void prepareToPlay (float sampleRate);

    /** The same without preparing the operator builder: audio thread. */
    void resetVoices();

    /** Audio thread, at the start of a block of `blockSamples` samples: fetches the decomposed step
        for the snapshot's potential and step length and hands it to the voices.

        Offline (`buildNow`) it is built at once and every voice takes it before the block renders,
        so that a render never depends on timing. Live, the voices keep the operator they have until
        the builder's thread delivers the next; then each voice in spectral form carries its
        coefficients into the new eigenbasis (Voice::carryInto), at most carriesPerBlock (blockSamples)
        of them a block, so that a block's extra work is bounded whatever the number of voices.
    */
    void updateOperator (bool buildNow, int blockSamples = 0);

    /** Voices carried into a new operator's basis in a block of `blockSamples` samples: one carry
        (some 10 microseconds) per samplesPerCarry samples, and at least one.
    */
    static constexpr int samplesPerCarry = 8;
    static int carriesPerBlock (int blockSamples) noexcept { return 1 + blockSamples / samplesPerCarry; }

    /** Starts a note (velocity 1 ... 127) on the voice already playing it, else the voice free the
        longest, else the oldest sounding voice, whose note is remembered as stolen. A note is
        its number and its channel: 0 for every channel alike, 1 ... 16 where MPE tells notes
        apart by channel.
    */
    void noteOn (int note, int velocity, int channel = 0);

    /** The same for a note with a bend (a frequency ratio), pressure and slide of its own: an MPE
        member channel's as last sent.
    */
    void noteOn (int note, int velocity, int channel, float bend, Modulation::NoteExpression expression);

    /** The frequency each key plays from the next note on; a key at 0 Hz plays nothing. Notes
        already sounding keep their pitch.
    */
    void setKeyFrequencies (const Tuning::KeyFrequencies& frequencies) noexcept { keyFrequencies = frequencies; }
    const Tuning::KeyFrequencies& getKeyFrequencies() const noexcept { return keyFrequencies; }

    /** A MIDI note-off: deferred while the sustain pedal is down. */
    void releaseNote (int note, int channel = 0);

    /** Releases the voice of `note` now, or hands it to the most recently stolen note. */
    void noteOff (int note, int channel = 0);

    void setSustainPedal (bool down);
    void allNotesOff();

    /** All Sound Off: every voice silent from now on (the bus clears the reverb's tail). */
    void allSoundOff();

    /** Reset All Controllers: the pedal goes up and the pitch wheel back to its centre. */
    void resetAllControllers();

    /** A pitch-wheel position, 0 ... 16383 with 8192 the centre: every voice bends from now on
        by up to the snapshot's pitch-bend range, full down to full up.
    */
    void setPitchWheel (int position);

    /** Poly pressure (0 ... 127) for `note`: the voices playing it take it as their own. */
    void setNotePressure (int note, int value, int channel = 0);

    /** MPE: a member channel's pitch bend (a frequency ratio), pressure and slide (0 ... 1) for
        the notes on it.
    */
    void setChannelBend (int channel, float ratio);
    void setChannelPressure (int channel, float value);
    void setChannelSlide (int channel, float value);

    /** Every voice back to no bend of its own (MPE switched off or reset). */
    void clearNoteBends() noexcept;

    /** Audio thread, at the start of a block: the smoothed settings head for the snapshot's
        values, and the bend follows its range.
    */
    void followSnapshot();

    /** Filter frequency and stereoize glide over this long to a new value, as the bus's gain does. */
    static constexpr double glideSeconds = MasterBus::glideSeconds;

    /** Samples rendered in one run while a setting glides. */
    static constexpr int glideRun = 64;

    /** Adds every voice's output for samples start <= k < end to channels 0 and 1 of the buffer.
        While any setting glides, the bus's gain for its next gainGlideSamples samples included,
        the voices render in short runs with their settings sample by sample: which samples
        render so depends on the settings' history alone, never on where blocks end.
    */
    void render (juce::AudioBuffer<float>& buffer, int start, int end, int gainGlideSamples = 0);

    /** What render() does to the modulation over `samples` samples while no voice sounds: the
        LFO and the control clock move on, and the controllers glide, in the same runs, so that
        a block skipped as silent leaves them as rendering it would have.
    */
    void passSilence (int samples) noexcept;

    /** Audio thread: rendering changes nothing and adds nothing: no voice sounds, no setting
        glides, and the voices hold the simulation's operator for the snapshot's potential and
        step length (a later note finds it in place).
    */
    bool isIdle() const noexcept;

    size_t getNumberOfVoices() const noexcept { return numberOfVoices; }

    /** The voices the snapshot asks for, within 1 ... maximumVoices (1 for a value that is not a number). */
    size_t wantedVoices() const noexcept;

    /** What the pool has done since construction, summed over its voices: spans rendered in each
        form, waves formed for the display from spectral form, and operators the builder thread
        made that the audio thread took into use. Any thread; the counts lag by at most a span.
    */
    struct Activity
    {
        uint64_t steppingSpans = 0;
        uint64_t spectralSpans = 0;
        uint64_t spectralPublishes = 0;
        uint64_t operatorsHandedOver = 0;
    };

    Activity getActivity() const noexcept;

    /** Any thread: the voice the wave display shows, or nullptr. Voices live as long as the
        engine, so the pointer stays valid.
    */
    const Voice* getDisplayedVoice() const noexcept;

    /** Message thread (one reader at a time): the wave of the voice the display shows, as of the
        end of the span it rendered last. False while no voice is shown; otherwise true, with
        `destination` empty while the shown voice is silent or has rendered nothing yet. Never
        blocks the audio thread.
    */
    bool readDisplayedWave (std::vector<std::complex<float>>& destination) const;

    bool sustainPedalDown = false;
    Snapshot* snapshot;

    /** Faults before the output safety stage: the voices count their filter states here, the
        bus the blocks that reach the stage. Declared before the voices, which point to it.
    */
    FaultCounter faults;

    float sampleRate = 44100.0f;                  // Hz, of the last prepareToPlay
    list<Voice> voices;        // maximumVoices; the first numberOfVoices play
    mutable_list<Voice*> everyVoice;              // each of `voices`, in their order
    mutable_list<Voice*> activeVoices;
    mutable_list<Voice*> freeVoices;

    // The voice the wave display shows, then those waiting their turn (audio thread).
    DisplayChoice<maximumVoices> display;

    mutable_list<int> stolenNotes;                // a stack, newest last; each note once
    mutable_list<int> sustainedNotes;             // note-offs deferred by the pedal, in arrival order; each note once

    SpectralOperatorBuilder operators;

    /** The player's controllers, the LFO and the matrix; the voices take what it works out at
        its control rate while any slot moves them.
    */
    Modulation modulation;

private:
    Tuning::KeyFrequencies keyFrequencies = Tuning::standard();

    /** Hz for `note`, or 0 for one that plays nothing (unmapped, or no MIDI key). */
    float frequencyOf (int note) const noexcept { return note >= 0 && note < (int) keyFrequencies.size() ? keyFrequencies[(size_t) note] : 0.0f; }

    SpectralOperator::Key operatorKey() const noexcept;

    /** Moves up to `most` voices in spectral form onto `op` by carrying their coefficients, and
        every other voice at once; true when none is left on another operator.
    */
    bool carryVoices (const SpectralOperator* op, int most) noexcept;

    /** Takes `samples` samples in the modulation's control runs, as rendering does: each run
        evaluated where one is due, then `run (length)`, then the clock and the LFOs moved on.
    */
    template <typename Run>
    void inControlRuns (int samples, Run&& run);

    void renderSettings (juce::AudioBuffer<float>& buffer, int start, int end, int gainGlideSamples);
    void evaluateModulation() noexcept;
    size_t indexOf (const Voice& voice) const noexcept { return (size_t) (&voice - &voices[0]); }
    void startNoteOn (Voice& voice, int note, int velocity, int channel, float bend = 1.0f, Modulation::NoteExpression expression = {});
    void noteOffKey (int key);

    /** A note and its channel as one number for the note lists. */
    static int keyOf (int note, int channel) noexcept { return note + 256 * channel; }
    static int keyOf (const Voice& voice) noexcept { return keyOf (voice.playingNote(), voice.playingChannel()); }
    static int noteOfKey (int key) noexcept { return ((key % 256) + 256) % 256; }
    static int channelOfKey (int key) noexcept { return (key - noteOfKey (key)) / 256; }

    /** Visits the sounding voices of notes on `channel` (0: notes for every channel alike). */
    template <typename Visit>
    void forVoicesOnChannel (int channel, Visit&& visit);

    /** Scales `length` samples of a voice's two channels by its modulated level, from the
        current point of the control run on.
    */
    void applyLevel (const Voice& voice, float* left, float* right, int length) const noexcept;

    /** Renders `voice` through `render (left, right, start, end)` into the channels, scaled by its
        modulated level where the level moves.
    */
    template <typename Render>
    void addVoice (Voice& voice, float* left, float* right, int start, int end, Render&& render);

    void renderVoices (juce::AudioBuffer<float>& buffer, int start, int end);
    void renderVoicesThroughLanes (juce::AudioBuffer<float>& buffer, int start, int end);
    void renderGliding (juce::AudioBuffer<float>& buffer, int start, int end);
    void applyPitchBend() noexcept;

    // The settings that glide, what they head for being the snapshot's; snapped to it when the
    // engine is prepared.
    LinearGlide filterFrequencyGlide, stereoizeGlide;
    bool snapGlides = true;

    /** Up to Voice::sideBySide voices' spans of at most laneRun samples on their way to the
        filter: its input (then its output, in place) and the channel gains.
    */
    static constexpr int laneRun = 256;

    struct LaneBuffers
    {
        std::array<std::array<float, laneRun>, Voice::sideBySide> samples, gainLeft, gainRight;
    };

    LaneBuffers lanes;

    // Whether the voices may hold modulation from a slot that has been emptied since.
    bool voicesModulated = false;

    // Live, once every voice is on the builder's operator, the blocks need not visit them again
    // until another one comes.
    const SpectralOperator* settledOn = nullptr;
    bool settled = false;

    // A voice's span at a modulated level, before the level is applied (at most a control run).
    std::array<float, Modulation::longestControlRun> levelLeft {}, levelRight {};

    int pitchWheel = 8192;
    float pitchBend = 1.0f;                       // frequency factor the voices play at

    size_t numberOfVoices = 0;

    JUCE_DECLARE_NON_COPYABLE (VoicePool)
};
