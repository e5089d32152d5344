/*
 * Cuts a text into numbered data lines and reads words and numbers from them. Lines is a cursor:
 * each call to next uses up the lines it returns or skips. The lines and words handed out are
 * views into the caller's text, which must outlive them. The number readers report failure as an
 * empty optional, and at puts the line number before a caller's message.
 */
#include "engine/ScalaText.h"

#include <charconv>
#include <cmath>

namespace ScalaText
{
std::optional<Line> Lines::next (bool keepBlank) noexcept
{
    while (! ended)
    {
        const auto end = rest.find ('\n');
        auto text = rest.substr (0, end);
        // Counted before any skipping, so numbers match the file with its comments and blank
        // lines.
        ++number;

        if (end == std::string_view::npos)
        {
            ended = true;
            rest = {};
        }
        else
        {
            rest.remove_prefix (end + 1);
        }

        // Must come before the tests for emptiness, or a bare "\r" at the end would pass for a
        // line.
        if (! text.empty() && text.back() == '\r')
            text.remove_suffix (1);

        // The last line of a file that ends with a line feed is no line.
        if (ended && text.empty())
            break;

        if (! text.empty() && text.front() == '!')
            continue;

        if (! keepBlank && trimmed (text).empty())
            continue;

        return Line { number, text };
    }

    return std::nullopt;
}

std::string checkIsText (std::string_view text)
{
    if (text.size() > largestFile)
        return "larger than " + std::to_string (largestFile / (1 << 20)) + " MB: not a tuning file";

    auto line = 1;

    for (const auto c : text)
    {
        // Where char is signed, bytes above 127 are negative and would fall under the test for
        // less than 32.
        const auto byte = (unsigned char) c;

        if (byte == '\n')
            ++line;
        else if ((byte < 32 && byte != '\t' && byte != '\r') || byte == 127)
            return "line " + std::to_string (line) + ": a control byte, not text";
    }

    return {};
}

std::string_view trimmed (std::string_view text) noexcept
{
    const auto first = text.find_first_not_of (" \t");
    if (first == std::string_view::npos)
        return {};

    return text.substr (first, text.find_last_not_of (" \t") - first + 1);
}

std::string_view firstWord (std::string_view text) noexcept
{
    const auto first = text.find_first_not_of (" \t");
    if (first == std::string_view::npos)
        return {};

    text.remove_prefix (first);
    return text.substr (0, text.find_first_of (" \t"));
}

std::optional<int64_t> wholeNumber (std::string_view word, int64_t largest) noexcept
{
    // Eighteen digits stay below the int64_t limit of about 9.2e18, so the loop cannot overflow;
    // leading zeros count towards the 18.
    if (word.empty() || word.size() > 18)
        return std::nullopt;

    int64_t value = 0;

    for (const auto c : word)
    {
        if (c < '0' || c > '9')
            return std::nullopt;

        value = value * 10 + (c - '0');
    }

    if (value > largest)
        return std::nullopt;

    return value;
}

std::optional<double> decimal (std::string_view word) noexcept
{
    auto negative = false;

    if (! word.empty() && (word.front() == '-' || word.front() == '+'))
    {
        negative = word.front() == '-';
        word.remove_prefix (1);
    }

    auto digits = 0;
    auto points = 0;

    // Refuses what from_chars would accept, such as "1e5", "inf" and "nan", and also a second
    // sign.
    for (const auto c : word)
    {
        if (c == '.')
            ++points;
        else if (c >= '0' && c <= '9')
            ++digits;
        else
            return std::nullopt;
    }

    if (digits == 0 || points > 1)
        return std::nullopt;

    // from_chars takes no sign and wants a digit after a point that ends the word.
    std::string number (word);
    // At least one digit was found, so the string is not empty here.
    if (number.back() == '.')
        number += '0';

    double value = 0.0;
    const auto [end, error] = std::from_chars (number.data(), number.data() + number.size(), value);

    // A run of digits too long for a double comes back as a range error and is refused.
    if (error != std::errc() || end != number.data() + number.size() || ! std::isfinite (value))
        return std::nullopt;

    return negative ? -value : value;
}

std::string at (const Line& line, std::string_view what)
{
    return "line " + std::to_string (line.number) + ": " + std::string (what);
}
}
