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

    /** The voices render up to their filters, which run FilterLanes::width at a time; their outputs
        are placed voice by voice.
    */
    void renderInLanes (float* left, float* right, int samples)
    {
        for (size_t first = 0; first < voices.size(); first += FilterLanes::width)
        {
            LowPassFilter* filters[FilterLanes::width];
            float* signals[FilterLanes::width];
            Voice* rendered[FilterLanes::width];
            auto count = 0;

            for (auto v = first; v < std::min (voices.size(), first + FilterLanes::width); ++v)
            {
                auto& lane = lanes[(size_t) count];
                lane.samples.assign ((size_t) samples, 0.0f);
                lane.gainLeft.assign ((size_t) samples, 0.0f);
                lane.gainRight.assign ((size_t) samples, 0.0f);

                if (! voices[v]->renderToFilter ({ lane.samples.data(), lane.gainLeft.data(), lane.gainRight.data() }, 0, samples))
                    continue;

                rendered[count] = voices[v].get();
                filters[count] = &voices[v]->filter();
                signals[count] = lane.samples.data();
                ++count;
            }

            FilterLanes::run (filters, signals, signals, count, samples);

            for (int v = 0; v < count; ++v)
            {
                FilterLanes::place (signals[v], lanes[(size_t) v].gainLeft.data(), lanes[(size_t) v].gainRight.data(), left, right, samples);
                rendered[v]->filterRan();
            }
        }
    }

    struct Lane
    {
        std::vector<float> samples, gainLeft, gainRight;
    };

    FaultCounter faults;
    std::vector<std::unique_ptr<Voice>> voices;
    std::array<Lane, FilterLanes::width> lanes;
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

// Filters run side by side (with the anti-aliased reads of a run in one pass before them) give
// every voice the bits it gives filtering alone, in every form a
// voice renders in (stepping and spectral, with and without anti-aliasing), with fewer voices
// than lanes, a full register, and one more; over blocks that start notes, hold them and
// release them.
TEST (FilterLanes, VoicesSideBySideSoundAsEachAlone)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, float>> settings;
        int voices;
    };

    const std::vector<std::pair<const char*, float>> topSpeed { { "Simulated sec / Real sec", 10000.0f }, { "Timesteps / Simulated sec", 100.0f } };
    const std::vector<std::pair<const char*, float>> topSpeedPlain { { "Simulated sec / Real sec", 10000.0f }, { "Timesteps / Simulated sec", 100.0f }, { "Anti-Aliasing", 0.0f } };

    const Case cases[] = {
        { "defaults, one voice", {}, 1 },
        { "defaults, a full register", {}, FilterLanes::width },
        { "defaults, one more", {}, FilterLanes::width + 1 },
        { "no anti-aliasing", { { "Anti-Aliasing", 0.0f } }, 3 },
        { "spectral form", topSpeed, 3 },
        { "spectral form, no anti-aliasing", topSpeedPlain, 6 },
        { "resonant, low cutoff, short envelope", { { "Filter Frequency", 300.0f }, { "Filter Resonance", 12.0f }, { "Attack", 0.001f }, { "Decay", 0.01f }, { "Release", 0.01f } }, 5 },
    };

    for (const auto& c : cases)
    {
        const auto settings = settingsWith (c.settings);
        ASSERT_TRUE (Voice::hasFixedCutoff (settings)) << c.name;
        const SpectralOperator op ({ settings.potential, settings.timestep });
        Chord alone (settings, &op, c.voices), inLanes (settings, &op, c.voices);

        for (int block = 0; block < 40; ++block)
        {
            // Blocks of changing length, the notes released halfway.
            const auto samples = 100 + 37 * (block % 7);

            if (block == 20)
            {
                for (size_t v = 0; v < alone.voices.size(); ++v)
                {
                    alone.voices[v]->release();
                    inLanes.voices[v]->release();
                }
            }

            std::vector<float> leftAlone ((size_t) samples), rightAlone ((size_t) samples), leftLanes ((size_t) samples), rightLanes ((size_t) samples);
            alone.renderAlone (leftAlone.data(), rightAlone.data(), samples);
            inLanes.renderInLanes (leftLanes.data(), rightLanes.data(), samples);

            ASSERT_TRUE (sameBits (leftAlone, leftLanes) && sameBits (rightAlone, rightLanes)) << c.name << ", block " << block;

            // The filters' states too, to the last bit of double precision, which the samples
            // (in single precision) hide.
            for (size_t v = 0; v < alone.voices.size(); ++v)
                ASSERT_TRUE (sameState (alone.voices[v]->filter(), inLanes.voices[v]->filter())) << c.name << ", block " << block << ", voice " << v;

            if (block == 5)
            {
                EXPECT_GT (peak (leftAlone) + peak (rightAlone), 1.0e-4f) << c.name << ": the chord is heard";
            }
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
