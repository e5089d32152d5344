#include "voice/Voice.h"
#include "voice/VoiceCursor.h"

#include "common/Vectorised.h"
#include "voice/BandLimitedTable.h"

#include <algorithm>
#include <cstring>
#include <cstdint>
#include <optional>

namespace
{
constexpr int width = Voice::sideBySide;
static_assert (width == 8, "the lanes are turned and placed as two tiles of four");

using Floats = float __attribute__ ((vector_size (4 * width)));
using Ints = int32_t __attribute__ ((vector_size (4 * width)));
using Doubles = double __attribute__ ((vector_size (8 * width)));
using FourDoubles = double __attribute__ ((vector_size (32)));
using FourLongs = int64_t __attribute__ ((vector_size (32)));

/** The longest span that renders side by side. */
constexpr int longestSpan = 256;

/** Lanes 0 ... 3 and 4 ... 7 of eight, and back. */
#if defined(VORNELO_SHUFFLES)
VORNELO_ALWAYS_INLINE Quad lowerHalf (Floats x) noexcept { return __builtin_shufflevector (x, x, 0, 1, 2, 3); }
VORNELO_ALWAYS_INLINE Quad upperHalf (Floats x) noexcept { return __builtin_shufflevector (x, x, 4, 5, 6, 7); }
VORNELO_ALWAYS_INLINE Floats joined (Quad lower, Quad upper) noexcept { return __builtin_shufflevector (lower, upper, 0, 1, 2, 3, 4, 5, 6, 7); }
VORNELO_ALWAYS_INLINE FourDoubles lowerHalf (Doubles x) noexcept { return __builtin_shufflevector (x, x, 0, 1, 2, 3); }
VORNELO_ALWAYS_INLINE FourDoubles upperHalf (Doubles x) noexcept { return __builtin_shufflevector (x, x, 4, 5, 6, 7); }
#else
VORNELO_ALWAYS_INLINE FourDoubles lowerHalf (Doubles x) noexcept { return FourDoubles { x[0], x[1], x[2], x[3] }; }
VORNELO_ALWAYS_INLINE FourDoubles upperHalf (Doubles x) noexcept { return FourDoubles { x[4], x[5], x[6], x[7] }; }
VORNELO_ALWAYS_INLINE Quad lowerHalf (Floats x) noexcept { return Quad { x[0], x[1], x[2], x[3] }; }
VORNELO_ALWAYS_INLINE Quad upperHalf (Floats x) noexcept { return Quad { x[4], x[5], x[6], x[7] }; }
VORNELO_ALWAYS_INLINE Floats joined (Quad lower, Quad upper) noexcept { return Floats { lower[0], lower[1], lower[2], lower[3], upper[0], upper[1], upper[2], upper[3] }; }
#endif

VORNELO_ALWAYS_INLINE Floats select (Ints mask, Floats a, Floats b) noexcept
{
    return (Floats) ((mask & (Ints) a) | (~mask & (Ints) b));
}

VORNELO_ALWAYS_INLINE Ints select (Ints mask, Ints a, Ints b) noexcept
{
    return (mask & a) | (~mask & b);
}

/** CutoffTracking::output for four filter outputs: within 1e-8 of zero (or not a number), zero. */
VORNELO_ALWAYS_INLINE Quad audibleOutput (FourDoubles y) noexcept
{
    const auto audible = (y > 1.0e-8) | (y < -1.0e-8);
    return __builtin_convertvector ((FourDoubles) (audible & (FourLongs) y), Quad);
}

/** What an empty lane reads: a wave (as either table) and gains of zeros. */
alignas (16) const float zeros[BandLimitedTable::length + 3] {};

/** The lanes' voices as the samples leave them: read position, envelope and filter, one voice
    to a lane, and where each sample's outputs and channel gains are kept (width values a
    sample, lane by lane).
*/
struct Lanes
{
    Floats position, increment, level, attack, decay, sustain, release, gain;
    Ints stage;
    Doubles a1, a2, a3, s1, s2;
    const float* entries[width];
    const float* gains[width];
    float* outputs;
    float* gainsLeft;
    float* gainsRight;
};

/** The lanes' samples read at `at` grid points: Voice::readLinear from the stepping form's
    tables, or BandLimitedTable::read from band-limited ones, lane by lane the same operations.
*/
template <bool bandLimited>
VORNELO_ALWAYS_INLINE Floats readLanes (const float* const* entries, Floats at) noexcept
{
    if constexpr (bandLimited)
    {
        // A lane's four taps lie side by side: one load a lane, then each tile of four lanes is
        // turned so that each tap of the lanes fills one register.
        const auto scaled = at * (float) BandLimitedTable::oversampling;
        const auto index = __builtin_convertvector (scaled, Ints);
        const auto t = scaled - __builtin_convertvector (index, Floats);

        Quad taps[width];

        for (int v = 0; v < width; ++v)
            std::memcpy (&taps[v], entries[v] + index[v], sizeof (Quad));

        transposeQuads (taps[0], taps[1], taps[2], taps[3]);
        transposeQuads (taps[4], taps[5], taps[6], taps[7]);

        return BandLimitedTable::spline (joined (taps[0], taps[4]), joined (taps[1], taps[5]), joined (taps[2], taps[6]), joined (taps[3], taps[7]), t);
    }
    else
    {
        const auto index = __builtin_convertvector (at, Ints);
        Floats s0, s1;

        for (int v = 0; v < width; ++v)
        {
            s0[v] = entries[v][index[v]];
            s1[v] = entries[v][index[v] + 1];
        }

        return s0 + (at - __builtin_convertvector (index, Floats)) * (s1 - s0);
    }
}

/** Samples first ... first + count - 1 of the span (counted from 0) of every lane: ReadHead::next
    without a glide, the read, the placement, the level and Envelope::next, as Tail::add takes
    them on the way to the filter; then LowPassFilter::process and CutoffTracking::output. The
    voices' state stays in registers throughout. With `flat` (every lane's stereo gains are
    all 1, as at no stereoize), the gains are neither looked up nor kept.
*/
template <bool bandLimited, bool flat>
VORNELO_ALWAYS_INLINE void renderLanesFrom (Lanes& lanes, int first, int count) noexcept
{
    constexpr auto cycle = ReadHead::cycle;
    constexpr auto settledWithin = 9.9999994e-8f;
    const Floats one = Floats {} + 1.0f;
    const Floats none {};

    auto position = lanes.position, level = lanes.level;
    const auto increment = lanes.increment, attack = lanes.attack, decay = lanes.decay;
    const auto sustain = lanes.sustain, release = lanes.release, gain = lanes.gain;
    auto stage = lanes.stage;
    const auto a1 = lanes.a1, a2 = lanes.a2, a3 = lanes.a3;
    auto s1 = lanes.s1, s2 = lanes.s2;

    for (int n = first; n < first + count; ++n)
    {
        const auto at = position;
        position = increment + position;
        position = select (position >= cycle, position - cycle, position);

        const auto index = __builtin_convertvector (at, Ints);
        const auto mirrored = __builtin_convertvector ((cycle - 1.0f) - at, Ints);
        Floats left = one, right = one;

        if constexpr (! flat)
        {
            for (int v = 0; v < width; ++v)
            {
                left[v] = lanes.gains[v][index[v]];
                right[v] = lanes.gains[v][mirrored[v]];
            }
        }

        const auto sample = readLanes<bandLimited> (lanes.entries, at);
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

        const auto v2 = LowPassFilter::step (a1, a2, a3, s1, s2, __builtin_convertvector (x, Doubles));

        // Within 1e-8 of zero (or not a number) the output is zero: each half of the lanes in
        // its own register, as compilers do not compare eight doubles at once well.
        const auto y = joined (audibleOutput (lowerHalf (v2)), audibleOutput (upperHalf (v2)));

        const auto kept = (size_t) n * width;
        std::memcpy (lanes.outputs + kept, &y, sizeof (y));

        if constexpr (! flat)
        {
            std::memcpy (lanes.gainsLeft + kept, &left, sizeof (left));
            std::memcpy (lanes.gainsRight + kept, &right, sizeof (right));
        }
    }

    lanes.position = position;
    lanes.level = level;
    lanes.stage = stage;
    lanes.s1 = s1;
    lanes.s2 = s2;
}

/** renderLanesFrom, one version for each kind of read and placement. */
VORNELO_VECTORISED
void renderLanes (Lanes& lanes, int first, int count) noexcept
{
    renderLanesFrom<false, false> (lanes, first, count);
}

VORNELO_VECTORISED
void renderLanesFlat (Lanes& lanes, int first, int count) noexcept
{
    renderLanesFrom<false, true> (lanes, first, count);
}

VORNELO_VECTORISED
void renderBandLimitedLanes (Lanes& lanes, int first, int count) noexcept
{
    renderLanesFrom<true, false> (lanes, first, count);
}

VORNELO_VECTORISED
void renderBandLimitedLanesFlat (Lanes& lanes, int first, int count) noexcept
{
    renderLanesFrom<true, true> (lanes, first, count);
}

/** Four samples of all lanes, kept one sample after another, as each lane's four samples:
    columns[v] is lane v.
*/
VORNELO_ALWAYS_INLINE void turnTile (const Floats* rows, Quad* columns) noexcept
{
    for (int k = 0; k < 4; ++k)
    {
        columns[k] = lowerHalf (rows[k]);
        columns[4 + k] = upperHalf (rows[k]);
    }

    transposeQuads (columns[0], columns[1], columns[2], columns[3]);
    transposeQuads (columns[4], columns[5], columns[6], columns[7]);
}

/** Hands lanes 0 ... count - 1 of `kept` (width values a sample) to into[v], `length` samples,
    four samples of all lanes at a time.
*/
VORNELO_VECTORISED
void handOut (const float* kept, float* const* into, int count, int length) noexcept
{
    auto n = 0;

    for (; n + 4 <= length; n += 4)
    {
        Floats rows[4];
        Quad columns[width];
        std::memcpy (rows, kept + (size_t) n * width, sizeof (rows));
        turnTile (rows, columns);

        for (int v = 0; v < count; ++v)
            std::memcpy (into[v] + n, &columns[v], sizeof (Quad));
    }

    for (; n < length; ++n)
        for (int v = 0; v < count; ++v)
            into[v][n] = kept[(size_t) n * width + (size_t) v];
}

/** Adds lanes 0 ... count - 1 of the kept outputs, each times its kept channel gains, to the
    channels, lane after lane: the sums FilterLanes::place makes voice by voice, four samples of
    all lanes at a time. With `levelled`, the gains are first scaled by each lane's level line,
    as the pool scales a voice's gains before it places them. With `flat` no gains were kept:
    each is 1, which multiplies to the same bits.
*/
template <bool levelled, bool flat>
VORNELO_ALWAYS_INLINE void placeLanesFrom (const float* outputs, const float* gainsLeft, const float* gainsRight, int count,
                                           const LaneOutput& output, int length) noexcept
{
    auto* left = output.left;
    auto* right = output.right;
    Floats levelFrom {}, levelStep {};

    if constexpr (levelled)
    {
        for (int v = 0; v < count; ++v)
        {
            levelFrom[v] = output.levelFrom[v];
            levelStep[v] = output.levelStep[v];
        }
    }

    auto n = 0;

    for (; n + 4 <= length; n += 4)
    {
        Floats y[4], toLeft[4], toRight[4];
        std::memcpy (y, outputs + (size_t) n * width, sizeof (y));

        if constexpr (flat)
        {
            for (int k = 0; k < 4; ++k)
                toLeft[k] = toRight[k] = Floats {} + 1.0f;
        }
        else
        {
            std::memcpy (toLeft, gainsLeft + (size_t) n * width, sizeof (toLeft));
            std::memcpy (toRight, gainsRight + (size_t) n * width, sizeof (toRight));
        }

        for (int k = 0; k < 4; ++k)
        {
            if constexpr (levelled)
            {
                const auto level = levelFrom + (float) (output.levelFirst + n + k) * levelStep;
                toLeft[k] = toLeft[k] * level;
                toRight[k] = toRight[k] * level;
            }

            toLeft[k] = toLeft[k] * y[k];
            toRight[k] = toRight[k] * y[k];
        }

        Quad laneLeft[width], laneRight[width];
        turnTile (toLeft, laneLeft);
        turnTile (toRight, laneRight);

        Quad l, r;
        std::memcpy (&l, left + n, sizeof (Quad));
        std::memcpy (&r, right + n, sizeof (Quad));

        for (int v = 0; v < count; ++v)
        {
            l = l + laneLeft[v];
            r = r + laneRight[v];
        }

        std::memcpy (left + n, &l, sizeof (Quad));
        std::memcpy (right + n, &r, sizeof (Quad));
    }

    for (; n < length; ++n)
    {
        for (int v = 0; v < count; ++v)
        {
            const auto kept = (size_t) n * width + (size_t) v;
            auto gainLeft = flat ? 1.0f : gainsLeft[kept], gainRight = flat ? 1.0f : gainsRight[kept];

            if constexpr (levelled)
            {
                const auto level = output.levelFrom[v] + (float) (output.levelFirst + n) * output.levelStep[v];
                gainLeft *= level;
                gainRight *= level;
            }

            left[n] += gainLeft * outputs[kept];
            right[n] += gainRight * outputs[kept];
        }
    }
}

/** placeLanesFrom for kept gains, or with null gains for flat lanes. */
VORNELO_VECTORISED
void placeLanes (const float* outputs, const float* gainsLeft, const float* gainsRight, int count, const LaneOutput& output, int length) noexcept
{
    const auto flat = gainsLeft == nullptr;

    if (output.levelFrom != nullptr)
        flat ? placeLanesFrom<true, true> (outputs, gainsLeft, gainsRight, count, output, length)
             : placeLanesFrom<true, false> (outputs, gainsLeft, gainsRight, count, output, length);
    else
        flat ? placeLanesFrom<false, true> (outputs, gainsLeft, gainsRight, count, output, length)
             : placeLanesFrom<false, false> (outputs, gainsLeft, gainsRight, count, output, length);
}
} // namespace

