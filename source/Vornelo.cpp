/*
 * Plays notes on a fixed pool of oscillators and mixes them into a stereo buffer. Note events move
 * voices between an active list, ordered from oldest to newest, and a free list whose voices may
 * still be fading out; notes that lost their voice wait on a stack. Rendering therefore visits the
 * whole pool, then applies the gain. The parameter snapshot is read through a pointer and must be
 * current before prepareToPlay, updateOperator or followSnapshot. Until prepareToPlay has filled
 * the free list, notes are ignored. The voice to display is published as an atomic index that
 * another thread can read.
 */
#include "Vornelo.h"

#include <algorithm>
#include <cmath>

namespace
{
// MIDI data bytes are seven bits, but a damaged stream can carry any byte: the note lists
// keep room for every value, each note at most once.
constexpr size_t noteListCapacity = 256;
}

// The whole pool is built here, and later voice counts only decide how much of it is used, so
// voice pointers stay valid. The snapshot is borrowed and must outlive the engine.
Vornelo::Vornelo (Parameter* snapshot)
    : parameters (snapshot),
      oscillators (maximumVoices, [this, snapshot] (size_t) { return WavetableOscillator (snapshot, &faults); })
{
    // Reserved up front so that note handling need not allocate. A voice stands in at most one of
    // the first two lists, so maximumVoices is enough for each.
    activeOscillators.reserve (maximumVoices);
    freeOscillators.reserve (maximumVoices);
    stolenNotes.reserve (noteListCapacity);
    sustainedNotes.reserve (noteListCapacity);
}

void Vornelo::prepareToPlay (float newSampleRate)
{
    sampleRate = newSampleRate;
    reverb.setSampleRate ((double) sampleRate);

    const auto glideLength = (int) std::lround (glideSeconds * (double) sampleRate);
    for (auto* glide : { &gainGlide, &filterFrequencyGlide, &stereoizeGlide })
        glide->setLength (glideLength);

    // The first followSnapshot after a preparation jumps to the settings instead of gliding from
    // old values.
    snapGlides = true;
    operators.start();
    // The sample rate must be set by now, as it is copied into each voice. The operator comes last
    // and is built at once, so the first block does not wait for it.
    resetVoices();
    updateOperator (true);
}

// Cuts off all sound and forgets held notes, then rebuilds the free list for the wanted voice
// count.
void Vornelo::resetVoices()
{
    displayedOscillator = nullptr;
    displayQueueLength = 0;
    activeOscillators.clear();
    freeOscillators.clear();

    numberOfVoices = wantedVoices();
    size_t index = 0;

    oscillators.forEach ([this, &index] (WavetableOscillator& voice)
    {
        voice.reset();
        voice.sampleRate = sampleRate;
        voice.setPitchBend (pitchBend);

        // Voices beyond the count are reset as well but enter no list, so no note can reach them:
        // with a count of 3, only indices 0, 1 and 2 become free.
        if (index++ < numberOfVoices)
            freeOscillators.append (&voice);
    });

    stolenNotes.clear();
    sustainedNotes.clear();
    reverb.reset();
    publishDisplayedVoice();
}

size_t Vornelo::wantedVoices() const noexcept
{
    const auto wanted = parameters->numberOfVoices;
    // The cast drops the fraction, so 3.9 gives 3 voices. Zero and non-finite values give 1, which
    // keeps at least one voice playable.
    return (size_t) juce::jlimit (1.0f, (float) maximumVoices, std::isfinite (wanted) ? wanted : 1.0f);
}

SpectralOperator::Key Vornelo::operatorKey() const noexcept
{
    SpectralOperator::Key key;
    key.potential = parameters->potential;
    key.timestep = parameters->timestep;
    return key;
}

void Vornelo::updateOperator (bool buildNow)
{
    const auto* op = operators.operatorFor (operatorKey(), buildNow);

    // Voices outside the active list need the operator too, since a released voice may still be
    // stepping its simulation.
    oscillators.forEach ([op, buildNow] (WavetableOscillator& voice)
    {
        voice.setPreStartMayWait (! buildNow);
        voice.useOperator (op);
    });

    // Must follow the loop: until then a voice may still point at the previous operator.
    operators.releasePrevious();
}

