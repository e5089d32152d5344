#pragma once

/** Envelope stages of a voice; Idle means silent. The values are what the display and the tests
    read.
*/
enum EnvelopeState
{
    Idle = 0,
    Attack = 1,
    Decay = 2,
    Sustain = 3,
    Release = 4
};

/** A voice's amplitude envelope, advanced once a sample. The attack grows the level by a share
    of itself (so it needs a non-zero start) up to 1; the decay closes a share of the gap to the
    sustain level; the release scales the level down. A stage ends where its level comes within
    1e-7 of its goal.

    A value type: a voice copies it into a local for a run of samples and writes it back. Audio
    thread.
*/
struct Envelope
{
    float attack = 0.0f;     // per-sample growth of the level
    float decay = 0.0f;      // per-sample share of the gap to sustain
    float sustain = 0.0f;    // level, 0 ... 1
    float release = 0.0f;    // per-sample factor
    int stage = Idle;
    float level = 0.0f;      // 0 ... 1

    /** Moves the level and stage on by one sample. */
    inline void next() noexcept
    {
        switch (stage)
        {
            case Attack:
                level = attack * level + level;

                if (level >= 1.0f)
                {
                    level = 1.0f;
                    stage = Decay;
                }
                break;

            case Decay:
            {
                const auto gap = level - sustain;
                level = level - gap * decay;

                if (gap < 9.9999994e-8f)
                {
                    level = sustain;
                    stage = Sustain;
                }
                break;
            }

            case Release:
                level = release * level;

                if (level < 9.9999994e-8f)
                {
                    level = 0.0f;
                    stage = Idle;
                }
                break;

            default:
                break;
        }
    }
};
