#include "plugin/PluginProcessor.h"

#include "physics/WaveMeasures.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
/** Slot `slot` (1 ... 6) set to `source` going to `destination` at `percent`. */
void route (VorneloAudioProcessor& processor, int slot, ModulationSource source, ModulationDestination destination, float percent)
{
    const auto prefix = "Mod " + std::to_string (slot) + " ";
    setParameter (processor, prefix + "Source", (float) source);
    setParameter (processor, prefix + "Destination", (float) destination);
    setParameter (processor, prefix + "Amount", percent);
}

juce::MidiMessageSequence sequenceOf (std::initializer_list<std::pair<int, juce::MidiMessage>> events)
{
    juce::MidiMessageSequence sequence;
    for (const auto& [position, message] : events)
        sequence.addEvent (message, (double) position);
    return sequence;
}

float source (const VorneloAudioProcessor& processor, size_t voice, ModulationSource which)
{
    return processor.voicePool.modulation.voiceSources (voice)[(size_t) which];
}

/** The largest difference between neighbouring samples of the left channel over [start, end). */
float largestStep (const juce::AudioBuffer<float>& buffer, int start, int end)
{
    auto largest = 0.0f;
    const auto* samples = buffer.getReadPointer (0);
    for (int i = std::max (1, start); i < end; ++i)
        largest = std::max (largest, std::abs (samples[i] - samples[i - 1]));
    return largest;
}
} // namespace

// Each source reaches the voices it belongs to: a note's own values stay with its voice, the
// channel's reach every voice, and a poly pressure only the voice of its note.
TEST (Modulation, SourcesReachTheirScope)
{
    VorneloAudioProcessor processor;
    route (processor, 1, ModulationSource::velocity, ModulationDestination::pitch, 1.0f);

    const auto events = sequenceOf ({
        { 0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127) },
        { 0, juce::MidiMessage::noteOn (1, 0, (juce::uint8) 64) },
        { 0, juce::MidiMessage::noteOn (1, 127, (juce::uint8) 1) },
        { 10, juce::MidiMessage::controllerEvent (1, 1, 64) },
        { 11, juce::MidiMessage::controllerEvent (1, 33, 64) },
        { 12, juce::MidiMessage::channelPressureChange (1, 127) },
        { 13, juce::MidiMessage::aftertouchChange (1, 0, 32) },
        { 14, juce::MidiMessage::controllerEvent (1, 74, 100) },
    });
    OfflineRenderer::render (processor, events, 64, 44100.0, 64);

    struct Case
    {
        const char* what;
        size_t voice;
        ModulationSource which;
        float expected;
    };

    using S = ModulationSource;
    const Case cases[] = {
        { "velocity of note 60", 0, S::velocity, 1.0f },
        { "velocity of note 0", 1, S::velocity, 64.0f / 127.0f },
        { "velocity of note 127", 2, S::velocity, 1.0f / 127.0f },
        { "note 60 is C4", 0, S::note, 0.0f },
        { "note 0 is C-1", 1, S::note, -1.0f },
        { "note 127 is G9", 2, S::note, 1.0f },
        { "the wheel's two parts", 0, S::modWheel, (64.0f * 128.0f + 64.0f) / 16383.0f },
        { "the wheel on another voice", 2, S::modWheel, (64.0f * 128.0f + 64.0f) / 16383.0f },
        { "channel pressure", 0, S::pressure, 1.0f },
        { "poly pressure on its note", 1, S::pressure, 32.0f / 127.0f },
        { "channel pressure on another note", 2, S::pressure, 1.0f },
        { "slide", 2, S::slide, 100.0f / 127.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (source (processor, c.voice, c.which), c.expected, 1.0e-6f) << c.what;

    // Each note draws its own random value, within -1 ... 1.
    const auto r0 = source (processor, 0, S::random), r1 = source (processor, 1, S::random);
    EXPECT_NE (r0, r1);
    EXPECT_LE (std::abs (r0), 1.0f);
    EXPECT_LE (std::abs (r1), 1.0f);

    // Reset All Controllers brings the wheel and every pressure back to rest.
    OfflineRenderer::render (processor, sequenceOf ({ { 0, juce::MidiMessage::controllerEvent (1, 121, 0) } }), 32, 44100.0, 32);
    EXPECT_EQ (source (processor, 0, S::modWheel), 0.0f);
    EXPECT_EQ (source (processor, 1, S::pressure), 0.0f);
}

// The LFO is one for all voices, or with "LFO Retrigger" each voice's own from its note-on.
TEST (Modulation, LfoSharedOrPerVoice)
{
    for (const auto retrigger : { false, true })
    {
        VorneloAudioProcessor processor;
        route (processor, 1, ModulationSource::lfo, ModulationDestination::pitch, 10.0f);
        setParameter (processor, "LFO Shape", 2.0f);     // a rising saw shows the phase
        setParameter (processor, "LFO Rate", 1.0f);
        setParameter (processor, "LFO Retrigger", retrigger ? 1.0f : 0.0f);

        const auto events = sequenceOf ({ { 0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) },
                                          { 11025, juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100) } });
        OfflineRenderer::render (processor, events, 22050, 44100.0, 512);

        // Half a second in at 1 Hz: the saw is at 0 since the start, at -0.5 since the second note.
        const auto first = source (processor, 0, ModulationSource::lfo);
        const auto second = source (processor, 1, ModulationSource::lfo);
        EXPECT_NEAR (first, 0.0f, 1.0e-3f) << retrigger;
        EXPECT_NEAR (second, retrigger ? -0.5f : 0.0f, 1.0e-3f) << retrigger;
    }
}

