#include "engine/VoicePool.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace
{
// MIDI data bytes are seven bits, but a damaged stream can carry any byte: the note lists
// keep room for every value on every channel (MPE tells notes apart by channel), each note at
// most once.
constexpr size_t noteListCapacity = 256 * 17;
}

VoicePool::VoicePool (Snapshot* snapshot)
    : snapshot (snapshot),
      voices (maximumVoices, [this, snapshot] (size_t) { return Voice (snapshot, &faults); })
{
    activeVoices.reserve (maximumVoices);
    freeVoices.reserve (maximumVoices);
    everyVoice.reserve (maximumVoices);
    voices.forEach ([this] (Voice& voice) { everyVoice.append (&voice); });
    stolenNotes.reserve (noteListCapacity);
    sustainedNotes.reserve (noteListCapacity);
}

void VoicePool::prepareToPlay (float newSampleRate)
{
    sampleRate = newSampleRate;

    const auto glideLength = (int) std::lround (glideSeconds * (double) sampleRate);
    for (auto* glide : { &filterFrequencyGlide, &stereoizeGlide })
        glide->setLength (glideLength);

    snapGlides = true;
    modulation.prepare (sampleRate);
    operators.start();
    resetVoices();
    updateOperator (true);
}

void VoicePool::resetVoices()
{
    display.clear();
    activeVoices.clear();
    freeVoices.clear();

    numberOfVoices = wantedVoices();
    size_t index = 0;

    voices.forEach ([this, &index] (Voice& voice)
    {
        voice.reset();
        voice.setSampleRate (sampleRate);
        voice.setPitchBend (pitchBend);

        if (index++ < numberOfVoices)
            freeVoices.append (&voice);
    });

    stolenNotes.clear();
    sustainedNotes.clear();
    display.publish (&voices[0]);
}

size_t VoicePool::wantedVoices() const noexcept
{
    const auto wanted = snapshot->numberOfVoices;
    return (size_t) juce::jlimit (1.0f, (float) maximumVoices, std::isfinite (wanted) ? wanted : 1.0f);
}

SpectralOperator::Key VoicePool::operatorKey() const noexcept
{
    SpectralOperator::Key key;
    key.potential = snapshot->potential;
    key.timestep = snapshot->timestep;
    return key;
}

void VoicePool::updateOperator (bool buildNow, int blockSamples)
{
    // A move that live blocks left half done is finished first: an operator built now replaces
    // the one the voices are moving to, and the one they come from must not outlive it.
    if (buildNow && operators.isReplacing())
        carryVoices (operators.current(), (int) maximumVoices);

    const auto* op = operators.operatorFor (operatorKey(), buildNow);

    if (! buildNow && settled && op == settledOn)
        return;

    settled = false;

    if (buildNow)
    {
        voices.forEach ([op] (Voice& voice)
        {
            voice.setPreStartMayWait (false);
            voice.useOperator (op);
        });

        operators.releasePrevious();
        return;
    }

    if (carryVoices (op, carriesPerBlock (blockSamples)))
    {
        operators.releasePrevious();
        settled = true;
        settledOn = op;
    }
}

bool VoicePool::carryVoices (const SpectralOperator* op, int most) noexcept
{
    // One pointer captured: the visitor stays within std::function's own storage, never the heap.
    struct Move
    {
        const SpectralOperator* op;
        int carriesLeft;
        bool allMoved;
    } move { op, most, true };

    voices.forEach ([&move] (Voice& voice)
    {
        voice.setPreStartMayWait (true);

        if (voice.getOperator() == move.op)
            return;

        // Only a wave in spectral form has anything to carry; the others take it as it is.
        if (! voice.isSpectral())
        {
            voice.useOperator (move.op);
        }
        else if (move.carriesLeft > 0)
        {
            voice.carryInto (move.op);
            --move.carriesLeft;
        }
        else
        {
            move.allMoved = false;
        }
    });

    return move.allMoved;
}

