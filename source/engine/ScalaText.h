#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

/** What the two Scala tuning formats (.scl scales, .kbm keyboard mappings) share: lines, comments
    and numbers. Plain text; no framework.
*/
namespace ScalaText
{
    /** A file larger than this is refused before it is read. */
    constexpr size_t largestFile = 1 << 20;

    /** A parse's result: the value, or a one-line message that names the line at fault. */
    template <typename T>
    struct Parsed
    {
        std::optional<T> value;
        std::string error;

        explicit operator bool() const noexcept { return value.has_value(); }
    };

    /** One line that carries data, with its number (from 1) for messages. */
    struct Line
    {
        int number = 0;
        std::string_view text;
    };

    /** The data lines of a file in order: lines starting with '!' are comments and skipped, and
        a carriage return before a line's end is dropped.
    */
    class Lines
    {
    public:
        explicit Lines (std::string_view text) noexcept : rest (text) {}

        /** The next data line; blank ones are skipped unless `keepBlank`. Nothing at the end. */
        std::optional<Line> next (bool keepBlank = false) noexcept;

    private:
        std::string_view rest;
        int number = 0;
        bool ended = false;
    };

    /** An empty message if `text` is something a text editor wrote: no larger than largestFile,
        without NUL or other control bytes (tabs, returns and line feeds aside). Bytes above 127
        (UTF-8 or Latin-1 descriptions) are text.
    */
    std::string checkIsText (std::string_view text);

    /** `text` without the spaces and tabs around it. */
    std::string_view trimmed (std::string_view text) noexcept;

    /** The first word of `text` (up to a space or tab), leading spaces and tabs skipped. */
    std::string_view firstWord (std::string_view text) noexcept;

    /** A whole number written as digits only (no sign), at most `largest`; nothing otherwise. */
    std::optional<int64_t> wholeNumber (std::string_view word, int64_t largest) noexcept;

    /** A decimal number: an optional sign, digits with at most one '.', at least one digit, and
        finite; nothing otherwise. */
    std::optional<double> decimal (std::string_view word) noexcept;

    /** "line N: what" */
    std::string at (const Line& line, std::string_view what);
}
