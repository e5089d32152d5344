#pragma once

#include "Lists.h"
#include "Parameter.h"
#include "WavetableOscillator.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <deque>
#include <mutex>

/** The voice manager: a fixed pool of voices assigned to notes with retrigger, stealing and
    hand-back, a sustain pedal, the master gain, the reverb, and the choice of the voice the
    wave display shows.

    Everything runs on the audio thread, except prepareToPlay when the host prepares from
    another thread, and the wave display's use of the display selection on the message thread.
*/
class Vornelo
{
public:
    explicit Vornelo (Parameter* snapshot);

    /** Rebuilds the pool with the snapshot's number of voices at sampleRate (Hz): every sounding
        note stops, the reverb is cleared; only the pedal state survives.
    */
    void prepareToPlay (float sampleRate);

    /** Starts a note (velocity 1 ... 127) on the voice already playing it, else the voice free the
        longest, else the oldest sounding voice, whose note is remembered as stolen.
    */
    void noteOn (int note, int velocity);

    /** A MIDI note-off: deferred while the sustain pedal is down. */
    void releaseNote (int note);

    /** Releases the voice of `note` now, or hands it to the most recently stolen note. */
    void noteOff (int note);

    void setSustainPedal (bool down);
    void allNotesOff();

    /** Adds every voice's output for samples start <= k < end to channels 0 and 1 of the buffer
        and applies the gain to that span.
    */
    void render (juce::AudioBuffer<float>& buffer, int start, int end);

    size_t getNumberOfVoices() const noexcept { return oscillators.size(); }

    bool sustainPedalDown = false;
    Parameter* parameters;
    float sampleRate = 44100.0f;                  // Hz, of the last prepareToPlay
    list<WavetableOscillator> oscillators;
    mutable_list<WavetableOscillator*> activeOscillators;
    mutable_list<WavetableOscillator*> freeOscillators;

    // The display selection, shared with the wave display; guarded by displayMutex.
    WavetableOscillator* displayedOscillator = nullptr;
    std::deque<WavetableOscillator*> displayQueue;
    std::mutex displayMutex;

    mutable_list<int> stolenNotes;                // a stack, newest last
    mutable_list<int> sustainedNotes;             // note-offs deferred by the pedal, in arrival order
    juce::Reverb reverb;

private:
    /** Call with displayMutex held. */
    void removeFromDisplayQueue (WavetableOscillator* voice);

    JUCE_DECLARE_NON_COPYABLE (Vornelo)
};
