#include "voice/FilterLanes.h"
#include "voice/Voice.h"

#include "common/FaultCounter.h"
#include "physics/SpectralOperator.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace
{
/** The default settings with `changes` made, as the processor's snapshot takes them. */
Snapshot settingsWith (const std::vector<std::pair<const char*, float>>& changes)
{
    VorneloAudioProcessor processor;

    for (const auto& [id, value] : changes)
    {
        auto* parameter = processor.valueTreeState.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    processor.snapshot.update (processor.hostValues, 48000.0f);
    return processor.snapshot;
}

/** `count` voices playing a chord on `settings`, under `op` where given. */
struct Chord
{
    Chord (const Snapshot& settings, const SpectralOperator* op, int count)
    {
        for (int v = 0; v < count; ++v)
        {
            voices.push_back (std::make_unique<Voice> (&settings, &faults));
            voices.back()->setSampleRate (48000.0f);
            voices.back()->useOperator (op);
            voices.back()->noteOn (48 + 7 * v, 100 - 5 * v);
        }
    }

    /** Each voice adds its own output, filtered alone. */
    void renderAlone (float* left, float* right, int samples)
    {
        for (auto& voice : voices)
            voice->renderSamples (left, right, 0, samples);
    }

    /** The voices render up to their filters Voice::sideBySide at a time, side by side and
        through their filters where they can (Voice::renderToFilter for several voices); the
        other filters then run side by side, and the outputs are placed voice by voice. With
        `placeAtOnce`, voices that all render side by side place their own outputs.
    */
    void renderInLanes (float* left, float* right, int samples, bool placeAtOnce = false)
    {
        for (size_t first = 0; first < voices.size(); first += Voice::sideBySide)
        {
            Voice* group[Voice::sideBySide];
            FilterInput inputs[Voice::sideBySide];
            bool sounded[Voice::sideBySide], filteredAlready[Voice::sideBySide];
            auto count = 0;

            for (auto v = first; v < std::min (voices.size(), first + Voice::sideBySide); ++v)
            {
                auto& lane = lanes[(size_t) count];
                lane.samples.assign ((size_t) samples, 0.0f);
                lane.gainLeft.assign ((size_t) samples, 0.0f);
                lane.gainRight.assign ((size_t) samples, 0.0f);
                inputs[count] = { lane.samples.data(), lane.gainLeft.data(), lane.gainRight.data() };
                group[count++] = voices[v].get();
            }

            // Each voice's level as a line, where levels are given: the lines of the voices given,
            // as the pool hands them over.
            LaneOutput output { left, right };
            float levelFrom[Voice::sideBySide], levelStep[Voice::sideBySide];

            if (levelled)
            {
                for (int v = 0; v < count; ++v)
                {
                    levelFrom[v] = levelLineFrom (first + (size_t) v);
                    levelStep[v] = levelLineStep (first + (size_t) v);
                }

                output.levelFrom = levelFrom;
                output.levelStep = levelStep;
                output.levelFirst = levelFirst;
            }

            if (Voice::renderToFilter (group, inputs, sounded, filteredAlready, count, 0, samples, placeAtOnce ? &output : nullptr))
            {
                for (int v = 0; v < count; ++v)
                    if (sounded[v])
                        group[v]->filterRan();

                continue;
            }

            LowPassFilter* filters[Voice::sideBySide];
            float* signals[Voice::sideBySide];
            auto unfiltered = 0;

            for (int v = 0; v < count; ++v)
            {
                if (sounded[v] && ! filteredAlready[v])
                {
                    filters[unfiltered] = &group[v]->filter();
                    signals[unfiltered++] = lanes[(size_t) v].samples.data();
                }
            }

            for (int from = 0; from < unfiltered; from += FilterLanes::width)
                FilterLanes::run (filters + from, signals + from, signals + from, std::min (FilterLanes::width, unfiltered - from), samples);

            for (int v = 0; v < count; ++v)
            {
                if (! sounded[v])
                    continue;

                auto& lane = lanes[(size_t) v];

                // A levelled voice's gains are scaled sample by sample before it is placed.
                if (levelled)
                {
                    for (int i = 0; i < samples; ++i)
                    {
                        const auto level = levelFrom[v] + (float) (levelFirst + i) * levelStep[v];
                        lane.gainLeft[(size_t) i] *= level;
                        lane.gainRight[(size_t) i] *= level;
                    }
                }

                FilterLanes::place (lane.samples.data(), lane.gainLeft.data(), lane.gainRight.data(), left, right, samples);
                group[v]->filterRan();
            }
        }
    }

    /** With `levelled`, each voice plays at a level of its own, moving on a line from sample
        levelFirst of its control run.
    */
    bool levelled = false;
    int levelFirst = 13;
    static float levelLineFrom (size_t v) { return 0.5f + 0.125f * (float) v; }
    static float levelLineStep (size_t v) { return 1.0e-4f * (float) (v + 1); }

    struct Lane
    {
        std::vector<float> samples, gainLeft, gainRight;
    };

    FaultCounter faults;
    std::vector<std::unique_ptr<Voice>> voices;
    std::array<Lane, Voice::sideBySide> lanes;
};

bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}

bool sameState (const LowPassFilter& a, const LowPassFilter& b)
{
    return std::memcmp (&a.s1, &b.s1, sizeof (double)) == 0 && std::memcmp (&a.s2, &b.s2, sizeof (double)) == 0;
}

float peak (const std::vector<float>& samples)
{
    auto most = 0.0f;
    for (const auto s : samples)
        most = std::max (most, std::abs (s));
    return most;
}
} // namespace

