#include "Vornelo.h"

#include <algorithm>

Vornelo::Vornelo (Parameter* snapshot)
    : parameters (snapshot)
{
}

void Vornelo::prepareToPlay (float newSampleRate)
{
    sampleRate = newSampleRate;
    reverb.setSampleRate ((double) sampleRate);

    // The display lets go of the old voices before they are destroyed.
    {
        const std::lock_guard<std::mutex> lock (displayMutex);
        displayedOscillator = nullptr;
        displayQueue.clear();
    }

    activeOscillators.clear();
    freeOscillators.clear();

    const auto count = (size_t) parameters->numberOfVoices;
    const auto* snapshot = parameters;
    oscillators = list<WavetableOscillator> (count, [snapshot] (size_t) { return WavetableOscillator (snapshot); });

    oscillators.forEach ([this] (WavetableOscillator& voice)
    {
        voice.sampleRate = sampleRate;
        voice.envelopeLevel = 0.0f;
        voice.currentFrequency = 0.0f;
        freeOscillators.append (&voice);
    });

    stolenNotes.clear();
    sustainedNotes.clear();
}

void Vornelo::noteOn (int note, int velocity)
{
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
        voice = freeOscillators[0];
        freeOscillators.eraseAt (0);
    }

    if (voice == nullptr)
    {
        if (activeOscillators.size() == 0)
            return; // no voices: the host has not prepared the processor yet

        voice = activeOscillators[0];
        activeOscillators.eraseAt (0);
        stolenNotes.append (voice->note);
    }

    activeOscillators.append (voice);
    voice->noteOn (note, velocity);

    const std::lock_guard<std::mutex> lock (displayMutex);

    if (displayedOscillator == nullptr)
        displayedOscillator = voice;
    else if (std::find (displayQueue.begin(), displayQueue.end(), voice) == displayQueue.end())
        displayQueue.push_back (voice);
}

void Vornelo::releaseNote (int note)
{
    if (sustainPedalDown)
        sustainedNotes.append (note);
    else
        noteOff (note);
}

void Vornelo::noteOff (int note)
{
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

            {
                const std::lock_guard<std::mutex> lock (displayMutex);
                removeFromDisplayQueue (voice);
            }

            activeOscillators.eraseAt (i);
            activeOscillators.append (voice);
            voice->noteOn (stolen, 127);

            const std::lock_guard<std::mutex> lock (displayMutex);

            if (displayedOscillator != nullptr)
                displayQueue.push_back (voice);
            else
                displayedOscillator = voice;
        }
        else
        {
            voice->envelopeState = Release;
            freeOscillators.append (voice);

            {
                const std::lock_guard<std::mutex> lock (displayMutex);
                removeFromDisplayQueue (voice);

                if (displayedOscillator == voice)
                {
                    if (displayQueue.empty())
                    {
                        displayedOscillator = nullptr;
                    }
                    else
                    {
                        displayedOscillator = displayQueue.front();
                        displayQueue.pop_front();
                    }
                }
            }

            activeOscillators.eraseAt (i);
        }
    }
}

void Vornelo::setSustainPedal (bool down)
{
    if (down)
    {
        sustainPedalDown = true;
        return;
    }

    sustainPedalDown = false;

    for (size_t i = 0; i < sustainedNotes.size(); ++i)
        noteOff (sustainedNotes[i]);

    sustainedNotes.clear();
}

void Vornelo::allNotesOff()
{
    for (size_t i = 0; i < activeOscillators.size(); ++i)
    {
        activeOscillators[i]->envelopeState = Release;
        freeOscillators.append (activeOscillators[i]);
    }

    {
        const std::lock_guard<std::mutex> lock (displayMutex);
        displayedOscillator = nullptr;
        displayQueue.clear();
    }

    activeOscillators.clear();
    stolenNotes.clear();
}

void Vornelo::render (juce::AudioBuffer<float>& buffer, int start, int end)
{
    if (start >= end)
        return;

    struct Span
    {
        float* left;
        float* right;
        int start, end;
    } span { buffer.getWritePointer (0), buffer.getWritePointer (1), start, end };

    // Capturing one pointer keeps the visitor inside std::function's small buffer: no allocation.
    oscillators.forEach ([s = &span] (WavetableOscillator& voice) { voice.renderSamples (s->left, s->right, s->start, s->end); });

    const auto gain = parameters->gain;

    for (int k = start; k < end; ++k)
    {
        span.left[k] *= gain;
        span.right[k] *= gain;
    }
}

void Vornelo::removeFromDisplayQueue (WavetableOscillator* voice)
{
    displayQueue.erase (std::remove (displayQueue.begin(), displayQueue.end(), voice), displayQueue.end());
}