void VoicePool::noteOn (int note, int velocity, int channel)
{
    noteOn (note, velocity, channel, 1.0f, {});
}

void VoicePool::noteOn (int note, int velocity, int channel, float bend, Modulation::NoteExpression expression)
{
    // A key the tuning leaves unmapped plays nothing, and takes no voice from another.
    if (! (frequencyOf (note) > 0.0f))
        return;

    const auto key = keyOf (note, channel);
    sustainedNotes.eraseItem (key);

    Voice* voice = nullptr;

    for (size_t i = 0; i < activeVoices.size(); ++i)
    {
        if (keyOf (*activeVoices[i]) == key)
        {
            voice = activeVoices[i];
            activeVoices.eraseAt (i);
            break;
        }
    }

    if (voice == nullptr && freeVoices.size() > 0)
    {
        voice = freeVoices[0];
        freeVoices.eraseAt (0);
    }

    if (voice == nullptr)
    {
        if (activeVoices.size() == 0)
            return; // no voices: the host has not prepared the processor yet

        voice = activeVoices[0];
        activeVoices.eraseAt (0);

        // A note stolen again moves to the top of the stack instead of standing in it twice.
        stolenNotes.eraseItem (keyOf (*voice));
        stolenNotes.append (keyOf (*voice));
    }

    activeVoices.append (voice);
    startNoteOn (*voice, note, velocity, channel, bend, expression);
    display.offer (voice);
    display.publish (&voices[0]);
}

void VoicePool::startNoteOn (Voice& voice, int note, int velocity, int channel, float bend, Modulation::NoteExpression expression)
{
    // The note's own sources first: its initial wave and its first values depend on them.
    const auto v = indexOf (voice);
    modulation.startNote (v, note, velocity, voice.isSilent(), *snapshot, expression);
    voice.setModulation (modulation.voice (v));
    voice.setNoteBend (bend);
    voice.noteOn (note, frequencyOf (note), velocity, channel);
}

template <typename Visit>
void VoicePool::forVoicesOnChannel (int channel, Visit&& visit)
{
    for (size_t i = 0; i < activeVoices.size(); ++i)
        if (activeVoices[i]->playingChannel() == channel)
            visit (*activeVoices[i]);
}

void VoicePool::setNotePressure (int note, int value, int channel)
{
    const auto pressure = (float) juce::jlimit (0, 127, value) / 127.0f;

    forVoicesOnChannel (channel, [this, note, pressure] (Voice& voice)
    {
        if (voice.playingNote() == note)
            modulation.setNotePressure (indexOf (voice), pressure);
    });
}

void VoicePool::setChannelBend (int channel, float ratio)
{
    forVoicesOnChannel (channel, [ratio] (Voice& voice) { voice.setNoteBend (ratio); });
}

void VoicePool::setChannelPressure (int channel, float value)
{
    forVoicesOnChannel (channel, [this, value] (Voice& voice) { modulation.setNotePressure (indexOf (voice), value); });
}

void VoicePool::setChannelSlide (int channel, float value)
{
    forVoicesOnChannel (channel, [this, value] (Voice& voice) { modulation.setNoteSlide (indexOf (voice), value); });
}

void VoicePool::clearNoteBends() noexcept
{
    voices.forEach ([] (Voice& voice) { voice.setNoteBend (1.0f); });
}

void VoicePool::releaseNote (int note, int channel)
{
    const auto key = keyOf (note, channel);

    if (sustainPedalDown)
    {
        // A repeated note-off under the pedal is deferred once.
        sustainedNotes.eraseItem (key);
        sustainedNotes.append (key);
    }
    else
    {
        noteOffKey (key);
    }
}

void VoicePool::noteOff (int note, int channel)
{
    noteOffKey (keyOf (note, channel));
}

