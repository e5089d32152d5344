#include "voice/Voice.h"
#include "voice/VoiceCursor.h"

#include "common/Vectorised.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace
{
constexpr int width = FilterLanes::width;

using Floats = float __attribute__ ((vector_size (4 * width)));
using Ints = int32_t __attribute__ ((vector_size (4 * width)));

VORNELO_ALWAYS_INLINE Floats select (Ints mask, Floats a, Floats b) noexcept
{
    return (Floats) ((mask & (Ints) a) | (~mask & (Ints) b));
}

VORNELO_ALWAYS_INLINE Ints select (Ints mask, Ints a, Ints b) noexcept
{
    return (mask & a) | (~mask & b);
}

/** What an empty lane reads: a wave and gains of zeros. */
alignas (16) const float zeros[Grid::size + 1] {};
} // namespace

/** Stepping-form spans of several voices, one voice to a lane. Each sample's chains (the read
    position, the envelope) wait on their own previous value; side by side, the voices share the
    wait. Each lane does what renderSteppingSpan does for its voice, operation for operation, so
    a voice's samples are the same bits either way. The voices qualify through rendersInLanes:
    no glide, a pitch below Nyquist, at most one step a sample.

    A span runs as quiet stretches, where no lane's schedule has a step due, taken in one go, and
    the samples between them, where each lane's schedule is asked for its steps and a lane with
    steps takes them and builds its table before the sample reads it.
*/
struct Voice::SteppingLanes
{
    static void render (Voice* const* voices, int count, int start, int end) noexcept
    {
        jassert (count > 0 && count <= width);

        std::optional<Cursor> cursors[width];
        const float* entries[width];
        const float* gains[width];
        float* inputs[width];
        float* gainsLeft[width];
        float* gainsRight[width];
        Floats position {}, increment {}, level {}, attack {}, decay {}, sustain {}, release {}, gain {};
        Ints stage {};

        for (int v = 0; v < width; ++v)
        {
            if (v >= count)
            {
                entries[v] = zeros;
                gains[v] = zeros;
                continue;
            }

            auto& voice = *voices[v];
            auto& tail = voice.spanTail;
            voice.activity.steppingSpans = voice.activity.steppingSpans + 1;
            voice.activity.sideBySideSpans = voice.activity.sideBySideSpans + 1;
            auto& cursor = cursors[v].emplace (voice);
            entries[v] = voice.table.data();
            gains[v] = tail.placement.gains;
            inputs[v] = tail.deferred.input;
            gainsLeft[v] = tail.deferred.gainLeft;
            gainsRight[v] = tail.deferred.gainRight;
            position[v] = cursor.head.position;
            increment[v] = cursor.head.increment;
            level[v] = tail.envelope.level;
            stage[v] = tail.envelope.stage;
            attack[v] = tail.envelope.attack;
            decay[v] = tail.envelope.decay;
            sustain[v] = tail.envelope.sustain;
            release[v] = tail.envelope.release;
            gain[v] = tail.gain;
        }

        constexpr auto cycle = ReadHead::cycle;
        constexpr auto settledWithin = 9.9999994e-8f;
        const Floats one = Floats {} + 1.0f;
        const Floats none {};

        // One sample of every lane: ReadHead::next without a glide, readLinear, the placement,
        // the level and Envelope::next, as Tail::add takes them on the way to the filter.
        const auto renderSample = [&] (int i) noexcept
        {
            const auto at = position;
            position = increment + position;
            position = select (position >= cycle, position - cycle, position);

            const auto index = __builtin_convertvector (at, Ints);
            const auto mirrored = __builtin_convertvector ((cycle - 1.0f) - at, Ints);
            Floats s0, s1, left, right;

            for (int v = 0; v < width; ++v)
            {
                s0[v] = entries[v][index[v]];
                s1[v] = entries[v][index[v] + 1];
                left[v] = gains[v][index[v]];
                right[v] = gains[v][mirrored[v]];
            }

            const auto sample = s0 + (at - __builtin_convertvector (index, Floats)) * (s1 - s0);
            const auto x = level * gain * sample;

            const Ints inAttack = stage == (int) Attack;
            const Ints inDecay = stage == (int) Decay;
            const Ints inRelease = stage == (int) Release;
            const auto grown = attack * level + level;
            const auto gap = level - sustain;
            const auto closed = level - gap * decay;
            const auto faded = release * level;
            const Ints topped = inAttack & (grown >= 1.0f);
            const Ints settled = inDecay & (gap < settledWithin);
            const Ints ended = inRelease & (faded < settledWithin);

            level = select (inAttack, grown, select (inDecay, closed, select (inRelease, faded, level)));
            level = select (topped, one, select (settled, sustain, select (ended, none, level)));
            stage = select (topped, Ints {} + (int) Decay, select (settled, Ints {} + (int) Sustain, select (ended, Ints {} + (int) Idle, stage)));

            const auto n = i - start;

            for (int v = 0; v < count; ++v)
            {
                inputs[v][n] = x[v];
                gainsLeft[v][n] = left[v];
                gainsRight[v][n] = right[v];
            }
        };

        for (int i = start; i < end;)
        {
            // A sample where a lane's schedule may have steps due: each lane asks its own.
            for (int v = 0; v < count; ++v)
            {
                auto& voice = *voices[v];
                auto& cursor = *cursors[v];

                if (const auto steps = cursor.schedule.next (cursor.samplesPerStep, cursor.simulating); steps > 0)
                {
                    for (auto n = steps; n > 0; --n)
                        voice.wave.doTimestep (voice.snapshot->timestep);

                    voice.rebuildTable();
                }
            }

            renderSample (i);

            // The cutoff is tuned once a span, for the level after its first sample.
            if (i == start)
                for (int v = 0; v < count; ++v)
                    voices[v]->spanTail.cutoff.tuneFor (level[v], sustain[v]);

            ++i;

            auto quiet = end - i;

            for (int v = 0; v < count; ++v)
                quiet = std::min (quiet, cursors[v]->schedule.quietSamples (cursors[v]->samplesPerStep, cursors[v]->simulating));

            for (int k = 0; k < quiet; ++k)
                renderSample (i + k);

            i += quiet;

            for (int v = 0; v < count; ++v)
                cursors[v]->schedule.skip (quiet, cursors[v]->simulating);
        }

        for (int v = 0; v < count; ++v)
        {
            auto& voice = *voices[v];
            auto& tail = voice.spanTail;
            auto& cursor = *cursors[v];
            tail.envelope.level = level[v];
            tail.envelope.stage = stage[v];
            cursor.head.position = position[v];
            cursor.store();
            voice.endSpan (tail);
        }
    }
};

bool Voice::rendersInLanes() const noexcept
{
    const auto& head = readHead;

    return ! snapshot->antiAliasing && ! wave.isSpectral()
        && head.target == head.frequency
        && head.increment >= 0.0f && head.increment < ReadHead::cycle * 0.5f
        && head.position >= 0.0f && head.position < ReadHead::cycle
        && (samplesPerStep() >= 1.0 || ! snapshot->schroedinger);
}

void Voice::renderToFilter (Voice* const* voices, const FilterInput* into, bool* sounded, int count, int start, int end)
{
    Voice* sideBySide[width];
    auto lanes = 0;

    for (int v = 0; v < count; ++v)
    {
        auto& voice = *voices[v];
        auto& tail = voice.spanTail;
        sounded[v] = voice.beginSpan (tail);

        if (! sounded[v])
            continue;

        jassert (! tail.cutoff.moves);
        tail.start = start;
        tail.deferred = into[v];

        if (voice.rendersInLanes())
            sideBySide[lanes++] = &voice;
        else
            voice.renderDeferred (tail, start, end);
    }

    if (lanes > 0)
        SteppingLanes::render (sideBySide, lanes, start, end);
}