// Synced, the shared LFO follows the host's tempo: a quarter note at 120 BPM is two cycles a
// second, whatever the free rate says.
TEST (Modulation, LfoSyncedToTheTempo)
{
    struct Head : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (120.0);
            return info;
        }
    } head;

    VorneloAudioProcessor processor;
    processor.setPlayHead (&head);
    route (processor, 1, ModulationSource::lfo, ModulationDestination::pitch, 10.0f);
    setParameter (processor, "LFO Shape", 2.0f);
    setParameter (processor, "LFO Rate", 0.1f);
    setParameter (processor, "LFO Sync", 8.0f);   // 1/4

    OfflineRenderer::render (processor, sequenceOf ({ { 0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) } }), 11025 + 2756, 44100.0, 441);

    // 0.3125 s at 2 Hz: five eighths of a cycle.
    EXPECT_NEAR (source (processor, 0, ModulationSource::lfo), 2.0f * 0.625f - 1.0f, 2.0e-3f);
}

// Position and momentum are the voice's own wave measured (WaveMeasures), at least 200 times a
// second.
TEST (Modulation, PositionAndMomentumComeFromTheWave)
{
    VorneloAudioProcessor processor;
    route (processor, 1, ModulationSource::position, ModulationDestination::stereoize, 50.0f);
    route (processor, 2, ModulationSource::momentum, ModulationDestination::filterFrequency, 10.0f);
    setParameter (processor, "Wave Shift", 0.5f);
    setParameter (processor, "Potential Amount 1", 0.0f);

    // A packet that starts off centre and moves: the measures follow it.
    const auto events = sequenceOf ({ { 0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) } });
    OfflineRenderer::render (processor, events, 44100 / 200 * 3, 44100.0, 64);

    auto& voice = const_cast<Voice&> (processor.voicePool.voices[0]);
    const auto measures = WaveMeasures::of (voice.currentWave().data(), voice.getWave().isInMomentumSpace());
    const auto position = source (processor, 0, ModulationSource::position);

    EXPECT_NE (position, 0.0f);
    EXPECT_NEAR (position, measures.position, 0.05f) << "measured within the last 5 ms";
    EXPECT_NEAR (source (processor, 0, ModulationSource::momentum), measures.momentum, 0.05f);
}

