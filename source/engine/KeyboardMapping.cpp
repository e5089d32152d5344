/*
 * Reads the text of a mapping from top to bottom through one ScalaText::Lines, so the order of the
 * reads is the format: five whole numbers, the frequency, the octave degree, then entries until
 * the lines run out. The first problem ends the reading, and the caller gets a message and no
 * mapping, not a half-filled one. Line numbers are kept beside some of the values so that later
 * messages can point at them.
 */
#include "engine/KeyboardMapping.h"

#include "engine/ScalaScale.h"

#include <string>

ScalaText::Parsed<KeyboardMapping> KeyboardMapping::parse (std::string_view text)
{
    using ScalaText::at;

    if (auto problem = ScalaText::checkIsText (text); ! problem.empty())
        return { std::nullopt, std::move (problem) };

    ScalaText::Lines lines (text);
    KeyboardMapping mapping;
    std::string error;

    // The header: each a whole number in its range, but the frequency.
    struct Field
    {
        const char* name;
        int* value;
        int largest;
        int* line;
    };

    // Takes the line numbers that the mapping does not keep: readField writes through `line`
    // without a test for null.
    int unusedLine = 0;
    const Field before[] = {
        { "the map size", &mapping.size, 128 * 128, &unusedLine },
        { "the first key to retune", &mapping.firstKey, 127, &unusedLine },
        { "the last key to retune", &mapping.lastKey, 127, &unusedLine },
        { "the middle key", &mapping.middleKey, 127, &unusedLine },
        { "the reference key", &mapping.referenceKey, 127, &mapping.referenceKeyLine },
    };

    const auto readField = [&lines, &error] (const Field& field)
    {
        const auto line = lines.next();
        if (! line)
        {
            error = std::string ("ends before ") + field.name;
            return false;
        }

        const auto word = ScalaText::firstWord (line->text);
        const auto value = ScalaText::wholeNumber (word, field.largest);

        if (! value)
        {
            error = at (*line, std::string (field.name) + " \"" + std::string (word) + "\" is not a whole number from 0 to " + std::to_string (field.largest));
            return false;
        }

        *field.value = (int) *value;
        *field.line = line->number;
        return true;
    };

    for (const auto& field : before)
        if (! readField (field))
            return { std::nullopt, error };

    const auto frequencyLine = lines.next();
    if (! frequencyLine)
        return { std::nullopt, "ends before the reference frequency" };

    const auto frequencyWord = ScalaText::firstWord (frequencyLine->text);
    const auto frequency = ScalaText::decimal (frequencyWord);

    // The negated comparison refuses NaN as well as zero and negative numbers.
    if (! frequency || ! (*frequency > 0.0))
        return { std::nullopt, at (*frequencyLine, "the reference frequency \"" + std::string (frequencyWord) + "\" is not a positive number of Hz") };

    mapping.referenceFrequency = *frequency;

    if (! readField ({ "the octave degree", &mapping.octaveDegree, ScalaScale::largestCount, &mapping.octaveDegreeLine }))
        return { std::nullopt, error };

    // Equal keys pass: 60 and 60 retune one key.
    if (mapping.firstKey > mapping.lastKey)
    {
        return { std::nullopt, "the first key to retune (" + std::to_string (mapping.firstKey)
                                   + ") is above the last (" + std::to_string (mapping.lastKey) + ")" };
    }

    while (const auto line = lines.next())
    {
        // Tested before the entry is stored, so the list never outgrows the size: with a size of
        // 12 the 13th entry is refused, with 0 the first. Fewer entries than the size are accepted
        // and not filled up.
        if ((int) mapping.degrees.size() == mapping.size)
            return { std::nullopt, at (*line, "more entries than the map size of " + std::to_string (mapping.size)) };

        const auto word = ScalaText::firstWord (line->text);
        auto degree = (int) unmapped;

        if (word != "x" && word != "X")
        {
            // The limit lies below the largest 32-bit int, so the cast below keeps the value.
            const auto value = ScalaText::wholeNumber (word, 1'000'000'000);
            if (! value)
                return { std::nullopt, at (*line, "the entry \"" + std::string (word) + "\" is neither a scale degree nor x") };

            degree = (int) *value;
        }

        // Both lists grow together, so one index finds an entry and its line.
        mapping.degrees.push_back (degree);
        mapping.degreeLines.push_back (line->number);
    }

    return { std::move (mapping), {} };
}