/** Stepping-form spans of several voices, one voice to a lane, through their filters. Each
    sample's chains (the read position, the envelope, the filter) wait on their own previous
    value; side by side, the voices share the wait. Each lane does what renderSteppingSpan (or
    with anti-aliasing, renderBandLimited) and then FilterLanes do for its voice, operation for
    operation, so a voice's samples are the same
    bits either way. The voices qualify through rendersInLanes: no glide, a pitch below Nyquist,
    at most one step a sample.

    A span runs as quiet stretches, where no lane's schedule has a step due, taken in one go, and
    the samples between them, where each lane's schedule is asked for its steps and a lane with
    steps takes them and builds its table before the sample reads it. The lanes' outputs and
    gains are kept sample by sample, all lanes in one store, and handed to the voices' buffers
    four samples at a time at the end.
*/
struct Voice::SteppingLanes
{
    static void render (Voice* const* voices, int count, int start, int end, const LaneOutput* output) noexcept
    {
        jassert (count > 0 && count <= width && end - start <= longestSpan);

        // The voices play with one set of settings: all read band-limited tables, or none.
        const auto bandLimited = voices[0]->snapshot->antiAliasing;
        auto flat = true;

        // Each sample's filter output and channel gains, lane by lane.
        alignas (32) float outputs[longestSpan * width];
        alignas (32) float gainsLeft[longestSpan * width];
        alignas (32) float gainsRight[longestSpan * width];

        std::optional<Cursor> cursors[width];
        Lanes lanes {};
        lanes.outputs = outputs;
        lanes.gainsLeft = gainsLeft;
        lanes.gainsRight = gainsRight;

        for (int v = 0; v < width; ++v)
        {
            if (v >= count)
            {
                lanes.entries[v] = zeros;
                lanes.gains[v] = zeros;
                continue;
            }

            auto& voice = *voices[v];
            auto& tail = voice.spanTail;
            voice.activity.steppingSpans = voice.activity.steppingSpans + 1;
            voice.activity.sideBySideSpans = voice.activity.sideBySideSpans + 1;
            auto& cursor = cursors[v].emplace (voice);
            jassert (voice.snapshot->antiAliasing == bandLimited);
            lanes.entries[v] = voice.tableEntries();
            lanes.gains[v] = tail.placement.gains;
            flat = flat && voice.placesFlat();
            lanes.position[v] = cursor.head.position;
            lanes.increment[v] = cursor.head.increment;
            lanes.level[v] = tail.envelope.level;
            lanes.stage[v] = tail.envelope.stage;
            lanes.attack[v] = tail.envelope.attack;
            lanes.decay[v] = tail.envelope.decay;
            lanes.sustain[v] = tail.envelope.sustain;
            lanes.release[v] = tail.envelope.release;
            lanes.gain[v] = tail.gain;

            // The cutoff is tuned once a span, for the level after its first sample.
            auto afterFirst = tail.envelope;
            afterFirst.next();
            tail.cutoff.tuneFor (afterFirst.level, afterFirst.sustain);

            const auto& filter = tail.cutoff.filter;
            lanes.a1[v] = filter.a1;
            lanes.a2[v] = filter.a2;
            lanes.a3[v] = filter.a3;
            lanes.s1[v] = filter.s1;
            lanes.s2[v] = filter.s2;
        }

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
                    lanes.entries[v] = voice.tableEntries();
                }
            }

            auto quiet = end - i - 1;

            for (int v = 0; v < count; ++v)
                quiet = std::min (quiet, cursors[v]->schedule.quietSamples (cursors[v]->samplesPerStep, cursors[v]->simulating));

            // This sample, and the quiet ones after it.
            const auto render = bandLimited ? (flat ? renderBandLimitedLanesFlat : renderBandLimitedLanes)
                                            : (flat ? renderLanesFlat : renderLanes);
            render (lanes, i - start, 1 + quiet);
            i += 1 + quiet;

            for (int v = 0; v < count; ++v)
                cursors[v]->schedule.skip (quiet, cursors[v]->simulating);
        }

        float* inputs[width];
        float* lefts[width];
        float* rights[width];

        for (int v = 0; v < count; ++v)
        {
            auto& voice = *voices[v];
            auto& tail = voice.spanTail;
            auto& cursor = *cursors[v];
            tail.envelope.level = lanes.level[v];
            tail.envelope.stage = lanes.stage[v];
            tail.cutoff.filter.s1 = lanes.s1[v];
            tail.cutoff.filter.s2 = lanes.s2[v];
            cursor.head.position = lanes.position[v];
            cursor.store();
            voice.endSpan (tail);
            inputs[v] = tail.deferred.input;
            lefts[v] = tail.deferred.gainLeft;
            rights[v] = tail.deferred.gainRight;
        }

        if (output != nullptr)
        {
            placeLanes (outputs, flat ? nullptr : gainsLeft, flat ? nullptr : gainsRight, count, *output, end - start);
            return;
        }

        handOut (outputs, inputs, count, end - start);

        if (flat)
        {
            for (int v = 0; v < count; ++v)
            {
                std::fill (lefts[v], lefts[v] + (end - start), 1.0f);
                std::fill (rights[v], rights[v] + (end - start), 1.0f);
            }

            return;
        }

        handOut (gainsLeft, lefts, count, end - start);
        handOut (gainsRight, rights, count, end - start);
    }
};