// A constant modulation sounds as the setting it reaches: a note at full velocity with velocity
// routed at the amount that moves a setting from A to B renders as the note with the setting at
// B, sample for sample (the level, which has no setting of its own, as the master gain moved as
// far).
TEST (Modulation, AConstantModulationSoundsAsTheSettingItReaches)
{
    using D = ModulationDestination;

    struct Case
    {
        const char* what;
        D destination;
        float percent;
        std::vector<std::pair<const char*, float>> settings, reference;
        float tolerance;
    };

    const std::vector<Case> cases = {
        { "filter down 6 octaves", D::filterFrequency, -100.0f, { { "Filter Frequency", 19200.0f } }, { { "Filter Frequency", 300.0f } }, 0.0f },
        { "speed twice", D::simulationSpeed, 25.0f, {}, { { "Simulated sec / Real sec", 84.0f } }, 0.0f },
        { "speed to the spectral form", D::simulationSpeed, 100.0f, { { "Simulated sec / Real sec", 400.0f } }, { { "Simulated sec / Real sec", 6400.0f } }, 0.0f },
        { "stereoize", D::stereoize, 50.0f, { { "Stereoize", 0.0f } }, { { "Stereoize", 50.0f } }, 0.0f },
        { "wave shift", D::waveShift, 50.0f, {}, { { "Wave Shift", 0.5f } }, 0.0f },
        { "wave scale", D::waveScale, -25.0f, {}, { { "Wave Scale", -0.25f } }, 0.0f },
        { "level up 12 dB", D::level, 50.0f, { { "Gain", -24.0f } }, { { "Gain", -12.0f } }, 1.0e-5f },
    };

    for (const auto antiAliasing : { 0.0f, 1.0f })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (c.what) + (antiAliasing != 0.0f ? ", anti-aliased" : ""));

            VorneloAudioProcessor modulated, reference;
            for (auto* p : { &modulated, &reference })
            {
                setParameter (*p, "Anti-Aliasing", antiAliasing);
                setParameter (*p, "Stereoize", 20.0f);
                for (const auto& [id, value] : c.settings)
                    setParameter (*p, id, value);
            }

            for (const auto& [id, value] : c.reference)
                setParameter (reference, id, value);

            route (modulated, 3, ModulationSource::velocity, c.destination, c.percent);

            const auto events = sequenceOf ({ { 100, juce::MidiMessage::noteOn (1, 57, (juce::uint8) 127) },
                                              { 9000, juce::MidiMessage::noteOff (1, 57) } });
            const auto a = OfflineRenderer::render (modulated, events, 12000, 44100.0, 256);
            const auto b = OfflineRenderer::render (reference, events, 12000, 44100.0, 256);

            ASSERT_GT (peakOf (b), 1.0e-3f);

            if (c.tolerance == 0.0f)
            {
                EXPECT_TRUE (identical (a, b));
            }
            else
            {
                for (int channel = 0; channel < 2; ++channel)
                    for (int i = 0; i < a.getNumSamples(); ++i)
                        ASSERT_NEAR (a.getSample (channel, i), b.getSample (channel, i), c.tolerance * peakOf (b)) << i;
            }
        }
    }
}

// +100 % of velocity on pitch plays a full-velocity note an octave up.
TEST (Modulation, PitchMovesByAnOctaveAtFullAmount)
{
    for (const auto percent : { 100.0f, -100.0f })
    {
        VorneloAudioProcessor modulated, reference;
        setParameter (modulated, "Anti-Aliasing", 0.0f);
        setParameter (reference, "Anti-Aliasing", 0.0f);
        setParameter (modulated, "Schroedinger", 0.0f);
        setParameter (reference, "Schroedinger", 0.0f);
        route (modulated, 1, ModulationSource::velocity, ModulationDestination::pitch, percent);

        const auto note = [] (int n) { return sequenceOf ({ { 0, juce::MidiMessage::noteOn (1, n, (juce::uint8) 127) } }); };
        const auto a = OfflineRenderer::render (modulated, note (57), 44100, 44100.0, 512);
        const auto b = OfflineRenderer::render (reference, note (percent > 0.0f ? 69 : 45), 44100, 44100.0, 512);

        const auto fa = measuredFrequency (a.getReadPointer (0) + 4410, 39690, 44100.0);
        const auto fb = measuredFrequency (b.getReadPointer (0) + 4410, 39690, 44100.0);
        EXPECT_GT (fb, 0.0);
        EXPECT_NEAR (fa / fb, 1.0, 2.0e-3) << percent;
    }
}

