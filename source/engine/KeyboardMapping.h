#pragma once

#include "engine/ScalaText.h"

#include <string_view>
#include <vector>

/** A keyboard mapping in the Scala .kbm format: which MIDI keys are retuned, the key that plays
    degree 0, the key whose frequency is given, and which scale degree each key of a repeating
    pattern plays ("x" for none). Seven numbers, then the pattern; lines starting with '!' are
    comments.
*/
struct KeyboardMapping
{
    /** Keys a pattern repeats over; 0 maps every key to the next degree (a linear mapping). */
    int size = 0;
    int firstKey = 0, lastKey = 127;    // the keys retuned; the others play nothing
    int middleKey = 60;                 // the key of the pattern's first entry
    int referenceKey = 60;              // the key whose frequency is given
    double referenceFrequency = 261.62556530059862; // Hz: middle C at A = 440 Hz
    int octaveDegree = 0;               // the degree one pattern moves by; 0 for the scale's period

    /** The pattern's scale degrees, `unmapped` for a key that plays nothing; keys past the
        entries given play nothing either. Each with the line it was read from, for messages.
    */
    static constexpr int unmapped = -1;
    std::vector<int> degrees;
    std::vector<int> degreeLines;
    int octaveDegreeLine = 0, referenceKeyLine = 0;

    /** The mapping without a file: every key linear, degree 0 on middle C at 261.6256 Hz. */
    static KeyboardMapping linear() { return {}; }

    /** Reads a .kbm file's text; refuses one with a message naming the line at fault. */
    static ScalaText::Parsed<KeyboardMapping> parse (std::string_view text);
};
