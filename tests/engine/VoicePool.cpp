#include "engine/VoicePool.h"

#include "plugin/PluginProcessor.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <chrono>
#include <numeric>
#include <thread>

namespace
{
enum class Action
{
    press,
    release,
    pedalDown,
    pedalUp,
    allNotesOff
};

struct Step
{
    Action action;
    int note;
    std::vector<std::string> voices;  // note and stage of each voice in pool order, e.g. "60A"
    std::vector<int> active;          // pool indices, oldest first
    std::vector<int> stolen;
};

struct Script
{
    const char* name;
    float numberOfVoices;
    std::vector<Step> steps;
};

const char stageLetters[] = { 'I', 'A', 'D', 'S', 'R' };

class Engine
{
public:
    explicit Engine (float numberOfVoices)
    {
        snapshot.numberOfVoices = numberOfVoices;
        voicePool.prepareToPlay (48000.0f);
    }

    void apply (Action action, int note)
    {
        switch (action)
        {
            case Action::press:       voicePool.noteOn (note, 100); break;
            case Action::release:     voicePool.releaseNote (note); break;
            case Action::pedalDown:   voicePool.setSustainPedal (true); break;
            case Action::pedalUp:     voicePool.setSustainPedal (false); break;
            case Action::allNotesOff: voicePool.allNotesOff(); break;
        }
    }

    int indexOf (const Voice* voice) const
    {
        return voice == nullptr ? -1 : (int) (voice - &voicePool.voices[0]);
    }

    std::vector<std::string> voices() const
    {
        std::vector<std::string> result;
        for (size_t i = 0; i < voicePool.getNumberOfVoices(); ++i)
        {
            const auto& voice = voicePool.voices[i];
            result.push_back ((voice.playingNote() < 0 ? std::string ("-") : std::to_string (voice.playingNote())) + stageLetters[voice.envelopeStage()]);
        }
        return result;
    }

    std::vector<int> active() const
    {
        std::vector<int> result;
        for (size_t i = 0; i < voicePool.activeVoices.size(); ++i)
            result.push_back (indexOf (voicePool.activeVoices[i]));
        return result;
    }

    std::vector<int> free() const
    {
        std::vector<int> result;
        for (size_t i = 0; i < voicePool.freeVoices.size(); ++i)
            result.push_back (indexOf (voicePool.freeVoices[i]));
        return result;
    }

    std::vector<int> stolen() const
    {
        std::vector<int> result;
        for (size_t i = 0; i < voicePool.stolenNotes.size(); ++i)
            result.push_back (voicePool.stolenNotes[i]);
        return result;
    }

    std::vector<int> sustained() const
    {
        std::vector<int> result;
        for (size_t i = 0; i < voicePool.sustainedNotes.size(); ++i)
            result.push_back (voicePool.sustainedNotes[i]);
        return result;
    }

    std::vector<int> display()
    {
        std::vector<int> result { indexOf (voicePool.display.shown()) };
        for (size_t i = 0; i < voicePool.display.numWaiting(); ++i)
            result.push_back (indexOf (voicePool.display.waiting (i)));
        return result;
    }

