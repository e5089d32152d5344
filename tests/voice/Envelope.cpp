#include "voice/Envelope.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
/** The stages an envelope passes through from `start`, one letter a sample until `samples`. */
std::string stagesOf (Envelope envelope, int samples)
{
    std::string stages;
    for (int i = 0; i < samples; ++i)
    {
        envelope.next();
        stages += "IADSR"[envelope.stage];
    }
    return stages;
}
} // namespace

// Each stage moves the level its own way and hands over where the level reaches its goal: the
// attack doubles here from 0.125 (1 after three samples), the decay halves the gap to sustain
// 0.5 until it was below 1e-7 (2^-24), the release halves the level until it is (2^-24).
TEST (Envelope, StagesHandOverWhereTheirLevelArrives)
{
    struct Case
    {
        const char* name;
        int stage;
        float level;
        std::string stages;
        float finalLevel;
    };

    const Case cases[] = {
        { "attack", Attack, 0.125f, "AAD", 1.0f },
        { "attack to decay to sustain", Attack, 0.5f, std::string (24, 'D') + "S", 0.5f },
        { "decay", Decay, 1.0f, std::string (23, 'D') + "S", 0.5f },
        { "sustain holds", Sustain, 0.5f, "SSSS", 0.5f },
        { "release", Release, 1.0f, std::string (23, 'R') + "I", 0.0f },
        { "idle stays silent", Idle, 0.0f, "IIII", 0.0f },
    };

    for (const auto& c : cases)
    {
        Envelope envelope { 1.0f, 0.5f, 0.5f, 0.5f, c.stage, c.level };
        const auto stages = stagesOf (envelope, (int) c.stages.size());
        EXPECT_EQ (stages, c.stages) << c.name;

        for (size_t i = 0; i < c.stages.size(); ++i)
            envelope.next();

        EXPECT_EQ (envelope.level, c.finalLevel) << c.name;
    }
}

// The levels on the way, exactly: the attack adds its share of the level, the decay takes its
// share of the gap, the release scales.
TEST (Envelope, LevelsSampleBySample)
{
    Envelope attack { 0.5f, 0.0f, 0.0f, 0.0f, Attack, 0.4f };
    attack.next();
    const auto first = 0.5f * 0.4f + 0.4f;
    EXPECT_EQ (attack.level, first);
    attack.next();
    EXPECT_EQ (attack.level, 0.5f * first + first);
    attack.next();
    EXPECT_EQ (attack.level, 1.0f);
    EXPECT_EQ (attack.stage, Decay);

    Envelope decay { 0.0f, 0.25f, 0.2f, 0.0f, Decay, 1.0f };
    decay.next();
    EXPECT_EQ (decay.level, 1.0f - 0.8f * 0.25f);

    Envelope release { 0.0f, 0.0f, 0.0f, 0.75f, Release, 0.5f };
    release.next();
    EXPECT_EQ (release.level, 0.375f);
}