void VoicePool::noteOffKey (int key)
{
    // A note is released by its own number and channel. Where none sounds so, the channels' roles
    // changed while it sounded (MPE switched, or its zones configured anew): a note-off on a
    // channel of its own then finds the note started for every channel alike, and one for every
    // channel alike finds the note on whichever channel it started.
    const auto note = noteOfKey (key);
    const auto channelOwn = channelOfKey (key) != 0;
    auto sounds = false;

    for (size_t i = 0; i < activeVoices.size() && ! sounds; ++i)
        sounds = keyOf (*activeVoices[i]) == key;

    for (size_t i = 0; i < stolenNotes.size() && ! sounds; ++i)
        sounds = stolenNotes[i] == key;

    const auto matches = [key, note, channelOwn, sounds] (int other) noexcept
    {
        if (sounds || other == key)
            return other == key;

        return channelOwn ? other == keyOf (note, 0) : noteOfKey (other) == note;
    };

    for (size_t i = 0; i < stolenNotes.size();)
    {
        if (matches (stolenNotes[i]))
            stolenNotes.eraseAt (i);
        else
            ++i;
    }

    // A voice moved to the end is met again but no longer plays the note.
    for (size_t i = 0; i < activeVoices.size();)
    {
        auto* voice = activeVoices[i];

        if (! matches (keyOf (*voice)))
        {
            ++i;
            continue;
        }

        // A stolen note whose key a new tuning has since unmapped is forgotten.
        while (stolenNotes.size() > 0 && ! (frequencyOf (noteOfKey (stolenNotes[stolenNotes.size() - 1])) > 0.0f))
            stolenNotes.eraseItem (stolenNotes[stolenNotes.size() - 1]);

        if (stolenNotes.size() > 0)
        {
            const auto stolen = stolenNotes[stolenNotes.size() - 1];
            stolenNotes.eraseItem (stolen);
            display.removeFromQueue (voice);

            activeVoices.eraseAt (i);
            activeVoices.append (voice);
            startNoteOn (*voice, noteOfKey (stolen), 127, channelOfKey (stolen));
            display.offer (voice);
        }
        else
        {
            voice->release();
            freeVoices.append (voice);
            display.release (voice);
            activeVoices.eraseAt (i);
        }
    }

    display.publish (&voices[0]);
}

void VoicePool::setSustainPedal (bool down)
{
    if (down)
    {
        sustainPedalDown = true;
        return;
    }

    sustainPedalDown = false;

    for (size_t i = 0; i < sustainedNotes.size(); ++i)
        noteOffKey (sustainedNotes[i]);

    sustainedNotes.clear();
}

void VoicePool::allNotesOff()
{
    for (size_t i = 0; i < activeVoices.size(); ++i)
    {
        activeVoices[i]->release();
        freeVoices.append (activeVoices[i]);
    }

    display.clear();
    display.publish (&voices[0]);

    activeVoices.clear();
    stolenNotes.clear();
}

void VoicePool::allSoundOff()
{
    voices.forEach ([] (Voice& voice) { voice.silence(); });

    for (size_t i = 0; i < activeVoices.size(); ++i)
        freeVoices.append (activeVoices[i]);

    activeVoices.clear();
    stolenNotes.clear();
    sustainedNotes.clear();
    display.clear();
    display.publish (&voices[0]);
}

void VoicePool::resetAllControllers()
{
    setSustainPedal (false);
    setPitchWheel (8192);
    modulation.resetControllers();
}

void VoicePool::setPitchWheel (int position)
{
    pitchWheel = juce::jlimit (0, 16383, position);
    applyPitchBend();
}

void VoicePool::applyPitchBend() noexcept
{
    // Full down (0) and full up (16383) both reach the whole range.
    const auto offset = (double) (pitchWheel - 8192);
    const auto share = offset < 0.0 ? offset / 8192.0 : offset / 8191.0;
    const auto range = std::isfinite (snapshot->pitchBendRange) ? (double) snapshot->pitchBendRange : 0.0;
    const auto ratio = (float) std::exp2 (share * range / 12.0);

    if (ratio == pitchBend)
        return;

    pitchBend = ratio;
    voices.forEach ([ratio] (Voice& voice) { voice.setPitchBend (ratio); });
}