// Voices rendered side by side (in stepping form), and filters run side by side (with the
// anti-aliased reads of a run in one pass before them), give every voice the bits it gives
// rendering and filtering alone, in every form a voice renders in (stepping and spectral,
// with and without anti-aliasing), with fewer voices than lanes, a full register, and one more;
// over blocks that start notes, move them on to new ones and release them.
TEST (FilterLanes, VoicesSideBySideSoundAsEachAlone)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, float>> settings;
        int voices;
        bool withOperator = true;   // without, the voices step at any speed
        bool sideBySide = false;    // the voices render side by side
    };

    const std::vector<std::pair<const char*, float>> topSpeed { { "Simulated sec / Real sec", 10000.0f }, { "Timesteps / Simulated sec", 100.0f } };
    const std::vector<std::pair<const char*, float>> topSpeedPlain { { "Simulated sec / Real sec", 10000.0f }, { "Timesteps / Simulated sec", 100.0f }, { "Anti-Aliasing", 0.0f } };

    const Case cases[] = {
        { "defaults, one voice", {}, 1, true, true },
        { "defaults, a full register", {}, Voice::sideBySide, true, true },
        { "defaults, one more", {}, Voice::sideBySide + 1, true, true },
        { "defaults, four filters side by side and one more", {}, FilterLanes::width + 1, true, true },
        { "gliding into the next notes", { { "Portamento", 0.02f } }, 6, true, true },
        { "no anti-aliasing", { { "Anti-Aliasing", 0.0f } }, 3, true, true },
        { "spectral form", topSpeed, 3 },
        { "spectral form, no anti-aliasing", topSpeedPlain, 6 },
        { "resonant, low cutoff, short envelope, stereo", { { "Filter Frequency", 300.0f }, { "Filter Resonance", 12.0f }, { "Attack", 0.001f }, { "Decay", 0.01f }, { "Release", 0.01f }, { "Stereoize", 60.0f } }, 5, true, true },
        { "no anti-aliasing, every envelope stage ends within a block", { { "Anti-Aliasing", 0.0f }, { "Attack", 0.001f }, { "Decay", 0.01f }, { "Release", 0.01f }, { "Stereoize", 80.0f } }, 5, true, true },
        { "no anti-aliasing, a decay that settles at silence", { { "Anti-Aliasing", 0.0f }, { "Attack", 0.001f }, { "Decay", 0.001f }, { "Sustain", 0.0f } }, 4, true, true },
        { "no anti-aliasing, a step every 2.4 samples", { { "Anti-Aliasing", 0.0f }, { "Simulated sec / Real sec", 2000.0f } }, 7, false, true },
        { "no anti-aliasing, two steps a sample: each voice alone", { { "Anti-Aliasing", 0.0f }, { "Simulated sec / Real sec", 9600.0f } }, 3, false },
        { "no anti-aliasing, no simulation", { { "Anti-Aliasing", 0.0f }, { "Schroedinger", 0.0f } }, 4, true, true },
        { "no anti-aliasing, gliding into the next notes", { { "Anti-Aliasing", 0.0f }, { "Portamento", 0.02f } }, 6, true, true },
    };

    for (const auto& c : cases)
    {
        const auto settings = settingsWith (c.settings);
        ASSERT_TRUE (Voice::hasFixedCutoff (settings)) << c.name;
        const SpectralOperator op ({ settings.potential, settings.timestep });
        const auto* given = c.withOperator ? &op : nullptr;
        Chord alone (settings, given, c.voices), inLanes (settings, given, c.voices), placed (settings, given, c.voices);
        Chord levelled (settings, given, c.voices), levelledPlaced (settings, given, c.voices);
        levelled.levelled = levelledPlaced.levelled = true;

        auto heard = 0.0f;

        for (int block = 0; block < 40; ++block)
        {
            // Blocks of changing length, the notes released halfway.
            const auto samples = 100 + 37 * (block % 7);

            // New notes on the sounding voices, a glide where there is portamento.
            if (block == 10)
            {
                for (size_t v = 0; v < alone.voices.size(); ++v)
                {
                    alone.voices[v]->noteOn (50 + 5 * (int) v, 90);
                    inLanes.voices[v]->noteOn (50 + 5 * (int) v, 90);
                    placed.voices[v]->noteOn (50 + 5 * (int) v, 90);
                    levelled.voices[v]->noteOn (50 + 5 * (int) v, 90);
                    levelledPlaced.voices[v]->noteOn (50 + 5 * (int) v, 90);
                }
            }

            if (block == 20)
            {
                for (size_t v = 0; v < alone.voices.size(); ++v)
                {
                    alone.voices[v]->release();
                    inLanes.voices[v]->release();
                    placed.voices[v]->release();
                    levelled.voices[v]->release();
                    levelledPlaced.voices[v]->release();
                }
            }

            std::vector<float> leftAlone ((size_t) samples), rightAlone ((size_t) samples), leftLanes ((size_t) samples), rightLanes ((size_t) samples);
            alone.renderAlone (leftAlone.data(), rightAlone.data(), samples);
            inLanes.renderInLanes (leftLanes.data(), rightLanes.data(), samples);
            ASSERT_TRUE (sameBits (leftAlone, leftLanes) && sameBits (rightAlone, rightLanes)) << c.name << ", block " << block;

            std::vector<float> leftPlaced ((size_t) samples), rightPlaced ((size_t) samples);
            placed.renderInLanes (leftPlaced.data(), rightPlaced.data(), samples, true);
            ASSERT_TRUE (sameBits (leftAlone, leftPlaced) && sameBits (rightAlone, rightPlaced)) << c.name << ", placed at once, block " << block;

            // At levels of their own, placed at once as their gains scaled before placing.
            std::vector<float> leftLevelled ((size_t) samples), rightLevelled ((size_t) samples), leftLevelledPlaced ((size_t) samples), rightLevelledPlaced ((size_t) samples);
            levelled.renderInLanes (leftLevelled.data(), rightLevelled.data(), samples);
            levelledPlaced.renderInLanes (leftLevelledPlaced.data(), rightLevelledPlaced.data(), samples, true);
            ASSERT_TRUE (sameBits (leftLevelled, leftLevelledPlaced) && sameBits (rightLevelled, rightLevelledPlaced)) << c.name << ", levelled, block " << block;

            // The filters' states too, to the last bit of double precision, which the samples
            // (in single precision) hide.
            for (size_t v = 0; v < alone.voices.size(); ++v)
                ASSERT_TRUE (sameState (alone.voices[v]->filter(), inLanes.voices[v]->filter()) && sameState (alone.voices[v]->filter(), placed.voices[v]->filter()))
                    << c.name << ", block " << block << ", voice " << v;

            if (block == 39 && c.sideBySide)
            {
                uint64_t sideBySide = 0;
                for (const auto& voice : inLanes.voices)
                    sideBySide += voice->getActivity().sideBySideSpans;
                EXPECT_GT (sideBySide, 0u) << c.name << ": stepping voices render side by side";
            }

            if (block <= 5)
                heard = std::max (heard, peak (leftAlone) + peak (rightAlone));

            if (block == 5)
                EXPECT_GT (heard, 1.0e-4f) << c.name << ": the chord is heard";
        }
    }
}