// A controller that jumps is followed smoothly: after the mod wheel jumps from 0 to 127 with
// the wheel on the level (+24 dB) and on the filter, no step between two samples is larger than
// the largest the note makes once it has settled at its new level and brightness.
TEST (Modulation, AControllerJumpDoesNotClick)
{
    VorneloAudioProcessor processor;
    setParameter (processor, "Filter Frequency", 400.0f);
    setParameter (processor, "Gain", -40.0f);
    setParameter (processor, "Sustain", 1.0f);          // a level and a wave that stand still
    setParameter (processor, "Schroedinger", 0.0f);
    route (processor, 1, ModulationSource::modWheel, ModulationDestination::level, 100.0f);
    route (processor, 2, ModulationSource::modWheel, ModulationDestination::filterFrequency, 100.0f);

    constexpr int jump = 22050;
    const auto events = sequenceOf ({ { 0, juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100) },
                                      { jump, juce::MidiMessage::controllerEvent (1, 1, 127) } });
    const auto output = OfflineRenderer::render (processor, events, jump + 8820, 44100.0, 512);

    const auto before = largestStep (output, jump - 4410, jump);
    const auto around = largestStep (output, jump - 64, jump + 2205);
    const auto settled = largestStep (output, jump + 4410, jump + 8820);

    EXPECT_GT (settled, 4.0f * before) << "the wheel made the note louder and brighter";
    EXPECT_LE (around, settled);
}

// The same modulated piece renders the same at any block size: the control rate counts samples,
// not blocks.
TEST (Modulation, RendersTheSameAtAnyBlockSize)
{
    const auto render = [] (int blockSize)
    {
        VorneloAudioProcessor processor;
        route (processor, 1, ModulationSource::lfo, ModulationDestination::pitch, 5.0f);
        route (processor, 2, ModulationSource::modWheel, ModulationDestination::filterFrequency, -50.0f);
        route (processor, 3, ModulationSource::random, ModulationDestination::stereoize, 40.0f);
        route (processor, 4, ModulationSource::pressure, ModulationDestination::level, 30.0f);
        route (processor, 5, ModulationSource::position, ModulationDestination::simulationSpeed, 20.0f);
        setParameter (processor, "LFO Rate", 5.0f);

        const auto events = sequenceOf ({ { 0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) },
                                          { 700, juce::MidiMessage::noteOn (1, 67, (juce::uint8) 80) },
                                          { 1500, juce::MidiMessage::controllerEvent (1, 1, 90) },
                                          { 2222, juce::MidiMessage::channelPressureChange (1, 100) },
                                          { 5000, juce::MidiMessage::noteOff (1, 60) } });
        return OfflineRenderer::render (processor, events, 8000, 44100.0, blockSize);
    };

    const auto reference = render (512);
    EXPECT_GT (peakOf (reference), 1.0e-3f);

    for (const auto blockSize : { 1, 37, 64, 1000 })
        EXPECT_TRUE (identical (render (blockSize), reference)) << blockSize;
}