void VoicePool::followSnapshot()
{
    const auto& p = *snapshot;
    const auto stereoize = p.stereoize;

    if (snapGlides)
    {
        filterFrequencyGlide.snapTo (p.filterFrequency);
        stereoizeGlide.snapTo (stereoize);
        snapGlides = false;
    }
    else
    {
        filterFrequencyGlide.setTarget (p.filterFrequency);
        stereoizeGlide.setTarget (stereoize);
    }

    applyPitchBend();
}

void VoicePool::render (juce::AudioBuffer<float>& buffer, int start, int end, int gainGlideSamples)
{
    if (start >= end)
        return;

    if (! modulation.movesVoices())
    {
        // The last slot that moved the voices was emptied: they play their settings again.
        if (voicesModulated)
        {
            for (size_t i = 0; i < everyVoice.size(); ++i)
                everyVoice[i]->setModulation ({});

            voicesModulated = false;
        }

        renderSettings (buffer, start, end, gainGlideSamples);
        modulation.advance (end - start);
        return;
    }

    voicesModulated = true;

    // Modulated, the voices render in the modulation's control runs, each with what it worked
    // out at the run's start.
    inControlRuns (end - start, [&] (int run)
    {
        renderSettings (buffer, start, start + run, gainGlideSamples);
        gainGlideSamples = std::max (0, gainGlideSamples - run);
        start += run;
    });
}

template <typename Run>
void VoicePool::inControlRuns (int samples, Run&& run)
{
    while (samples > 0)
    {
        if (modulation.evaluationDue())
            evaluateModulation();

        const auto length = std::min (samples, modulation.samplesToControl());
        run (length);
        modulation.advance (length);
        samples -= length;
    }
}

void VoicePool::passSilence (int samples) noexcept
{
    if (! modulation.movesVoices())
        modulation.advance (samples);
    else
        inControlRuns (samples, [] (int) {});
}

void VoicePool::evaluateModulation() noexcept
{
    const auto measure = modulation.readsWaveMeasures() && modulation.measuresDue();
    modulation.beginEvaluation();

    for (size_t i = 0; i < everyVoice.size(); ++i)
    {
        auto& voice = *everyVoice[i];

        if (voice.isSilent())
            continue;

        if (measure)
        {
            voice.requestWaveMeasures();
            modulation.setWaveMeasures (i, voice.measuredPosition(), voice.measuredMomentum());
        }

        modulation.evaluate (i, *snapshot);
        voice.setModulation (modulation.voice (i));
    }

    modulation.publishShown (display.publishedIndex());
}

template <typename Render>
void VoicePool::addVoice (Voice& voice, float* left, float* right, int start, int end, Render&& render)
{
    if (! modulation.movesLevel() || voice.isSilent())
    {
        render (left, right, start, end);
        return;
    }

    // Runs never cross a control run's end while the level moves, so the span fits.
    const auto length = std::min (end - start, modulation.controlRun());
    std::fill (levelLeft.begin(), levelLeft.begin() + length, 0.0f);
    std::fill (levelRight.begin(), levelRight.begin() + length, 0.0f);
    render (levelLeft.data(), levelRight.data(), 0, length);
    applyLevel (voice, levelLeft.data(), levelRight.data(), length);
    juce::FloatVectorOperations::add (left + start, levelLeft.data(), length);
    juce::FloatVectorOperations::add (right + start, levelRight.data(), length);
}

void VoicePool::applyLevel (const Voice& voice, float* left, float* right, int length) const noexcept
{
    const auto v = indexOf (voice);
    const auto first = modulation.samplesIntoControl();

    for (int i = 0; i < length; ++i)
    {
        const auto level = modulation.levelAt (v, first + i);
        left[i] *= level;
        right[i] *= level;
    }
}

