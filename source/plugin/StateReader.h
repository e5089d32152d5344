#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** Reads a saved state (a ValueTree in the framework's binary form) from bytes that may be
    damaged or hostile.

    The framework's reader trusts the counts it meets: a child count of a billion reserves memory
    for them before reading one, a property count of a billion loops that often past the end, a
    binary value allocates the size it claims, and nesting has no limit. The bytes are walked
    first exactly as that reader would walk them; where a count or size claims more than the
    bytes left, or the nesting goes deeper than any state does, nothing is read.
*/
struct StateReader
{
    /** The tree in `data`, or an invalid tree where reading it would not be safe. */
    static juce::ValueTree read (const void* data, size_t size);

    /** Deeper nesting than this is refused; a state is two levels deep. */
    static constexpr int deepestNesting = 32;
};