// Picks a voice in three stages: the one already playing this note, then the first free one, then
// the oldest active one. With two voices and keys 60, 64, 67, the last key takes the voice of 60,
// and 60 goes on the stack.
void Vornelo::noteOn (int note, int velocity)
{
    // A key struck again under the pedal is held anew, so its deferred release must not end it
    // when the pedal rises.
    sustainedNotes.eraseItem (note);

    WavetableOscillator* voice = nullptr;

    for (size_t i = 0; i < activeOscillators.size(); ++i)
    {
        if (activeOscillators[i]->note == note)
        {
            voice = activeOscillators[i];
            activeOscillators.eraseAt (i);
            break;
        }
    }

    if (voice == nullptr && freeOscillators.size() > 0)
    {
        // Released voices are appended at the back, so taking the front reuses the
        // longest-released one and lets newer tails ring on.
        voice = freeOscillators[0];
        freeOscillators.eraseAt (0);
    }

    if (voice == nullptr)
    {
        if (activeOscillators.size() == 0)
            return; // no voices: the host has not prepared the processor yet

        voice = activeOscillators[0];
        activeOscillators.eraseAt (0);

        // A note stolen again moves to the top of the stack instead of standing in it twice.
        stolenNotes.eraseItem (voice->note);
        // The old note has to be saved before voice->noteOn replaces it.
        stolenNotes.append (voice->note);
    }

    // Appending makes this the newest voice, also for a repeated note, which keeps index 0 the
    // next to be stolen.
    activeOscillators.append (voice);
    voice->noteOn (note, velocity);

    if (displayedOscillator == nullptr)
        displayedOscillator = voice;
    else
        appendToDisplayQueue (voice);

    publishDisplayedVoice();
}

void Vornelo::releaseNote (int note)
{
    if (sustainPedalDown)
    {
        // A repeated note-off under the pedal is deferred once.
        sustainedNotes.eraseItem (note);
        sustainedNotes.append (note);
    }
    else
    {
        noteOff (note);
    }
}

// Ends a note, or hands its voice to the most recently stolen one. If 67 took the voice of 60,
// releasing 67 restarts 60 at velocity 127, as the stack keeps no velocities.
void Vornelo::noteOff (int note)
{
    // A key released while its note waits on the stack must not come back later. This also ensures
    // that the note revived below differs from the one ending, so the loop terminates.
    stolenNotes.eraseItem (note);

    // A voice moved to the end is met again but no longer plays `note`.
    for (size_t i = 0; i < activeOscillators.size();)
    {
        auto* voice = activeOscillators[i];

        if (voice->note != note)
        {
            ++i;
            continue;
        }

        if (stolenNotes.size() > 0)
        {
            const auto stolen = stolenNotes[stolenNotes.size() - 1];
            stolenNotes.eraseItem (stolen);
            removeFromDisplayQueue (voice);

            // The next voice slides into position i, so i is not advanced.
            activeOscillators.eraseAt (i);
            activeOscillators.append (voice);
            voice->noteOn (stolen, 127);

            if (displayedOscillator != nullptr)
                appendToDisplayQueue (voice);
            else
                displayedOscillator = voice;
        }
        else
        {
            voice->envelopeState = Release;
            // The voice becomes available at once although its release is still sounding; a new
            // note may cut that tail short.
            freeOscillators.append (voice);
            // Has to precede showNextSoundingVoice, which would accept this voice again because
            // Release is not Idle.
            removeFromDisplayQueue (voice);

            if (displayedOscillator == voice)
            {
                displayedOscillator = nullptr;
                showNextSoundingVoice();
            }

            activeOscillators.eraseAt (i);
        }
    }

    publishDisplayedVoice();
}

void Vornelo::setSustainPedal (bool down)
{
    if (down)
    {
        sustainPedalDown = true;
        return;
    }

    sustainPedalDown = false;

    // noteOff leaves sustainedNotes alone, so walking it by index is sound; it is emptied only
    // afterwards.
    for (size_t i = 0; i < sustainedNotes.size(); ++i)
        noteOff (sustainedNotes[i]);

    sustainedNotes.clear();
}

// Lets active voices fade through their release. Unlike noteOff, it drops the stolen notes instead
// of reviving them.
void Vornelo::allNotesOff()
{
    for (size_t i = 0; i < activeOscillators.size(); ++i)
    {
        activeOscillators[i]->envelopeState = Release;
        freeOscillators.append (activeOscillators[i]);
    }

    displayedOscillator = nullptr;
    displayQueueLength = 0;
    publishDisplayedVoice();

    activeOscillators.clear();
    stolenNotes.clear();
}