void VoicePool::renderSettings (juce::AudioBuffer<float>& buffer, int start, int end, int gainGlideSamples)
{
    // While a setting glides, samples render in short runs with its value sample by sample; the
    // rest renders with the snapshot's values.
    while (start < end && (gainGlideSamples > 0 || filterFrequencyGlide.isMoving() || stereoizeGlide.isMoving()))
    {
        const auto longest = std::max ({ gainGlideSamples, filterFrequencyGlide.remainingSamples(), stereoizeGlide.remainingSamples() });
        const auto run = std::min ({ end - start, longest, glideRun });
        renderGliding (buffer, start, start + run);
        gainGlideSamples = std::max (0, gainGlideSamples - run);
        start += run;
    }

    if (start < end)
        renderVoices (buffer, start, end);

    // A shown voice whose release has ended gives way to the next one still sounding.
    if (display.moveOnFromSilence())
        display.publish (&voices[0]);
}

void VoicePool::renderVoices (juce::AudioBuffer<float>& buffer, int start, int end)
{
    if (Voice::hasFixedCutoff (*snapshot))
    {
        renderVoicesThroughLanes (buffer, start, end);
        return;
    }

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);

    for (size_t i = 0; i < everyVoice.size(); ++i)
    {
        auto& voice = *everyVoice[i];

        if (! voice.isSilent())
            addVoice (voice, left, right, start, end, [&voice] (float* l, float* r, int from, int to) { voice.renderSamples (l, r, from, to); });
    }
}

void VoicePool::renderVoicesThroughLanes (juce::AudioBuffer<float>& buffer, int start, int end)
{
    // Each voice renders up to its filter, Voice::sideBySide at a time (side by side and through
    // their filters where they can); the other filters then run FilterLanes::width voices at a
    // time, and their outputs go to the channels voice by voice, in the voices' order, so that
    // every sample sums as it does when each voice adds its own.
    struct Group
    {
        VoicePool* pool;
        float* left;
        float* right;
        int start, length;
        std::array<Voice*, Voice::sideBySide> voices;
        int count;

        FilterInput input (int lane) noexcept
        {
            auto& l = pool->lanes;
            return { l.samples[(size_t) lane].data(), l.gainLeft[(size_t) lane].data(), l.gainRight[(size_t) lane].data() };
        }

        void flush() noexcept
        {
            if (count == 0)
                return;

            FilterInput inputs[Voice::sideBySide];
            bool sounded[Voice::sideBySide], filteredAlready[Voice::sideBySide];

            for (int v = 0; v < count; ++v)
                inputs[v] = input (v);

            // Voices side by side may place their own outputs, at their levels where these are
            // modulated.
            LaneOutput output { left + start, right + start };
            float levelFrom[Voice::sideBySide], levelStep[Voice::sideBySide];

            if (pool->modulation.movesLevel())
            {
                for (int v = 0; v < count; ++v)
                    std::tie (levelFrom[v], levelStep[v]) = pool->modulation.levelLine (pool->indexOf (*voices[(size_t) v]));

                output.levelFrom = levelFrom;
                output.levelStep = levelStep;
                output.levelFirst = pool->modulation.samplesIntoControl();
            }

            if (Voice::renderToFilter (voices.data(), inputs, sounded, filteredAlready, count, start, start + length, &output))
            {
                for (int v = 0; v < count; ++v)
                    if (sounded[v])
                        voices[(size_t) v]->filterRan();

                count = 0;
                return;
            }

            // The filters that are still to run, FilterLanes::width side by side.
            LowPassFilter* filters[Voice::sideBySide];
            float* signals[Voice::sideBySide];
            auto unfiltered = 0;
            auto& l = pool->lanes;

            for (int v = 0; v < count; ++v)
            {
                if (! sounded[v] || filteredAlready[v])
                    continue;

                filters[unfiltered] = &voices[(size_t) v]->filter();
                signals[unfiltered++] = l.samples[(size_t) v].data();
            }

            for (int first = 0; first < unfiltered; first += FilterLanes::width)
                FilterLanes::run (filters + first, signals + first, signals + first, std::min (FilterLanes::width, unfiltered - first), length);

            // The voices that sounded go to the channels in their order.
            for (size_t v = 0; v < (size_t) count; ++v)
            {
                if (! sounded[v])
                    continue;

                // A modulated level scales the placed output sample by sample.
                if (pool->modulation.movesLevel())
                    pool->applyLevel (*voices[v], l.gainLeft[v].data(), l.gainRight[v].data(), length);

                FilterLanes::place (l.samples[v].data(), l.gainLeft[v].data(), l.gainRight[v].data(), left + start, right + start, length);
                voices[v]->filterRan();
            }

            count = 0;
        }
    };

    Group group { this, buffer.getWritePointer (0), buffer.getWritePointer (1), 0, 0, {}, 0 };

    for (int runStart = start; runStart < end; runStart += laneRun)
    {
        group.start = runStart;
        group.length = std::min (laneRun, end - runStart);

        // A plain loop over the voices that sound: at the modulation's control rate a run is
        // short, and a call for each silent voice would cost as much as a sounding one's run.
        for (size_t i = 0; i < everyVoice.size(); ++i)
        {
            auto& voice = *everyVoice[i];

            if (voice.isSilent())
                continue;

            group.voices[(size_t) group.count++] = &voice;

            if (group.count == Voice::sideBySide)
                group.flush();
        }

        group.flush();
    }
}

