#include "plugin/PluginProcessor.h"

#include "plugin/FactoryPresets.h"
#include "plugin/HostParameters.h"
#include "plugin/StateReader.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <utility>

namespace
{
std::atomic<VorneloAudioProcessor::EditorFactory> editorFactory { nullptr };

/** The value `parameter` holds once restored to `value`: a parameter keeps values of its own
    precision, on its steps and in its range, and restoring one it already holds changes nothing.
    Rounding is repeated until it settles, so that what a restored state saves never depends on
    what the parameter held before.
*/
float settledValue (const juce::RangedAudioParameter& parameter, float value)
{
    for (int i = 0; i < 8; ++i)
    {
        const auto rounded = parameter.convertFrom0to1 (parameter.convertTo0to1 (value));
        if (rounded == value)
            break;

        value = rounded;
    }

    return value;
}

/** The value a new instance gives `parameter`. */
float defaultValueOf (const juce::RangedAudioParameter& parameter)
{
    return parameter.convertFrom0to1 (parameter.getDefaultValue());
}

/** The parameter tree's entry for `id`, if the state holds one. */
bool hasParameter (const juce::ValueTree& state, const juce::String& id)
{
    return state.getChildWithProperty ("id", id).isValid();
}
} // namespace

VorneloAudioProcessor::VorneloAudioProcessor()
    : AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      valueTreeState (*this, nullptr, stateType, HostParameters::createLayout()),
      hostValues (HostParameters::valuesOf (valueTreeState))
{
    // 44100 Hz until the host prepares the processor.
    snapshot.update (hostValues, 44100.0f);
}

VorneloAudioProcessor::~VorneloAudioProcessor() = default;

void VorneloAudioProcessor::prepareToPlay (double sampleRate, int)
{
    const std::lock_guard<std::mutex> lock (snapshotWriterMutex);
    audioMayRun = true;

    // No audio runs while the host prepares: refresh the snapshot so that the pool is built with
    // the current voice count.
    const auto rate = usableSampleRate (sampleRate);
    knownSampleRate.store (rate, std::memory_order_relaxed);
    snapshot.update (hostValues, rate);
    voicePool.prepareToPlay (rate);
    mpeResetPending = true;
    bus.prepare (rate);
    idle.prepare (rate);
}

void VorneloAudioProcessor::releaseResources()
{
    const std::lock_guard<std::mutex> lock (snapshotWriterMutex);
    audioMayRun = false;
}

bool VorneloAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

void VorneloAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    const auto rate = usableSampleRate (getSampleRate());
    knownSampleRate.store (rate, std::memory_order_relaxed);

    if (tuningHandover.takeFresh())
        voicePool.setKeyFrequencies (tuningHandover.lastTaken());

    // Asleep, a block without MIDI or a changed setting would render silence and change nothing.
    if (idle.isAsleep() && midiMessages.isEmpty() && snapshot.isCurrent (hostValues, rate))
    {
        buffer.clear();
        idle.skipBlock();

        // The LFO and the control clock run on, so that waking plays what staying awake would.
        voicePool.passSilence (buffer.getNumSamples());
        return;
    }

    idle.wake();

    // Values this small are inaudible, and on many processors they are slow: the long tails of
    // the release and the reverb would otherwise decay through them.
    const juce::ScopedNoDenormals noDenormals;

    // The potentials take the global modulation as of the block's start, from the slots the last
    // block read.
    snapshot.potentialModulation = voicePool.modulation.potentialSums();
    snapshot.update (hostValues, rate);
    voicePool.modulation.beginBlock (snapshot, transport());
    voicePool.followSnapshot();
    followMpe();
    bus.beginBlock (snapshot.gain, snapshot.reverbMix);
    buffer.clear();

    // A new number of voices starts afresh: no note, no tail.
    if (voicePool.wantedVoices() != voicePool.getNumberOfVoices())
    {
        voicePool.resetVoices();
        bus.clearReverb();
    }

    // Offline the simulation's operator is built at once, so that a render never depends on
    // thread timing; live, a worker builds it while the voices play on the one they have.
    voicePool.updateOperator (isNonRealtime(), buffer.getNumSamples());

    // Only a stereo layout is accepted; anything narrower gets the events but no sound.
    const auto numSamples = buffer.getNumChannels() >= 2 ? buffer.getNumSamples() : 0;

    // Render up to each event, so that every note starts and stops on its own sample. Events
    // outside the block are treated as if on its last sample. The MIDI passes through unchanged.
    // The reverb runs over the block once it is rendered, but All Sound Off clears it from its
    // own sample: the reverb first takes what came before.
    auto rendered = 0, reverberated = 0;

    for (const auto event : midiMessages)
    {
        const auto position = juce::jlimit (rendered, juce::jmax (rendered, numSamples - 1), event.samplePosition);
        renderSpan (buffer, rendered, position);
        rendered = position;

        if (isAllSoundOff (event))
        {
            bus.applyReverb (buffer, reverberated, position);
            bus.clearReverb();
            reverberated = position;
        }

        dispatch (event);
    }

    renderSpan (buffer, rendered, numSamples);
    bus.applyReverb (buffer, reverberated, numSamples);

    mpe.endBlock();

    // Looked at before the safety stage, which would turn a sample that is not a number into
    // silence. The reverb is cleared after the block has taken its last sample from it.
    const auto settled = voicePool.isIdle() && bus.isSettled();

    const auto* left = numSamples > 0 ? buffer.getReadPointer (0) : nullptr;
    const auto* right = numSamples > 0 ? buffer.getReadPointer (1) : nullptr;

    if (idle.observe (left, right, numSamples, settled, bus.tailSeconds()))
        bus.clearLeftover();

    // Whatever the settings, nothing beyond +6 dBFS reaches the host.
    MasterBus::finishBlock (buffer, numSamples, voicePool.faults);
}

