#pragma once

#include "engine/ScalaText.h"

#include <string>
#include <string_view>
#include <vector>

/** A scale in the Scala .scl format: a description line, a degree count, then one pitch line per
    degree above the implicit 1/1, either cents (the value has a '.') or a ratio ("3/2", or "2" for
    2/1). The last degree is the interval the scale repeats at (its period). Lines starting with
    '!' are comments; anything after a pitch value is ignored.
*/
struct ScalaScale
{
    /** The most degrees a scale may have. */
    static constexpr int largestCount = 1024;

    std::string description;

    /** Degrees 1 ... count in cents above degree 0; the last is the period. Empty for a scale of
        only the 1/1 (a count of 0), whose period is the unison.
    */
    std::vector<double> cents;

    int count() const noexcept { return (int) cents.size(); }

    /** Cents above degree 0 of any degree, negative ones and those past the period included. */
    double centsOf (long long degree) const noexcept;

    /** Reads a .scl file's text; refuses one with a message naming the line at fault. */
    static ScalaText::Parsed<ScalaScale> parse (std::string_view text);
};
