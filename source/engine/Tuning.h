#pragma once

#include "engine/KeyboardMapping.h"
#include "engine/ScalaScale.h"
#include "engine/ScalaText.h"

#include <array>

/** The frequency each MIDI key plays: equal temperament at A = 440 Hz, or a Scala scale laid
    over the keys by a keyboard mapping.
*/
namespace Tuning
{
    /** Hz for each key 0 ... 127; 0 for a key that plays nothing. */
    using KeyFrequencies = std::array<float, 128>;

    /** A key tuned above this plays nothing: a scale can climb far past anything audible. */
    constexpr double highestFrequency = 100000.0;

    /** Twelve equal steps an octave, key 69 at 440 Hz, each the float a key has always played. */
    KeyFrequencies standard() noexcept;

    /** `scale` over the keys as `mapping` lays it out: key k plays the degree the mapping gives
        it, at the reference key's frequency times the interval between the two keys' degrees.
        Refuses a mapping that points past the scale (an entry or the octave degree), or whose
        reference key plays no degree, with a message naming the mapping's line.
    */
    ScalaText::Parsed<KeyFrequencies> frequencies (const ScalaScale& scale, const KeyboardMapping& mapping);
}