    Snapshot snapshot = VorneloAudioProcessor().snapshot;
    VoicePool voicePool { &snapshot };
};

using A = Action;

const Script scripts[] = {
    { "one voice: steal and hand back", 1, {
        { A::press, 60, { "60A" }, { 0 }, {} },
        { A::press, 62, { "62A" }, { 0 }, { 60 } },
        { A::release, 62, { "60A" }, { 0 }, {} },
        { A::release, 60, { "60R" }, {}, {} },
        { A::release, 60, { "60R" }, {}, {} },
    } },
    { "one voice: a released stolen note is forgotten", 1, {
        { A::press, 60, { "60A" }, { 0 }, {} },
        { A::press, 62, { "62A" }, { 0 }, { 60 } },
        { A::release, 60, { "62A" }, { 0 }, {} },
        { A::release, 62, { "62R" }, {}, {} },
    } },
    { "three voices: oldest stolen, newest stolen handed back", 3, {
        { A::press, 60, { "60A", "-I", "-I" }, { 0 }, {} },
        { A::press, 62, { "60A", "62A", "-I" }, { 0, 1 }, {} },
        { A::press, 64, { "60A", "62A", "64A" }, { 0, 1, 2 }, {} },
        { A::press, 65, { "65A", "62A", "64A" }, { 1, 2, 0 }, { 60 } },
        { A::press, 67, { "65A", "67A", "64A" }, { 2, 0, 1 }, { 60, 62 } },
        { A::release, 64, { "65A", "67A", "62A" }, { 0, 1, 2 }, { 60 } },
        { A::release, 60, { "65A", "67A", "62A" }, { 0, 1, 2 }, {} },
        { A::release, 62, { "65A", "67A", "62R" }, { 0, 1 }, {} },
        { A::press, 69, { "65A", "67A", "69A" }, { 0, 1, 2 }, {} },
    } },
    { "retrigger keeps the voice and makes it the newest", 3, {
        { A::press, 60, { "60A", "-I", "-I" }, { 0 }, {} },
        { A::press, 62, { "60A", "62A", "-I" }, { 0, 1 }, {} },
        { A::press, 60, { "60A", "62A", "-I" }, { 1, 0 }, {} },
    } },
    { "free voices are reused oldest first", 3, {
        { A::press, 60, { "60A", "-I", "-I" }, { 0 }, {} },
        { A::release, 60, { "60R", "-I", "-I" }, {}, {} },
        { A::press, 60, { "60R", "60A", "-I" }, { 1 }, {} },
        { A::press, 62, { "60R", "60A", "62A" }, { 1, 2 }, {} },
        { A::press, 64, { "64A", "60A", "62A" }, { 1, 2, 0 }, {} },
    } },
    { "the pedal defers releases in arrival order", 3, {
        { A::pedalDown, 0, { "-I", "-I", "-I" }, {}, {} },
        { A::press, 60, { "60A", "-I", "-I" }, { 0 }, {} },
        { A::release, 60, { "60A", "-I", "-I" }, { 0 }, {} },
        { A::press, 62, { "60A", "62A", "-I" }, { 0, 1 }, {} },
        { A::release, 62, { "60A", "62A", "-I" }, { 0, 1 }, {} },
        { A::press, 60, { "60A", "62A", "-I" }, { 1, 0 }, {} },
        { A::pedalUp, 0, { "60A", "62R", "-I" }, { 0 }, {} },
        { A::release, 60, { "60R", "62R", "-I" }, {}, {} },
    } },
    { "all notes off releases every held voice and forgets stolen notes", 2, {
        { A::press, 60, { "60A", "-I" }, { 0 }, {} },
        { A::press, 62, { "60A", "62A" }, { 0, 1 }, {} },
        { A::press, 64, { "64A", "62A" }, { 1, 0 }, { 60 } },
        { A::allNotesOff, 0, { "64R", "62R" }, {}, {} },
        { A::release, 62, { "64R", "62R" }, {}, {} },
    } },
};
} // namespace

TEST (VoiceManager, NoteScripts)
{
    for (const auto& script : scripts)
    {
        SCOPED_TRACE (script.name);
        Engine e (script.numberOfVoices);

        for (size_t i = 0; i < script.steps.size(); ++i)
        {
            const auto& step = script.steps[i];
            e.apply (step.action, step.note);
            SCOPED_TRACE ("step " + std::to_string (i + 1));
            EXPECT_EQ (e.voices(), step.voices);
            EXPECT_EQ (e.active(), step.active);
            EXPECT_EQ (e.stolen(), step.stolen);

            // Every voice is either active or free, once.
            auto all = e.active();
            const auto free = e.free();
            all.insert (all.end(), free.begin(), free.end());
            std::sort (all.begin(), all.end());
            std::vector<int> pool ((size_t) script.numberOfVoices);
            std::iota (pool.begin(), pool.end(), 0);
            EXPECT_EQ (all, pool);
        }
    }
}

TEST (VoiceManager, HandedBackVoiceResumesAtFullVelocity)
{
    Engine e (1);
    e.voicePool.noteOn (60, 10);
    e.voicePool.noteOn (62, 10);
    const auto& voice = e.voicePool.voices[0];
    const auto quiet = voice.getVelocityGain();

    // Still in its attack, the voice keeps its gain; once sustaining it takes velocity 127.
    e.voicePool.noteOn (64, 10);
    e.voicePool.noteOff (64);
    EXPECT_EQ (voice.playingNote(), 62);
    EXPECT_EQ (voice.getVelocityGain(), quiet);

    const_cast<Voice&> (voice).setEnvelope (Sustain, voice.getEnvelopeLevel());
    e.voicePool.noteOff (62);
    EXPECT_EQ (voice.playingNote(), 60);
    EXPECT_EQ (voice.getVelocityGain(), 1.0f);
}