void VorneloAudioProcessor::renderSpan (juce::AudioBuffer<float>& buffer, int start, int end)
{
    voicePool.render (buffer, start, end, bus.gainGlideSamples());
    bus.applyGain (buffer, start, end);
}

void VorneloAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    // The framework's own bypass would drop the events and stop time: a note released during the
    // bypass would sound on after it, and so would a tail from before it.
    processBlock (buffer, midiMessages);
    buffer.clear();
}

bool VorneloAudioProcessor::isAllSoundOff (const juce::MidiMessageMetadata& event) noexcept
{
    return isWellFormed (event) && (event.data[0] & 0xf0) == 0xb0 && event.data[1] == 120;
}

bool VorneloAudioProcessor::isWellFormed (const juce::MidiMessageMetadata& event) noexcept
{
    // A channel message with as many data bytes as its kind has (one for program change and
    // channel pressure, two for the others), each below 128: a byte with its top bit set is a
    // status byte, so a message carrying one in a data position is damaged and means nothing.
    if (event.numBytes < 1 || (event.data[0] & 0x80) == 0 || (event.data[0] & 0xf0) == 0xf0)
        return false;

    const auto status = event.data[0] & 0xf0;
    const auto dataBytes = status == 0xc0 || status == 0xd0 ? 1 : 2;

    if (event.numBytes < 1 + dataBytes)
        return false;

    for (int i = 1; i <= dataBytes; ++i)
        if ((event.data[i] & 0x80) != 0)
            return false;

    return true;
}

Modulation::Transport VorneloAudioProcessor::transport() const
{
    Modulation::Transport t;
    auto* head = getPlayHead();

    if (head == nullptr)
        return t;

    const auto position = head->getPosition();

    if (! position.hasValue())
        return t;

    t.beatsPerMinute = position->getBpm().orFallback (0.0);
    t.playing = position->getIsPlaying();

    if (const auto quarterNotes = position->getPpqPosition())
    {
        t.quarterNotes = *quarterNotes;
        t.knowsPosition = true;
    }

    t.seconds = position->getTimeInSeconds().orFallback (0.0);
    return t;
}