void Vornelo::allSoundOff()
{
    // Fading voices sit in the free list, so silencing just the active ones would leave their
    // tails audible.
    oscillators.forEach ([] (WavetableOscillator& voice) { voice.silence(); });

    for (size_t i = 0; i < activeOscillators.size(); ++i)
        freeOscillators.append (activeOscillators[i]);

    activeOscillators.clear();
    stolenNotes.clear();
    sustainedNotes.clear();
    displayedOscillator = nullptr;
    displayQueueLength = 0;
    publishDisplayedVoice();
    reverb.reset();
}

void Vornelo::resetAllControllers()
{
    // Raising the pedal ends the notes it was holding; 8192 is the wheel's centre and gives a
    // ratio of 1.
    setSustainPedal (false);
    setPitchWheel (8192);
}

void Vornelo::setPitchWheel (int position)
{
    pitchWheel = juce::jlimit (0, 16383, position);
    applyPitchBend();
}

void Vornelo::applyPitchBend() noexcept
{
    // Full down (0) and full up (16383) both reach the whole range.
    const auto offset = (double) (pitchWheel - 8192);
    const auto share = offset < 0.0 ? offset / 8192.0 : offset / 8191.0;
    const auto range = std::isfinite (parameters->pitchBendRange) ? (double) parameters->pitchBendRange : 0.0;
    // Twelve semitones double the frequency. With a range of 2, full up gives 2^(2/12), about
    // 1.122, and full down about 0.891.
    const auto ratio = (float) std::exp2 (share * range / 12.0);

    // followSnapshot comes here even when the wheel rests, so that a changed range takes effect;
    // an unchanged ratio need not visit the pool.
    if (ratio == pitchBend)
        return;

    pitchBend = ratio;
    oscillators.forEach ([ratio] (WavetableOscillator& voice) { voice.setPitchBend (ratio); });
}

void Vornelo::followSnapshot()
{
    const auto& p = *parameters;
    const auto stereoize = p.stereoize;

    if (snapGlides)
    {
        gainGlide.snapTo (p.gain);
        filterFrequencyGlide.snapTo (p.filterFrequency);
        stereoizeGlide.snapTo (stereoize);
        snapGlides = false;
    }
    else
    {
        gainGlide.setTarget (p.gain);
        filterFrequencyGlide.setTarget (p.filterFrequency);
        stereoizeGlide.setTarget (stereoize);
    }

    applyPitchBend();
}

// Renders the half-open range from start to end. The gain multiplies what is already in the
// buffer, so each sample must be rendered just once.
void Vornelo::render (juce::AudioBuffer<float>& buffer, int start, int end)
{
    // An empty range is normal, for example between two events on the same sample. Returning here
    // also avoids asking for a second channel when there is nothing to render.
    if (start >= end)
        return;

    // While a setting glides, samples render in short runs with its value sample by sample; the
    // rest renders with the snapshot's values. Which samples glide depends on the settings' history
    // alone, never on where blocks end.
    while (start < end && (gainGlide.isMoving() || filterFrequencyGlide.isMoving() || stereoizeGlide.isMoving()))
    {
        const auto longest = std::max ({ gainGlide.remainingSamples(), filterFrequencyGlide.remainingSamples(), stereoizeGlide.remainingSamples() });
        // At least one glide is moving, so the run is at least one sample and the loop advances.
        // With 100 samples left in the range and 30 in the longest glide, it is 30, or glideRun if
        // that is smaller.
        const auto run = std::min ({ end - start, longest, glideRun });
        renderGliding (buffer, start, start + run);
        start += run;
    }

    if (start < end)
    {
        renderVoices (buffer, start, end);

        auto* left = buffer.getWritePointer (0);
        auto* right = buffer.getWritePointer (1);
        const auto gain = parameters->gain;

        for (int k = start; k < end; ++k)
        {
            left[k] *= gain;
            right[k] *= gain;
        }
    }

    // A shown voice whose release has ended gives way to the next one still sounding.
    if (displayedOscillator != nullptr && displayedOscillator->envelopeState == Idle)
    {
        // The envelope can reach Idle during rendering, so this is checked after the voices have
        // run.
        displayedOscillator = nullptr;
        showNextSoundingVoice();
        publishDisplayedVoice();
    }
}