TEST (VoiceManager, AllNotesOffKeepsThePedalAndTheDeferredNotes)
{
    Engine e (2);
    e.apply (Action::pedalDown, 0);
    e.apply (Action::press, 60);
    e.apply (Action::release, 60);
    e.apply (Action::allNotesOff, 0);
    EXPECT_TRUE (e.voicePool.sustainPedalDown);
    EXPECT_EQ (e.sustained(), std::vector<int> { 60 });
    EXPECT_EQ (e.display(), std::vector<int> { -1 });
}

TEST (VoiceManager, DisplaySelectionFollowsStartsAndReleases)
{
    Engine e (3);
    e.apply (Action::press, 60);
    EXPECT_EQ (e.display(), (std::vector<int> { 0 }));
    e.apply (Action::press, 62);
    e.apply (Action::press, 64);
    EXPECT_EQ (e.display(), (std::vector<int> { 0, 1, 2 }));
    e.apply (Action::press, 62);
    EXPECT_EQ (e.display(), (std::vector<int> { 0, 1, 2 }));
    e.apply (Action::release, 60);
    EXPECT_EQ (e.display(), (std::vector<int> { 1, 2 }));
    e.apply (Action::release, 64);
    EXPECT_EQ (e.display(), (std::vector<int> { 1 }));
    e.apply (Action::release, 62);
    EXPECT_EQ (e.display(), (std::vector<int> { -1 }));
}

TEST (VoiceManager, RebuildResetsEverythingButThePedal)
{
    Engine e (2);
    e.apply (Action::pedalDown, 0);
    e.apply (Action::press, 60);
    e.apply (Action::release, 60);
    e.snapshot.numberOfVoices = 4;
    e.voicePool.prepareToPlay (44100.0f);

    EXPECT_EQ (e.voicePool.getNumberOfVoices(), 4u);
    EXPECT_EQ (e.free(), (std::vector<int> { 0, 1, 2, 3 }));
    EXPECT_TRUE (e.active().empty());
    EXPECT_TRUE (e.sustained().empty());
    EXPECT_TRUE (e.voicePool.sustainPedalDown);
    EXPECT_EQ (e.display(), std::vector<int> { -1 });
    e.voicePool.voices.forEach ([] (const Voice& voice)
    {
        EXPECT_EQ (voice.getSampleRate(), 44100.0f);
        EXPECT_EQ (voice.envelopeStage(), Idle);
    });
}

// The pool adds its voices into the span only; the bus's gain then scales that span.
TEST (VoiceManager, RenderAddsVoicesToTheSpanThatTheBusScales)
{
    Engine e (2);
    e.snapshot.waveType = 6;
    e.snapshot.sampleType = SampleType::real;
    e.apply (Action::press, 60);

    juce::AudioBuffer<float> buffer (2, 16);
    buffer.clear();
    e.voicePool.render (buffer, 4, 4);
    EXPECT_EQ (buffer.getMagnitude (0, 16), 0.0f);

    e.voicePool.render (buffer, 4, 8);
    const auto unscaled = buffer.getSample (0, 5);
    EXPECT_NE (unscaled, 0.0f);
    EXPECT_EQ (buffer.getMagnitude (0, 4), 0.0f);
    EXPECT_EQ (buffer.getMagnitude (8, 8), 0.0f);

    Engine half (2);
    half.snapshot.waveType = 6;
    half.snapshot.sampleType = SampleType::real;
    half.apply (Action::press, 60);
    MasterBus bus;
    bus.prepare (48000.0f);
    bus.beginBlock (0.5f, 0.0f);
    juce::AudioBuffer<float> scaled (2, 16);
    scaled.clear();
    half.voicePool.render (scaled, 4, 8, bus.gainGlideSamples());
    bus.applyGain (scaled, 4, 8);
    EXPECT_EQ (scaled.getSample (0, 5), 0.5f * unscaled);
}