// A filter whose state stopped being a number reads as silence, side by side as alone, and is
// counted as a fault either way; the lanes beside it play on.
TEST (FilterLanes, AFilterThatIsNoNumberFallsQuietAndIsCounted)
{
    const auto settings = settingsWith ({});
    Chord alone (settings, nullptr, 3), inLanes (settings, nullptr, 3);
    const auto notANumber = std::numeric_limits<double>::quiet_NaN();
    alone.voices[1]->filter().s1 = notANumber;
    inLanes.voices[1]->filter().s1 = notANumber;

    std::vector<float> leftAlone (256), rightAlone (256), leftLanes (256), rightLanes (256);
    alone.renderAlone (leftAlone.data(), rightAlone.data(), 256);
    inLanes.renderInLanes (leftLanes.data(), rightLanes.data(), 256);

    EXPECT_TRUE (sameBits (leftAlone, leftLanes) && sameBits (rightAlone, rightLanes));
    EXPECT_GT (peak (leftLanes), 0.0f);
    EXPECT_EQ (alone.faults.counts().nonFiniteFilterStates, 1u);
    EXPECT_EQ (inLanes.faults.counts().nonFiniteFilterStates, 1u);

    // The quiet voice alone: nothing at all.
    Chord single (settings, nullptr, 1);
    single.voices[0]->filter().s2 = notANumber;
    std::vector<float> left (256), right (256);
    single.renderInLanes (left.data(), right.data(), 256);
    EXPECT_EQ (peak (left) + peak (right), 0.0f);
}