// The potential takes global sources only: the wheel moves its amount, a note's velocity does not.
TEST (Modulation, PotentialTakesGlobalSourcesOnly)
{
    VorneloAudioProcessor processor;
    setParameter (processor, "Potential Amount 1", 10.0f);
    route (processor, 1, ModulationSource::modWheel, ModulationDestination::potentialAmount1, 50.0f);
    route (processor, 2, ModulationSource::velocity, ModulationDestination::potentialAmount1, 100.0f);
    route (processor, 3, ModulationSource::modWheel, ModulationDestination::potentialAmount2, -100.0f);

    const auto events = sequenceOf ({ { 0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127) },
                                      { 0, juce::MidiMessage::controllerEvent (1, 1, 127) } });
    OfflineRenderer::render (processor, events, 1024, 44100.0, 256);

    const auto wheel = 127.0f * 128.0f / 16383.0f;
    EXPECT_NEAR (processor.snapshot.builtPotentialAmount (0), 10.0f + 50.0f * wheel, 1.0e-3f);
    EXPECT_NEAR (processor.snapshot.builtPotentialAmount (1), -100.0f * wheel, 1.0e-3f);
    EXPECT_EQ (processor.voicePool.operators.current()->key.potential, processor.snapshot.potential);
}

// A controller's step reaches a voice as a glide of a few milliseconds, run by run: the level a
// voice is given (before the bus, which would hide nothing here) covers less than half the way in
// the first run (2.7 ms) and most of it within 20 ms.
TEST (Modulation, ControllerStepsGlideOverAFewMilliseconds)
{
    VorneloAudioProcessor processor;
    route (processor, 1, ModulationSource::modWheel, ModulationDestination::level, 100.0f);
    processor.setNonRealtime (true);
    constexpr double rate = 48000.0;
    const auto block = Modulation::controlRunAt ((float) rate);
    processor.prepareToPlay (rate, block);

    juce::AudioBuffer<float> buffer (2, block);
    const auto process = [&] (std::initializer_list<juce::MidiMessage> messages)
    {
        juce::MidiBuffer midi;
        for (const auto& m : messages)
            midi.addEvent (m, 0);
        processor.processBlock (buffer, midi);
        return 20.0f * std::log10 (processor.voicePool.modulation.levelAt (0, block));
    };

    process ({ juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) });
    for (int b = 0; b < 10; ++b)
        EXPECT_EQ (process ({}), 0.0f);

    std::vector<float> decibels { process ({ juce::MidiMessage::controllerEvent (1, 1, 127) }) };
    while (decibels.size() < 100)
        decibels.push_back (process ({}));

    const auto full = 24.0f * (127.0f * 128.0f / 16383.0f);
    EXPECT_NEAR (decibels.back(), full, 0.01f);
    EXPECT_GT (decibels.front(), 0.0f);
    EXPECT_LT (decibels.front(), 0.5f * full) << "the first run takes only part of the way";

    const auto runs = std::find_if (decibels.begin(), decibels.end(), [full] (float d) { return d > 0.9f * full; }) - decibels.begin();
    const auto milliseconds = (double) (runs + 1) * block / rate * 1000.0;
    EXPECT_GT (milliseconds, 3.0);
    EXPECT_LT (milliseconds, 20.0);

    for (size_t i = 1; i < decibels.size(); ++i)
        EXPECT_GE (decibels[i], decibels[i - 1]);
}

// The matrix is evaluated (and the wave's measures taken) at least 200 times a second at any
// sample rate, in the longest runs that allow it: 128 samples at the usual rates.
TEST (Modulation, ControlRunsComeAtLeast200TimesASecondAtEveryRate)
{
    struct Case { float rate; int run; };
    const Case cases[] = {
        { 8000.0f, 32 }, { 11025.0f, 32 }, { 22050.0f, 64 }, { 25600.0f, 128 }, { 32000.0f, 128 },
        { 44100.0f, 128 }, { 48000.0f, 128 }, { 96000.0f, 128 }, { 192000.0f, 128 },
    };

    for (const auto& c : cases)
    {
        const auto run = Modulation::controlRunAt (c.rate);
        EXPECT_EQ (run, c.run) << c.rate;
        EXPECT_GE (c.rate / (float) run, Modulation::measuresPerSecond) << c.rate;

        Modulation modulation;
        modulation.prepare (c.rate);
        EXPECT_EQ (modulation.controlRun(), run) << c.rate;
    }
}

