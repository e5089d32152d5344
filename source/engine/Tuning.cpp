/*
 * Turns a scale and a keyboard mapping into a table of 128 key frequencies. The mapping's degrees
 * are first checked against the scale, and the first mismatch returns an error instead of a table.
 * Each key then becomes a degree counted from the middle key, and its pitch is taken relative to
 * the reference key's degree, so the reference key lands on the reference frequency.
 */
#include "engine/Tuning.h"

#include "voice/ReadHead.h"

#include <cmath>
#include <optional>
#include <string>

namespace Tuning
{
KeyFrequencies standard() noexcept
{
    KeyFrequencies hz {};

    for (int key = 0; key < (int) hz.size(); ++key)
        hz[(size_t) key] = ReadHead::equalTempered (key);

    return hz;
}

namespace
{
/** The degree `key` plays, or nothing for a key the pattern leaves unmapped. */
std::optional<long long> degreeOf (int key, const ScalaScale& scale, const KeyboardMapping& mapping) noexcept
{
    const auto fromMiddle = (long long) key - mapping.middleKey;

    // A mapping of size 0 gives each key its own degree; returning here also keeps zero out of the
    // divisions below.
    if (mapping.size == 0)
        return fromMiddle;

    // Floor division: the keys below the middle key play the patterns below.
    auto patterns = fromMiddle / mapping.size;
    auto entry = fromMiddle % mapping.size;
    // C++ division truncates towards zero: with size 12, middle key 60 and key 59, -1 gives
    // pattern 0, entry -1, corrected here to pattern -1, entry 11.
    if (entry < 0)
    {
        entry += mapping.size;
        --patterns;
    }

    // The degree list may be shorter than the pattern; entries past its end count as unmapped.
    if (entry >= (long long) mapping.degrees.size() || mapping.degrees[(size_t) entry] == KeyboardMapping::unmapped)
        return std::nullopt;

    const auto octave = mapping.octaveDegree == 0 ? scale.count() : mapping.octaveDegree;
    return mapping.degrees[(size_t) entry] + patterns * octave;
}
}

ScalaText::Parsed<KeyFrequencies> frequencies (const ScalaScale& scale, const KeyboardMapping& mapping)
{
    using ScalaText::at;

    for (size_t i = 0; i < mapping.degrees.size(); ++i)
    {
        // An empty scale still accepts degree 0.
        if (mapping.degrees[i] >= scale.count() && ! (mapping.degrees[i] == 0 && scale.count() == 0))
        {
            return { std::nullopt, "line " + std::to_string (mapping.degreeLines[i]) + ": degree " + std::to_string (mapping.degrees[i])
                                       + " is past the scale, whose degrees are 0 to " + std::to_string (std::max (scale.count() - 1, 0)) };
        }
    }

    if (mapping.octaveDegree > scale.count())
    {
        return { std::nullopt, "line " + std::to_string (mapping.octaveDegreeLine) + ": the octave degree " + std::to_string (mapping.octaveDegree)
                                   + " is past the scale's " + std::to_string (scale.count()) + " degrees" };
    }

    const auto referenceDegree = degreeOf (mapping.referenceKey, scale, mapping);
    if (! referenceDegree)
        return { std::nullopt, "line " + std::to_string (mapping.referenceKeyLine) + ": the reference key " + std::to_string (mapping.referenceKey) + " plays no degree" };

    const auto referenceCents = scale.centsOf (*referenceDegree);
    // Keys skipped below keep this 0, which means silence.
    KeyFrequencies hz {};

    for (int key = mapping.firstKey; key <= mapping.lastKey; ++key)
    {
        const auto degree = degreeOf (key, scale, mapping);
        if (! degree)
            continue;

        // 1200 cents double the frequency: 700 cents above 440 Hz gives about 659.26 Hz.
        const auto frequency = mapping.referenceFrequency * std::exp2 ((scale.centsOf (*degree) - referenceCents) / 1200.0);

        // Keys out of reach play nothing; so do those that a float cannot tell from silence.
        if (std::isfinite (frequency) && frequency <= highestFrequency && (float) frequency > 0.0f)
            hz[(size_t) key] = (float) frequency;
    }

    return { hz, {} };
}
}