void VoicePool::renderGliding (juce::AudioBuffer<float>& buffer, int start, int end)
{
    float frequencies[glideRun], stereoize[glideRun];
    const auto length = end - start;

    for (int k = 0; k < length; ++k)
    {
        frequencies[k] = filterFrequencyGlide.next();
        stereoize[k] = stereoizeGlide.next();
    }

    const Voice::Glides glides { frequencies, stereoize };
    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);

    for (size_t i = 0; i < everyVoice.size(); ++i)
    {
        auto& voice = *everyVoice[i];

        if (! voice.isSilent())
            addVoice (voice, left, right, start, end, [&voice, &glides] (float* l, float* r, int from, int to) { voice.renderSamples (l, r, from, to, &glides); });
    }
}

bool VoicePool::isIdle() const noexcept
{
    if (filterFrequencyGlide.isMoving() || stereoizeGlide.isMoving())
        return false;

    // The operator in use is the one for the snapshot's settings, and no voice is still moving
    // onto it from the one before.
    const auto* op = operators.current();

    if (op == nullptr || op->key != operatorKey() || operators.isReplacing())
        return false;

    for (size_t i = 0; i < maximumVoices; ++i)
        if (! voices[i].isSilent())
            return false;

    return true;
}

VoicePool::Activity VoicePool::getActivity() const noexcept
{
    Activity total;

    for (size_t i = 0; i < maximumVoices; ++i)
    {
        const auto& voice = voices[i].getActivity();
        total.steppingSpans += voice.steppingSpans;
        total.spectralSpans += voice.spectralSpans;
        total.spectralPublishes += voices[i].getWave().getSpectralPublishes();
    }

    total.operatorsHandedOver = operators.operatorsHandedOver();
    return total;
}

const Voice* VoicePool::getDisplayedVoice() const noexcept
{
    const auto index = display.publishedIndex();
    return index >= 0 ? &voices[(size_t) index] : nullptr;
}

bool VoicePool::readDisplayedWave (std::vector<std::complex<float>>& destination) const
{
    const auto* voice = getDisplayedVoice();

    if (voice == nullptr)
        return false;

    if (voice->isSilent() || ! voice->readPublishedWave (destination))
        destination.clear();

    return true;
}