//==============================================================================
// The wheel bends every voice, sounding or not, by up to the range: full up and full down both
// reach it, the centre is no bend. A later note starts bent.
TEST (VoiceManager, PitchWheelBendsEveryVoiceWithinTheRange)
{
    struct Case { float range; int wheel; double ratio; };
    const Case cases[] = {
        { 2.0f, 8192, 1.0 },
        { 2.0f, 16383, 1.122462048309373 },
        { 2.0f, 0, 0.890898718140339 },
        { 12.0f, 16383, 2.0 },
        { 12.0f, 0, 0.5 },
        { 24.0f, 12288, std::exp2 (2.0 * 4096.0 / 8191.0) },
        { 0.0f, 16383, 1.0 },
    };

    for (const auto& c : cases)
    {
        Engine e (4);
        e.snapshot.pitchBendRange = c.range;
        e.apply (Action::press, 60);
        auto& sounding = e.voicePool.voices[0];
        const auto unbent = sounding.getReadHead().increment;

        e.voicePool.setPitchWheel (c.wheel);
        EXPECT_NEAR (sounding.getReadHead().increment / unbent, c.ratio, 1.0e-6) << c.range << " semitones, wheel " << c.wheel;

        e.apply (Action::press, 60 + 12);
        EXPECT_NEAR (e.voicePool.voices[1].getReadHead().increment / (2.0 * unbent), c.ratio, 1.0e-6);
        EXPECT_EQ (e.voicePool.voices[3].getReadHead().bend, sounding.getReadHead().bend);
    }
}

// A new range takes effect at the next block, for the wheel where it is.
TEST (VoiceManager, BendFollowsTheRangeAtTheNextBlock)
{
    Engine e (1);
    e.snapshot.pitchBendRange = 2.0f;
    e.voicePool.setPitchWheel (16383);
    e.snapshot.pitchBendRange = 12.0f;
    EXPECT_NEAR (e.voicePool.voices[0].getReadHead().bend, 1.122462f, 1.0e-6f);
    e.voicePool.followSnapshot();
    EXPECT_FLOAT_EQ (e.voicePool.voices[0].getReadHead().bend, 2.0f);
}

TEST (VoiceManager, AllSoundOffSilencesEveryVoice)
{
    Engine e (3);
    e.apply (Action::pedalDown, 0);
    for (const auto note : { 60, 64, 67 })
        e.apply (Action::press, note);
    e.apply (Action::release, 64);

    e.voicePool.allSoundOff();

    EXPECT_EQ (e.voices(), (std::vector<std::string> { "60I", "64I", "67I" }));
    EXPECT_TRUE (e.voicePool.activeVoices.size() == 0 && e.voicePool.sustainedNotes.size() == 0);
    EXPECT_EQ (e.voicePool.getDisplayedVoice(), nullptr);

    // Nothing sounds on, and a new note plays as after any release.
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    e.voicePool.render (buffer, 0, 64);
    EXPECT_EQ (buffer.getMagnitude (0, 64), 0.0f);
    e.apply (Action::press, 62);
    EXPECT_EQ (e.voicePool.voices[0].envelopeStage(), Attack);
}

// The display reads the wave of the voice the pool shows: nothing while none is shown, an empty
// wave while the shown voice has not rendered yet or has fallen silent, else the wave as of its
// last span, which is the voice's own.
TEST (VoiceManager, TheDisplayedWaveIsTheShownVoicesWave)
{
    Engine e (2);
    std::vector<std::complex<float>> wave { 1.0f };
    EXPECT_FALSE (e.voicePool.readDisplayedWave (wave));
    EXPECT_EQ (wave.size(), 1u) << "left as it was";

    e.apply (Action::press, 60);
    EXPECT_TRUE (e.voicePool.readDisplayedWave (wave));
    EXPECT_TRUE (wave.empty()) << "nothing rendered yet";

    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    e.voicePool.render (buffer, 0, 64);
    ASSERT_TRUE (e.voicePool.readDisplayedWave (wave));
    ASSERT_EQ (wave.size(), (size_t) Grid::size);
    auto& shown = const_cast<Voice&> (e.voicePool.voices[0]);
    EXPECT_EQ (wave, shown.currentWave());

    shown.silence();
    EXPECT_TRUE (e.voicePool.readDisplayedWave (wave));
    EXPECT_TRUE (wave.empty()) << "the shown voice fell silent";

    e.voicePool.allSoundOff();
    EXPECT_FALSE (e.voicePool.readDisplayedWave (wave));
}