void VorneloAudioProcessor::dispatch (const juce::MidiMessageMetadata& event)
{
    if (! isWellFormed (event))
        return;

    const auto status = event.data[0] & 0xf0;
    const int number = event.data[1];
    const int value = event.numBytes >= 3 ? event.data[2] : 0;
    auto& modulation = voicePool.modulation;

    if (mpeOn && dispatchMpe (status, (event.data[0] & 0x0f) + 1, number, value))
        return;

    if (status == 0x90 && value != 0)
        voicePool.noteOn (number, value);
    else if (status == 0x80 || status == 0x90)
        voicePool.releaseNote (number);
    else if (status == 0xe0)
        voicePool.setPitchWheel (number | (value << 7));
    else if (status == 0xb0 && number == 120)
        voicePool.allSoundOff();
    else if (status == 0xb0 && number == 121)
        voicePool.resetAllControllers();
    else if (status == 0xb0 && number == 123)
        voicePool.allNotesOff();
    else if (status == 0xb0 && number == 64)
        voicePool.setSustainPedal (value >= 64);
    else if (status == 0xb0 && number == 1)
        modulation.setModWheelCoarse (value);
    else if (status == 0xb0 && number == 33)
        modulation.setModWheelFine (value);
    else if (status == 0xb0 && number == 74)
        modulation.setSlide ((float) value / 127.0f);
    else if (status == 0xd0)
        modulation.setChannelPressure ((float) number / 127.0f);
    else if (status == 0xa0)
        voicePool.setNotePressure (number, value);
}

bool VorneloAudioProcessor::dispatchMpe (int status, int midiChannel, int number, int value)
{
    // The configuration's controllers mean nothing else.
    if (status == 0xb0 && mpe.controller (midiChannel, number, value))
        return true;

    const auto role = mpe.roleOf (midiChannel);

    // Notes keep their channel apart from other channels' in any zone; a channel outside every
    // zone plays as every channel does without MPE.
    if (role == MpeZones::Role::outside)
        return false;

    if (status == 0x90 && value != 0)
    {
        // A member channel's expression as last sent is its new note's own, from its first sample.
        if (role == MpeZones::Role::member)
        {
            const auto& expression = mpe.channel (midiChannel);
            voicePool.noteOn (number, value, midiChannel, MpeZones::bendRatio (expression.bend, snapshot.mpeBendRange),
                              { expression.pressure, expression.slide });
        }
        else
        {
            voicePool.noteOn (number, value, midiChannel);
        }

        return true;
    }

    if (status == 0x80 || status == 0x90)
    {
        voicePool.releaseNote (number, midiChannel);
        return true;
    }

    if (status == 0xa0)
    {
        voicePool.setNotePressure (number, value, midiChannel);
        return true;
    }

    // The master channel's bend and controllers reach every note, as without MPE.
    if (role != MpeZones::Role::member)
        return false;

    auto& expression = mpe.channel (midiChannel);

    if (status == 0xe0)
    {
        expression.bend = number | (value << 7);
        voicePool.setChannelBend (midiChannel, MpeZones::bendRatio (expression.bend, snapshot.mpeBendRange));
        return true;
    }

    if (status == 0xd0)
    {
        expression.pressure = (float) number / 127.0f;
        voicePool.setChannelPressure (midiChannel, expression.pressure);
        return true;
    }

    if (status == 0xb0 && number == 74)
    {
        expression.slide = (float) value / 127.0f;
        voicePool.setChannelSlide (midiChannel, expression.slide);
        return true;
    }

    return false;
}

void VorneloAudioProcessor::followMpe()
{
    // Switched on or off, or a state loaded: the zones and every note's own bend start afresh,
    // so that nothing from before bends a note after.
    // Both are looked at: a reset asked for and a switch in the same block are one reset.
    const auto resetAsked = mpeResetPending.exchange (false);

    if (snapshot.mpe != mpeOn || resetAsked)
    {
        mpe.reset();
        voicePool.clearNoteBends();
        mpeOn = snapshot.mpe;
        mpeBendRange = snapshot.mpeBendRange;
        return;
    }

    if (mpeOn && ! (snapshot.mpeBendRange == mpeBendRange))
    {
        mpeBendRange = snapshot.mpeBendRange;

        for (int channel = 1; channel <= 16; ++channel)
            if (mpe.roleOf (channel) == MpeZones::Role::member)
                voicePool.setChannelBend (channel, MpeZones::bendRatio (mpe.channel (channel).bend, mpeBendRange));
    }
}

juce::AudioProcessorEditor* VorneloAudioProcessor::createEditor()
{
    const auto factory = editorFactory.load();
    return factory != nullptr ? factory (*this) : nullptr;
}

bool VorneloAudioProcessor::hasEditor() const
{
    return editorFactory.load() != nullptr;
}

void VorneloAudioProcessor::setEditorFactory (EditorFactory factory) noexcept
{
    editorFactory = factory;
}