// While the instance sleeps, the LFO and the control clock run on: a note after a sleep plays
// what it would have played had the instance stayed awake, sample for sample.
TEST (Modulation, TheLfoRunsOnWhileTheInstanceSleeps)
{
    const auto render = [] (bool sleepAllowed, int& skipped)
    {
        VorneloAudioProcessor processor;
        setParameter (processor, "Reverb Mix", 0.0f);
        setParameter (processor, "Release", 0.05f);
        setParameter (processor, "LFO Shape", 2.0f);
        setParameter (processor, "LFO Rate", 0.7f);
        route (processor, 1, ModulationSource::lfo, ModulationDestination::pitch, 20.0f);
        route (processor, 2, ModulationSource::lfo, ModulationDestination::potentialAmount1, 30.0f);
        processor.setNonRealtime (true);
        processor.idle.allowSleep (sleepAllowed);
        processor.prepareToPlay (44100.0, 441);

        constexpr int blocks = 300;
        juce::AudioBuffer<float> output (2, blocks * 441), buffer (2, 441);

        for (int b = 0; b < blocks; ++b)
        {
            juce::MidiBuffer midi;
            if (b == 0 || b == 250)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 17);
            if (b == 20 || b == 280)
                midi.addEvent (juce::MidiMessage::noteOff (1, 60), 0);

            const auto before = processor.idle.skippedBlocks();
            processor.processBlock (buffer, midi);
            skipped += processor.idle.skippedBlocks() != before ? 1 : 0;

            for (int channel = 0; channel < 2; ++channel)
                output.copyFrom (channel, b * 441, buffer, channel, 0, 441);
        }

        return output;
    };

    auto slept = 0, stayedAwake = 0;
    const auto asleep = render (true, slept);
    const auto awake = render (false, stayedAwake);

    EXPECT_GT (slept, 100) << "the instance slept between the notes";
    EXPECT_EQ (stayedAwake, 0);
    EXPECT_GT (peakOf (awake, 250 * 441), 1.0e-3f);
    EXPECT_TRUE (identical (asleep, awake));
}

// Emptying the last slot that moved the voices leaves nothing behind: a note held through it
// plays its settings again, as a note that was never modulated does.
TEST (Modulation, EmptyingTheSlotsLeavesNothingBehind)
{
    const auto render = [] (bool modulatedFirst)
    {
        VorneloAudioProcessor processor;
        setParameter (processor, "Schroedinger", 0.0f);
        if (modulatedFirst)
        {
            route (processor, 1, ModulationSource::velocity, ModulationDestination::pitch, 50.0f);
            route (processor, 2, ModulationSource::velocity, ModulationDestination::filterFrequency, -50.0f);
            route (processor, 3, ModulationSource::velocity, ModulationDestination::stereoize, 50.0f);
        }
        processor.setNonRealtime (true);
        processor.prepareToPlay (44100.0, 512);

        juce::AudioBuffer<float> buffer (2, 512), last (2, 512);
        for (int b = 0; b < 40; ++b)
        {
            juce::MidiBuffer midi;
            if (b == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 127), 0);
            if (b == 10)
                for (int slot = 1; slot <= 3; ++slot)
                    setParameter (processor, "Mod " + std::to_string (slot) + " Amount", 0.0f);
            processor.processBlock (buffer, midi);
        }

        return std::make_pair (measuredFrequency (buffer.getReadPointer (0), 512, 44100.0), processor.voicePool.voices[0].getReadHead().bend);
    };

    const auto [frequency, bend] = render (true);
    const auto [plainFrequency, plainBend] = render (false);
    EXPECT_EQ (bend, plainBend);
    EXPECT_EQ (bend, 1.0f);
    EXPECT_NEAR (frequency, plainFrequency, 1.0e-2 * plainFrequency);
}