void Vornelo::renderVoices (juce::AudioBuffer<float>& buffer, int start, int end)
{
    // Capturing one pointer keeps the visitor inside std::function's small buffer: no allocation.
    struct Span { float* left; float* right; int start, end; } span { buffer.getWritePointer (0), buffer.getWritePointer (1), start, end };
    oscillators.forEach ([s = &span] (WavetableOscillator& voice) { voice.renderSamples (s->left, s->right, s->start, s->end); });
}

void Vornelo::renderGliding (juce::AudioBuffer<float>& buffer, int start, int end)
{
    // The arrays hold glideRun values, so the range must not be longer; render limits each run
    // accordingly.
    float gains[glideRun], frequencies[glideRun], stereoize[glideRun];
    const auto length = end - start;

    // All three glides advance on each sample, even those at rest, so they stay aligned with the
    // audio.
    for (int k = 0; k < length; ++k)
    {
        gains[k] = gainGlide.next();
        frequencies[k] = filterFrequencyGlide.next();
        stereoize[k] = stereoizeGlide.next();
    }

    struct Span { float* left; float* right; int start, end; WavetableOscillator::Glides glides; };
    // The glide values live on this stack frame, so voices may use the pointers only during the
    // call.
    Span span { buffer.getWritePointer (0), buffer.getWritePointer (1), start, end, { frequencies, stereoize } };
    oscillators.forEach ([s = &span] (WavetableOscillator& voice) { voice.renderSamples (s->left, s->right, s->start, s->end, &s->glides); });

    for (int k = 0; k < length; ++k)
    {
        span.left[start + k] *= gains[k];
        span.right[start + k] *= gains[k];
    }
}

Vornelo::Activity Vornelo::getActivity() const noexcept
{
    Activity total;

    // Covers the whole pool, so work done by voices outside the current voice count is included.
    for (size_t i = 0; i < maximumVoices; ++i)
    {
        const auto& voice = oscillators[i].getActivity();
        total.steppingSpans += voice.steppingSpans;
        total.spectralSpans += voice.spectralSpans;
        total.spectralPublishes += voice.spectralPublishes;
    }

    total.operatorsHandedOver = operators.operatorsHandedOver();
    return total;
}

const WavetableOscillator* Vornelo::getDisplayedVoice() const noexcept
{
    // The acquire pairs with the release in publishDisplayedVoice. A negative index means that no
    // voice is shown.
    const auto index = displayedVoiceIndex.load (std::memory_order_acquire);
    return index >= 0 ? &oscillators[(size_t) index] : nullptr;
}

// Takes queued voices in order until one still sounds, discarding the idle ones. From an idle A, a
// sounding B and C, it shows B and leaves C queued. Callers clear displayedOscillator first,
// otherwise nothing is taken; if no queued voice sounds, it stays null.
void Vornelo::showNextSoundingVoice() noexcept
{
    size_t taken = 0;

    while (taken < displayQueueLength && displayedOscillator == nullptr)
    {
        auto* next = displayQueue[taken++];

        if (next != nullptr && next->envelopeState != Idle)
            displayedOscillator = next;
    }

    std::move (displayQueue.begin() + (std::ptrdiff_t) taken, displayQueue.begin() + (std::ptrdiff_t) displayQueueLength, displayQueue.begin());
    displayQueueLength -= taken;
}

void Vornelo::publishDisplayedVoice() noexcept
{
    // The pointer difference is the pool index, which relies on the voices lying contiguously in
    // memory.
    const auto index = displayedOscillator != nullptr ? (int) (displayedOscillator - &oscillators[0]) : -1;
    displayedVoiceIndex.store (index, std::memory_order_release);
}

void Vornelo::appendToDisplayQueue (WavetableOscillator* voice) noexcept
{
    const auto end = displayQueue.begin() + (std::ptrdiff_t) displayQueueLength;

    // A voice already queued keeps its earlier place, and a full queue ignores the newcomer.
    if (std::find (displayQueue.begin(), end, voice) == end && displayQueueLength < displayQueue.size())
        displayQueue[displayQueueLength++] = voice;
}

void Vornelo::removeFromDisplayQueue (WavetableOscillator* voice) noexcept
{
    const auto end = displayQueue.begin() + (std::ptrdiff_t) displayQueueLength;
    // std::remove closes the gap and keeps the order of the others; if the voice is not queued,
    // the length stays the same.
    displayQueueLength = (size_t) (std::remove (displayQueue.begin(), end, voice) - displayQueue.begin());
}
