#pragma once

#include "engine/IdleWatch.h"
#include "engine/MasterBus.h"
#include "engine/MpeZones.h"
#include "engine/Snapshot.h"
#include "engine/VoicePool.h"
#include "common/TripleBuffer.h"
#include "plugin/TuningState.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <mutex>

/** The object the host talks to: identity, bus layout, parameter tree and state. */
class VorneloAudioProcessor : public juce::AudioProcessor
{
public:
    VorneloAudioProcessor();
    ~VorneloAudioProcessor() override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;

    /** Bypassed (the plug-in formats' bypass switch or enable port): the output is silent, but
        the block is processed as usual, so that notes released during a bypass end and nothing
        resumes from before it. Audio thread.
    */
    using juce::AudioProcessor::processBlockBypassed;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    const juce::String getName() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    double getTailLengthSeconds() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** The sound as a preset keeps it: a saved state's bytes without the tuning, which belongs to
        the instance; what a user preset's file holds. Presets go through this pair, never through
        the host's state calls: a preset is the sound alone. Message thread.
    */
    juce::MemoryBlock soundState();

    /** Loads a preset's sound (as soundState gave it, or any saved state); bytes that are no
        such state change nothing. The tuning and the host's current program stay as they were.
        Message thread.
    */
    void loadSound (const void* data, int sizeInBytes);

    /** How many times a program, a state or a sound has been loaded: the editor tells from it
        that a host reloaded the program it already showed.
    */
    int soundLoads() const noexcept { return loads.load (std::memory_order_relaxed); }

    /** The type of the tree a saved state holds. */
    static constexpr const char* stateType = "Parameters";

    /** The tuning: loads answer an empty message, or one line on why nothing changed. Any thread
        but the audio thread; the voices take a new tuning at the next block, from the next note.
    */
    juce::String loadScale (const juce::String& text, const juce::String& name);
    juce::String loadMapping (const juce::String& text, const juce::String& name);
    juce::String loadScaleFile (const juce::File& file);
    juce::String loadMappingFile (const juce::File& file);
    void resetTuning();
    TuningState getTuning() const;

    /** The editor lives outside the engine library: the plug-in installs its factory once,
        before the host can ask for an editor. Without one, hasEditor answers false.
    */
    using EditorFactory = juce::AudioProcessorEditor* (*) (VorneloAudioProcessor&);
    static void setEditorFactory (EditorFactory factory) noexcept;

    /** The host parameters, one per row of ParameterTable, in its order. */
    juce::AudioProcessorValueTreeState valueTreeState;

    /** Where valueTreeState keeps each parameter's value, in the table's order: what every
        Snapshot of this processor is updated from.
    */
    const Snapshot::HostValues hostValues;

    /** The engine's snapshot. While the host may be processing it is written only by the audio
        thread, at the start of every block; other threads build their own Snapshot from
        hostValues when they need one.
    */
    Snapshot snapshot;

    /** The voices; the pool reads `snapshot`, so it is declared after it and destroyed first. */
    VoicePool voicePool { &snapshot };

    /** Where the voices' sum goes on to the host: gain, reverb, output safety. */
    MasterBus bus;

    /** When the engine sleeps: blocks while it does are exact zeros, and cost a look at the
        parameters and the MIDI.
    */
    IdleWatch idle;

    /** With "MPE" on: the zones and each member channel's expression. Audio thread. */
    MpeZones mpe;

    /** The host's sample rate in Hz, or 44100 before the host has prepared the processor. Any
        thread may ask: the editor does while a host prepares the processor on another.
    */
    float currentSampleRate() const noexcept { return knownSampleRate.load (std::memory_order_relaxed); }

    /** Any thread: what went wrong before the output safety stage could hide it. */
    FaultCounter::Counts faults() const noexcept { return voicePool.faults.counts(); }

private:
    /** `rate` where it is a sample rate, otherwise 44100. */
    static float usableSampleRate (double rate);

    /** Sends one MIDI event to the engine; events of other kinds are dropped. */
    void dispatch (const juce::MidiMessageMetadata& event);

    /** With "MPE" on: takes what a member channel says about its own notes, and the zones'
        configuration; false for what every channel means alike (left to dispatch).
    */
    bool dispatchMpe (int status, int midiChannel, int number, int value);

    /** At a block's start: MPE switched on or off, a state loaded, or its bend range moved. */
    void followMpe();

    static bool isAllSoundOff (const juce::MidiMessageMetadata& event) noexcept;

    /** A channel message with its data bytes, each 0 ... 127; other events are ignored. */
    static bool isWellFormed (const juce::MidiMessageMetadata& event) noexcept;

    /** The host's tempo and position, where it tells them. Audio thread. */
    Modulation::Transport transport() const;

    /** Restores a state; a preset's keeps the tuning, a session's brings its own. */
    void restoreState (const void* data, int sizeInBytes, bool keepTuning);

    /** Makes `changed` the tuning, handing its frequencies to the audio thread, if `change`
        answers an empty message (which is returned).
    */
    template <typename Change>
    juce::String changeTuning (Change&& change);

    /** The voices over samples start <= k < end of the block, at the bus's gain. */
    void renderSpan (juce::AudioBuffer<float>& buffer, int start, int end);

    // Guards the hand-over of `snapshot` between the host's preparation and a state restore:
    // a restore refreshes the snapshot itself only while no audio can run.
    std::mutex snapshotWriterMutex;
    bool audioMayRun = false;

    // The rate of the last preparation or block; the framework's own is a plain field that the
    // host writes from its thread.
    std::atomic<float> knownSampleRate { 44100.0f };

    // MPE as the last block played it; a loaded state starts it afresh.
    bool mpeOn = false;
    float mpeBendRange = -1.0f;
    std::atomic<bool> mpeResetPending { true };

    // The tuning, guarded by tuningMutex (any thread but the audio thread writes it); its key
    // frequencies reach the audio thread through the hand-over, taken at a block's start.
    mutable std::mutex tuningMutex;
    TuningState tuning;
    TripleBuffer<Tuning::KeyFrequencies> tuningHandover;

    // The factory program chosen last, or the one a restored state was saved with.
    std::atomic<int> currentProgram { 0 };
    static constexpr const char* programProperty = "program";

    std::atomic<int> loads { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VorneloAudioProcessor)
};