TEST (VoiceManager, ResetAllControllersLiftsThePedalAndCentresTheWheel)
{
    Engine e (2);
    e.apply (Action::pedalDown, 0);
    e.apply (Action::press, 60);
    e.apply (Action::release, 60);
    e.voicePool.setPitchWheel (0);
    ASSERT_NE (e.voicePool.voices[0].getReadHead().bend, 1.0f);

    e.voicePool.resetAllControllers();

    EXPECT_FALSE (e.voicePool.sustainPedalDown);
    EXPECT_EQ (e.voices()[0], "60R");
    EXPECT_EQ (e.voicePool.voices[0].getReadHead().bend, 1.0f);
}

//==============================================================================
namespace
{
/** A processor's voices and gain driven directly at `rate`, as processBlock drives them but
    before the reverb and the output safety stage, one sample at a time: the host's parameter changes reach
    it between samples, as at a block's start. One note sounds on voice 0, a frozen square read
    straight from its table.
*/
class SampleBySample
{
public:
    explicit SampleBySample (double sampleRate, std::initializer_list<std::pair<const char*, float>> settings = {})
        : rate (sampleRate)
    {
        for (const auto& [id, value] : { std::pair<const char*, float> { "Schroedinger", 0.0f }, { "Wave Type", 6.0f }, { "Sample Type", 0.0f },
                                         { "Anti-Aliasing", 0.0f }, { "Attack", 0.001f }, { "Sustain", 1.0f }, { "Filter Envelope Amount", 0.0f } })
            setParameter (processor, id, value);

        for (const auto& [id, value] : settings)
            setParameter (processor, id, value);

        processor.prepareToPlay (rate, 512);
        followHost();
        processor.voicePool.noteOn (60, 100);
    }

    void set (const char* id, float value)
    {
        setParameter (processor, id, value);
        followHost();
    }

    /** Renders `count` more samples, noting for each where voice 0 read it (grid points) and the
        cutoff (Hz) its filter had.
    */
    void render (int count)
    {
        juce::AudioBuffer<float> sample (2, 1);
        const auto& voice = processor.voicePool.voices[0];

        for (int i = 0; i < count; ++i)
        {
            positions.push_back (voice.getReadHead().position);
            sample.clear();
            processor.voicePool.render (sample, 0, 1, processor.bus.gainGlideSamples());
            processor.bus.applyGain (sample, 0, 1);
            left.push_back (sample.getSample (0, 0));
            right.push_back (sample.getSample (1, 0));
            cutoffs.push_back (cutoffOf (voice.getFilterCoefficients()));
        }
    }

    size_t size() const { return left.size(); }

    std::vector<float> left, right, positions;
    std::vector<double> cutoffs;

private:
    void followHost()
    {
        processor.snapshot.update (processor.hostValues, (float) rate);
        processor.voicePool.followSnapshot();
        processor.bus.beginBlock (processor.snapshot.gain, processor.snapshot.reverbMix);
    }

    /** The cutoff of a two-pole low-pass from its biquad coefficients: with n = 1 / tan (pi fc / fs),
        b0 = 1 / (1 + n/q + n^2) and a2 = b0 (1 - n/q + n^2), so (1 + a2) / b0 = 2 + 2 n^2.
    */
    double cutoffOf (const juce::IIRCoefficients& filter) const
    {
        const auto b0 = (double) filter.coefficients[0], a2 = (double) filter.coefficients[4];
        const auto n = std::sqrt (0.5 * (1.0 + a2) / b0 - 1.0);
        return std::atan (1.0 / n) * rate / juce::MathConstants<double>::pi;
    }

    double rate;
    VorneloAudioProcessor processor;
};

/** The left and right gains the placement gives a sample read at `position` (grid points) at
    stereoize 0 ... 1: samples from the table's first half lean left, from its second half right,
    along a tanh across the middle; the other side drops by up to stereoize.
*/
std::pair<double, double> placementGains (float position, double stereoize)
{
    const auto shape = [] (int n) { return std::tanh ((n / 128.0 - 0.5) * 2.0 * juce::MathConstants<double>::pi) + 1.0; };
    return { 1.0 - 0.5 * stereoize * shape ((int) position), 1.0 - 0.5 * stereoize * shape ((int) (127.0f - position)) };
}

/** How far the line through (left, right) turns away from that through (expectedLeft,
    expectedRight): the sine of the angle between them, 0 where the two channels stand in the
    expected ratio. A factor common to both channels (the sample, the gain) does not count.
*/
double turnedAway (double left, double right, double expectedLeft, double expectedRight)
{
    const auto lengths = std::hypot (left, right) * std::hypot (expectedLeft, expectedRight);
    if (lengths == 0.0)
        return 0.0;

    return std::abs (left * expectedRight - right * expectedLeft) / lengths;
}
} // namespace

