/*
 * Turns the text of a scale into cents per degree, then answers for any degree by repeating that
 * list at its last entry. parse checks the raw text first, then draws the description, the count
 * and the pitches in that order from one Lines cursor, handing each pitch line to pitchOf. The
 * first problem ends the parse with a message and no scale, so a caller gets a list as long as its
 * count or nothing.
 */
#include "engine/ScalaScale.h"

#include <cmath>

namespace
{
/** A pitch line's value in cents, or a message. */
ScalaText::Parsed<double> pitchOf (const ScalaText::Line& line)
{
    using ScalaText::at;

    const auto word = ScalaText::firstWord (line.text);

    // The point alone decides: "2." is 2 cents, while "2" is the ratio 2/1, 1200 cents.
    if (word.find ('.') != std::string_view::npos)
    {
        // Cents: a decimal up to the first character that cannot be part of one.
        const auto end = word.find_first_not_of ("+-.0123456789");
        if (const auto cents = ScalaText::decimal (word.substr (0, end)))
            return { *cents, {} };

        return { std::nullopt, at (line, "\"" + std::string (word) + "\" is not a value in cents") };
    }

    // Without this, "-3/2" would leave no leading digits and be reported as neither kind of pitch.
    // Negative cents have already returned above.
    if (! word.empty() && word.front() == '-')
        return { std::nullopt, at (line, "the ratio " + std::string (word) + " is negative") };

    // A ratio: digits, then optionally '/' and digits; anything after them is ignored.
    const auto slash = word.find ('/');
    const auto numeratorText = word.substr (0, slash);
    const auto numeratorEnd = numeratorText.find_first_not_of ("0123456789");
    // A slash counts only if digits run right up to it, so "2x/3" reads as 2/1.
    const auto hasDenominator = slash != std::string_view::npos && numeratorEnd == std::string_view::npos;

    auto denominatorText = hasDenominator ? word.substr (slash + 1) : std::string_view ("1");
    denominatorText = denominatorText.substr (0, denominatorText.find_first_not_of ("0123456789"));

    constexpr int64_t largest = 2147483647;
    const auto numerator = ScalaText::wholeNumber (numeratorText.substr (0, numeratorEnd), largest);
    const auto denominator = ScalaText::wholeNumber (denominatorText, largest);

    if (! numerator || ! denominator)
        return { std::nullopt, at (line, "\"" + std::string (word) + "\" is neither a ratio of whole numbers up to 2147483647 nor a value in cents") };

    // Zero passes wholeNumber, but would divide by zero or take the logarithm of 0.
    if (*numerator == 0 || *denominator == 0)
        return { std::nullopt, at (line, "the ratio " + std::string (word) + " is not positive") };

    return { 1200.0 * std::log2 ((double) *numerator / (double) *denominator), {} };
}
}

double ScalaScale::centsOf (long long degree) const noexcept
{
    const auto n = (long long) cents.size();
    if (n == 0)
        return 0.0;

    // Floor division: degree -1 is the period's last degree, one period down.
    auto periods = degree / n;
    // The remainder takes the sign of the degree: with 12 degrees, -1 gives periods 0 and step -1,
    // corrected below to periods -1 and step 11.
    auto step = degree % n;
    if (step < 0)
    {
        step += n;
        --periods;
    }

    // Step 0 is the implicit 1/1, which is not stored, so step k sits at index k - 1.
    return (double) periods * cents.back() + (step == 0 ? 0.0 : cents[(size_t) step - 1]);
}

ScalaText::Parsed<ScalaScale> ScalaScale::parse (std::string_view text)
{
    using ScalaText::at;

    if (auto problem = ScalaText::checkIsText (text); ! problem.empty())
        return { std::nullopt, std::move (problem) };

    ScalaText::Lines lines (text);
    ScalaScale scale;

    // The description may be empty, but its line must be there.
    const auto description = lines.next (true);
    if (! description)
        return { std::nullopt, "no description line: not a scale" };

    scale.description = std::string (ScalaText::trimmed (description->text));

    const auto countLine = lines.next();
    if (! countLine)
        return { std::nullopt, "no degree count after the description" };

    const auto countText = ScalaText::trimmed (countLine->text);
    // The bound lies above largestCount so that 5000 is reported as too large, not as no whole
    // number.
    const auto count = ScalaText::wholeNumber (countText, 1'000'000'000);

    if (! count)
        return { std::nullopt, at (*countLine, "the degree count \"" + std::string (countText) + "\" is not a whole number") };

    if (*count > largestCount)
        return { std::nullopt, at (*countLine, "a degree count of " + std::to_string (*count) + " is above " + std::to_string (largestCount)) };

    scale.cents.reserve ((size_t) *count);

    while (auto line = lines.next())
    {
        if (scale.count() == *count)
            return { std::nullopt, at (*line, "more pitches than the degree count of " + std::to_string (*count)) };

        auto pitch = pitchOf (*line);
        if (! pitch)
            return { std::nullopt, std::move (pitch.error) };

        scale.cents.push_back (*pitch.value);
    }

    // No line holds the missing pitch, so the message names the count's line.
    if (scale.count() < *count)
        return { std::nullopt, at (*countLine, "a degree count of " + std::to_string (*count) + ", but " + std::to_string (scale.count()) + (scale.count() == 1 ? " pitch follows" : " pitches follow")) };

    return { std::move (scale), {} };
}