const juce::String VorneloAudioProcessor::getName() const { return "Vornelo"; }
bool VorneloAudioProcessor::acceptsMidi() const { return true; }
bool VorneloAudioProcessor::producesMidi() const { return true; }
bool VorneloAudioProcessor::isMidiEffect() const { return false; }
double VorneloAudioProcessor::getTailLengthSeconds() const
{
    // The longest a note sounds on after its note-off: its release, then the reverb's decay.
    constexpr auto releaseIndex = ParameterTable::indexOf ("Release");
    constexpr auto reverbMixIndex = ParameterTable::indexOf ("Reverb Mix");
    const auto release = (double) hostValues[releaseIndex]->load();
    return (std::isfinite (release) ? release : 0.0) + MasterBus::reverbDecaySeconds (hostValues[reverbMixIndex]->load() * 0.01f);
}

int VorneloAudioProcessor::getNumPrograms() { return juce::jmax (1, (int) factoryPresets().size()); }
int VorneloAudioProcessor::getCurrentProgram() { return currentProgram.load(); }

void VorneloAudioProcessor::setCurrentProgram (int index)
{
    const auto& bank = factoryPresets();
    if (index < 0 || index >= (int) bank.size())
        return;

    // A program is its saved state: switching restores it as a session would.
    const auto& state = bank[(size_t) index].state;
    restoreState (state.getData(), (int) state.getSize(), true);
    currentProgram = index;
    updateHostDisplay (ChangeDetails().withProgramChanged (true));
}

const juce::String VorneloAudioProcessor::getProgramName (int index)
{
    const auto& bank = factoryPresets();
    return index >= 0 && index < (int) bank.size() ? bank[(size_t) index].name : juce::String();
}

// The factory bank cannot be renamed.
void VorneloAudioProcessor::changeProgramName (int, const juce::String&) {}

void VorneloAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // copyState flushes values the tree has not caught up with yet (it updates on a timer).
    // The program chosen last is saved beside the parameters: a host that sends it again after
    // restoring a session then changes nothing, and the user's edits stay.
    juce::MemoryOutputStream stream (destData, true);
    auto state = valueTreeState.copyState();
    state.setProperty (programProperty, currentProgram.load(), nullptr);

    // The standard tuning is left out: such a state is byte for byte what it was before tunings.
    if (const auto tuningTree = getTuning().toTree(); tuningTree.isValid())
        state.appendChild (tuningTree, nullptr);

    state.writeToStream (stream);
}

juce::MemoryBlock VorneloAudioProcessor::soundState()
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream stream (block, false);
    auto state = valueTreeState.copyState();
    state.setProperty (programProperty, currentProgram.load(), nullptr);
    state.writeToStream (stream);
    stream.flush();
    return block;
}

void VorneloAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    restoreState (data, sizeInBytes, false);
}

void VorneloAudioProcessor::loadSound (const void* data, int sizeInBytes)
{
    // A user preset is a sound, not one of the host's programs: the program stays the one the
    // host chose last, as it does when the user edits the sound by hand, so that the host's
    // program list and saved sessions keep their meaning and the host is told of no change. The
    // program a preset's file was saved with names nothing the user chose now.
    const auto program = currentProgram.load();
    restoreState (data, sizeInBytes, true);
    currentProgram = program;
}