// Stereoize places each sample by where it was read from the table: the measured share of each
// channel follows the placement for every value, from centred to hard left and right.
TEST (StereoPlacement, EachSampleLeansTheWayItsReadPositionSays)
{
    for (const auto stereoize : { 0.0f, 30.0f, 100.0f })
    {
        SampleBySample run (44100.0, { { "Stereoize", stereoize } });
        run.render (2000);

        auto leftHeavy = 0, rightHeavy = 0;
        for (size_t i = 0; i < run.size(); ++i)
        {
            const auto [left, right] = placementGains (run.positions[i], stereoize * 0.01);
            EXPECT_LT (turnedAway (run.left[i], run.right[i], left, right), 1.0e-5) << "stereoize " << stereoize << ", sample " << i << " read at " << run.positions[i];

            const auto balance = std::abs (run.left[i]) - std::abs (run.right[i]);
            leftHeavy += run.positions[i] < 56.0f && balance > 0.0f ? 1 : 0;
            rightHeavy += run.positions[i] >= 72.0f && balance < 0.0f ? 1 : 0;
        }

        // About 56 of every 128 samples are read from either side of the middle.
        EXPECT_EQ (leftHeavy > 700, stereoize > 0.0f) << stereoize;
        EXPECT_EQ (rightHeavy > 700, stereoize > 0.0f) << stereoize;
    }
}

// A stereoize change glides over 20 ms at any rate: each sample's placement lies between those of
// the old and the new value, a 1 / length share further each sample, and lands on the new one
// with the glide's last sample. A gain glide that runs on after it keeps the gliding path going:
// there its gains are those of the constant path.
TEST (EngineGlides, StereoizeGlidesOverTwentyMillisecondsToTheConstantPlacement)
{
    struct Case { double rate; float from, to; };
    const Case cases[] = { { 44100.0, 0.0f, 100.0f }, { 96000.0, 100.0f, 30.0f }, { 48000.0, 20.0f, 80.0f } };

    for (const auto& c : cases)
    {
        const auto length = (int) std::lround (0.02 * c.rate);
        constexpr int before = 100;

        // The constant path at each end; every run reads the same samples at the same positions.
        SampleBySample from (c.rate, { { "Stereoize", c.from } }), to (c.rate, { { "Stereoize", c.to } }), gliding (c.rate, { { "Stereoize", c.from } });
        const auto total = before + 2 * length;
        from.render (total);
        to.render (total);

        gliding.render (before);
        gliding.set ("Stereoize", c.to);
        gliding.render (length / 2);
        gliding.set ("Gain", -30.0f);
        gliding.render (total - before - length / 2);

        for (int i = 0; i < total; ++i)
        {
            const auto share = juce::jlimit (0.0, 1.0, (double) (i - before + 1) / (double) length);
            const auto k = (size_t) i;
            const auto expectedLeft = from.left[k] + share * (to.left[k] - from.left[k]);
            const auto expectedRight = from.right[k] + share * (to.right[k] - from.right[k]);
            ASSERT_EQ (gliding.positions[k], from.positions[k]);
            EXPECT_LT (turnedAway (gliding.left[k], gliding.right[k], expectedLeft, expectedRight), 1.0e-4)
                << c.rate << " Hz, " << c.from << " to " << c.to << ", sample " << i - before << " of the glide";
        }
    }
}