bool Voice::rendersInLanes() const noexcept
{
    const auto& head = readHead;

    return ! wave.isSpectral()
        && head.target == head.frequency
        && (! snapshot->antiAliasing || head.frequency == bandLimited.harmonicsFor)
        && head.increment >= 0.0f && head.increment < ReadHead::cycle * 0.5f
        && head.position >= 0.0f && head.position < ReadHead::cycle
        && (samplesPerStep() >= 1.0 || ! snapshot->schroedinger);
}

bool Voice::renderToFilter (Voice* const* voices, const FilterInput* into, bool* sounded, bool* filtered, int count, int start, int end, const LaneOutput* output)
{
    bool inLanes[width];
    auto lanes = 0, alone = 0;

    for (int v = 0; v < count; ++v)
    {
        auto& voice = *voices[v];
        auto& tail = voice.spanTail;
        sounded[v] = voice.beginSpan (tail);
        filtered[v] = false;
        inLanes[v] = false;

        if (! sounded[v])
            continue;

        jassert (! tail.cutoff.moves);
        tail.start = start;
        tail.deferred = into[v];
        inLanes[v] = voice.rendersInLanes() && end - start <= longestSpan;
        ++(inLanes[v] ? lanes : alone);
    }

    Voice* sideBySide[width];
    auto next = 0;

    for (int v = 0; v < count; ++v)
    {
        if (inLanes[v])
        {
            sideBySide[next++] = voices[v];
            filtered[v] = true;
        }
        else if (sounded[v])
        {
            voices[v]->renderDeferred (voices[v]->spanTail, start, end);
        }
    }

    if (lanes == 0)
        return false;

    // Where every voice that sounds is in a lane, their sums go to the channels at once.
    // The level lines are given for the voices in the order given; the lanes hold the voices
    // that sound, in that order.
    if (output == nullptr || alone > 0)
    {
        SteppingLanes::render (sideBySide, lanes, start, end, nullptr);
        return false;
    }

    auto placed = *output;
    float levelFrom[width], levelStep[width];

    if (output->levelFrom != nullptr)
    {
        auto lane = 0;

        for (int v = 0; v < count; ++v)
        {
            if (sounded[v])
            {
                levelFrom[lane] = output->levelFrom[v];
                levelStep[lane++] = output->levelStep[v];
            }
        }

        placed.levelFrom = levelFrom;
        placed.levelStep = levelStep;
    }

    SteppingLanes::render (sideBySide, lanes, start, end, &placed);
    return true;
}