void VorneloAudioProcessor::restoreState (const void* data, int sizeInBytes, bool keepTuning)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    const auto tree = StateReader::read (data, (size_t) sizeInBytes);

    // Anything but a parameter tree is unreadable data: adopting it would detach every
    // parameter from the saved state.
    if (! tree.isValid() || ! tree.hasType (valueTreeState.state.getType()))
        return;

    // Only what a state holds is adopted: one entry per known parameter, with its value where that
    // is a finite number. Anything else in a damaged blob (stray entries, names that do not
    // survive being saved again) is left behind, so that what is restored saves as it restores.
    // A value that is not a number would pass through the parameter's range untouched; it is
    // dropped, and the parameter takes its default as if it had not been saved.
    //
    // Every entry is written with the value its parameter will hold. Left as saved (or left out),
    // a value was saved again as it came or as the parameter rounded it, depending on what the
    // parameter held before; the same state must always save the same.
    juce::ValueTree clean (tree.getType());

    const auto adopt = [&clean] (const juce::RangedAudioParameter& parameter, float value)
    {
        juce::ValueTree entry ("PARAM");
        entry.setProperty ("id", parameter.paramID, nullptr);
        entry.setProperty ("value", settledValue (parameter, value), nullptr);
        clean.appendChild (entry, nullptr);
    };

    for (const auto& child : tree)
    {
        // An identifier is text; anything else is damage (and turning a number that is not one
        // into text is undefined).
        const auto& idValue = child.getProperty ("id");
        if (! child.hasType ("PARAM") || ! idValue.isString())
            continue;

        const auto id = idValue.toString();
        const auto* parameter = valueTreeState.getParameter (id);

        if (parameter == nullptr || hasParameter (clean, id))
            continue;

        const auto value = (double) child.getProperty ("value", std::numeric_limits<double>::quiet_NaN());
        adopt (*parameter, std::isfinite (value) ? (float) value : defaultValueOf (*parameter));
    }

    // A parameter the state does not hold takes its default, except where a state saved before
    // the parameter existed sounds as it did with another value (its row says which).
    for (const auto& row : ParameterTable::rows)
    {
        const auto& parameter = HostParameters::parameterOf (valueTreeState, row);

        if (! hasParameter (clean, parameter.paramID))
            adopt (parameter, std::isnan (row.unsavedValue) ? defaultValueOf (parameter) : row.unsavedValue);
    }

    // In the order a new instance keeps its parameters (by identifier), so that a state saved by
    // an older version, without the later parameters, saves again as a new instance would.
    struct ByIdentifier
    {
        static int compareElements (const juce::ValueTree& a, const juce::ValueTree& b)
        {
            return a.getProperty ("id").toString().compare (b.getProperty ("id").toString());
        }
    } byIdentifier;
    clean.sort (byIdentifier, nullptr, true);

    // The program the state was saved with, if it names one of the bank (older states do not).
    const auto& program = tree.getProperty (programProperty);
    currentProgram = program.isInt() && (int) program >= 0 && (int) program < getNumPrograms() ? (int) program : 0;
    clean.setProperty (programProperty, currentProgram.load(), nullptr);

    valueTreeState.replaceState (clean);
    mpeResetPending = true;

    // A session brings its tuning, the standard one if it has none (as before tunings existed);
    // a damaged one is dropped like a damaged value.
    if (! keepTuning)
    {
        const auto restored = TuningState::fromTree (tree.getChildWithName (TuningState::treeType));
        changeTuning ([&restored] (TuningState& t) { t = restored; return juce::String(); });
    }

    const std::lock_guard<std::mutex> lock (snapshotWriterMutex);

    if (! audioMayRun)
        snapshot.update (hostValues, currentSampleRate());

    ++loads;
}

template <typename Change>
juce::String VorneloAudioProcessor::changeTuning (Change&& change)
{
    const std::lock_guard<std::mutex> lock (tuningMutex);
    auto changed = tuning;
    auto error = change (changed);

    if (error.isEmpty())
    {
        tuning = std::move (changed);
        tuningHandover.write (tuning.frequencies());
    }

    return error;
}

juce::String VorneloAudioProcessor::loadScale (const juce::String& text, const juce::String& name)
{
    return changeTuning ([&] (TuningState& t) { return t.loadScale (text, name); });
}

juce::String VorneloAudioProcessor::loadMapping (const juce::String& text, const juce::String& name)
{
    return changeTuning ([&] (TuningState& t) { return t.loadMapping (text, name); });
}

// The file is read before the tuning is locked: a slow disk holds up no one who saves the
// state or shows the tuning meanwhile.
juce::String VorneloAudioProcessor::loadScaleFile (const juce::File& file)
{
    juce::String text;
    if (auto error = TuningState::readFile (file, text); error.isNotEmpty())
        return error;

    return loadScale (text, file.getFileName());
}

juce::String VorneloAudioProcessor::loadMappingFile (const juce::File& file)
{
    juce::String text;
    if (auto error = TuningState::readFile (file, text); error.isNotEmpty())
        return error;

    return loadMapping (text, file.getFileName());
}

void VorneloAudioProcessor::resetTuning()
{
    changeTuning ([] (TuningState& t) { t.reset(); return juce::String(); });
}

TuningState VorneloAudioProcessor::getTuning() const
{
    const std::lock_guard<std::mutex> lock (tuningMutex);
    return tuning;
}

float VorneloAudioProcessor::usableSampleRate (double rate)
{
    // Before the first preparation (or from a host that reports nonsense) 44.1 kHz stands in.
    return rate > 0.0 && std::isfinite (rate) ? (float) rate : 44100.0f;
}