// A filter frequency change glides over 20 ms at any rate, in a straight line: the cutoff the
// voice's filter has after each sample is one 1 / length share further, and the glide's last
// sample lands on the new value.
TEST (EngineGlides, FilterFrequencyGlidesOverTwentyMilliseconds)
{
    struct Case { double rate; float from, to; };
    const Case cases[] = { { 44100.0, 500.0f, 5000.0f }, { 96000.0, 8000.0f, 300.0f } };

    for (const auto& c : cases)
    {
        const auto length = (int) std::lround (0.02 * c.rate);
        const auto step = ((double) c.to - (double) c.from) / length;
        constexpr int before = 50;

        SampleBySample run (c.rate, { { "Filter Frequency", c.from } });
        run.render (before);
        run.set ("Filter Frequency", c.to);
        run.render (length + 50);

        for (int i = 0; i < (int) run.size(); ++i)
        {
            const auto expected = i < before ? (double) c.from : i - before + 1 < length ? c.from + step * (i - before + 1) : (double) c.to;
            EXPECT_NEAR (run.cutoffs[(size_t) i], expected, 0.25 * std::abs (step)) << c.rate << " Hz, sample " << i - before << " of the glide";
        }
    }
}

//==============================================================================
// Idle: no voice sounds, the filter frequency and stereoize hold still, and the voices hold the
// operator for the snapshot's potential and step length. A note is not idle until its release
// ends; a glide takes its 20 ms (960 samples at 48 kHz); a new potential waits for the builder.
TEST (VoiceManager, IdleOnceNothingSoundsGlidesOrWaitsForAnOperator)
{
    Engine e (3);
    juce::AudioBuffer<float> buffer (2, 64);
    const auto renderSamples = [&e, &buffer] (int count)
    {
        for (; count > 0; count -= 64)
            e.voicePool.render (buffer, 0, std::min (64, count));
    };

    e.voicePool.followSnapshot();   // the first block takes the settings at once
    EXPECT_TRUE (e.voicePool.isIdle());

    e.snapshot.release = 0.99f;
    e.apply (Action::press, 60);
    EXPECT_FALSE (e.voicePool.isIdle());
    renderSamples (640);
    e.apply (Action::release, 60);
    renderSamples (640);
    EXPECT_FALSE (e.voicePool.isIdle());
    renderSamples (48000);
    EXPECT_TRUE (e.voicePool.isIdle());

    for (const auto glide : { 0, 1 })
    {
        (glide == 0 ? e.snapshot.filterFrequency : e.snapshot.stereoize) = glide == 0 ? 700.0f : 0.5f;
        e.voicePool.followSnapshot();
        renderSamples (896);
        EXPECT_FALSE (e.voicePool.isIdle()) << glide;
        renderSamples (64);
        EXPECT_TRUE (e.voicePool.isIdle()) << glide;
    }

    e.snapshot.potential[5] = 40.0f;
    e.voicePool.updateOperator (false);
    EXPECT_FALSE (e.voicePool.isIdle());

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    while (! e.voicePool.isIdle() && std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
        e.voicePool.updateOperator (false);
    }

    EXPECT_TRUE (e.voicePool.isIdle());
}

// Live, the voices in spectral form move onto a new operator a few a block (one in a block of no
// samples): the pool is not idle until the last has been carried over.
TEST (VoiceManager, NotIdleWhileVoicesAreCarriedOntoANewOperator)
{
    Engine e (3);
    e.snapshot.schroedinger = true;
    e.snapshot.samplesPerTimestep = 2.0f;
    e.snapshot.release = 0.99f;
    e.voicePool.followSnapshot();

    juce::AudioBuffer<float> buffer (2, 64);
    for (const auto note : { 60, 64, 67 })
        e.apply (Action::press, note);
    e.voicePool.render (buffer, 0, 64);
    for (const auto note : { 60, 64, 67 })
        e.apply (Action::release, note);
    for (int i = 0; i < 100; ++i)
        e.voicePool.render (buffer, 0, 64);

    ASSERT_TRUE (e.voicePool.isIdle());
    auto spectral = 0;
    e.voicePool.voices.forEach ([&spectral] (const Voice& voice) { spectral += voice.isSpectral() ? 1 : 0; });
    ASSERT_EQ (spectral, 3);

    const auto* before = e.voicePool.operators.current();
    e.snapshot.potential[5] = 40.0f;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    do
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
        e.voicePool.updateOperator (false, 0);
    }
    while (e.voicePool.operators.current() == before && std::chrono::steady_clock::now() < deadline);

    EXPECT_FALSE (e.voicePool.isIdle());
    e.voicePool.updateOperator (false, 0);
    EXPECT_FALSE (e.voicePool.isIdle());
    e.voicePool.updateOperator (false, 0);
    EXPECT_TRUE (e.voicePool.isIdle());
}
