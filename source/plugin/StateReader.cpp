#include "plugin/StateReader.h"

#include <algorithm>
#include <cstdint>

namespace
{
/** The bytes, read as the framework's InputStream reads them: past the end, every byte is 0. */
class Cursor
{
public:
    Cursor (const uint8_t* bytes, size_t size) : data (bytes), left (size) {}

    size_t remaining() const noexcept { return left; }

    /** Whether a compressed int read so far was one the framework's reader cannot take. */
    bool hasOverflowed() const noexcept { return overflowed; }

    uint8_t byte() noexcept
    {
        if (left == 0)
            return 0;

        --left;
        return *data++;
    }

    void skip (size_t count) noexcept
    {
        count = std::min (count, left);
        data += count;
        left -= count;
    }

    /** As InputStream::readCompressedInt. */
    int64_t compressedInt() noexcept
    {
        const auto sizeByte = byte();
        const auto count = (size_t) (sizeByte & 0x7f);

        if (sizeByte == 0 || count > 4)
            return 0;

        if (left < count)
        {
            skip (left);
            return 0;
        }

        uint32_t value = 0;
        for (size_t i = 0; i < count; ++i)
            value |= (uint32_t) byte() << (8 * i);

        // The framework negates what it reads, and counts an array down from it: 2^31 overflows
        // an int either way.
        if (value == 0x80000000u)
            overflowed = true;

        const auto number = (int64_t) (int32_t) value;
        return (sizeByte & 0x80) != 0 ? -number : number;
    }

    /** As InputStream::readString, reporting whether the string had any characters. */
    bool nonEmptyString() noexcept
    {
        auto characters = 0;
        while (byte() != 0)
            ++characters;
        return characters > 0;
    }

private:
    const uint8_t* data;
    size_t left;
    bool overflowed = false;
};

enum VarMarker { intMarker = 1, trueMarker, falseMarker, doubleMarker, stringMarker, int64Marker, arrayMarker, binaryMarker };

/** Walks one value as var::readFromStream does; false where that would not be safe. */
bool walkValue (Cursor& in, int depth)
{
    const auto size = in.compressedInt();

    if (size <= 0)
        return true;

    switch (in.byte())
    {
        case intMarker:    in.skip (4); return true;
        case int64Marker:
        case doubleMarker: in.skip (8); return true;
        case trueMarker:
        case falseMarker:  return true;

        case binaryMarker:
            // The reader allocates the claimed size before it reads. An empty block has no data
            // pointer, and the framework compares two of them (a repeated property) with memcmp
            // on null; our states hold no binary values, so an empty one is refused.
            if (size == 1 || (uint64_t) size - 1 > in.remaining())
                return false;

            in.skip ((size_t) size - 1);
            return true;

        case arrayMarker:
        {
            const auto count = in.compressedInt();

            if (depth >= StateReader::deepestNesting || count > (int64_t) in.remaining())
                return false;

            for (int64_t i = 0; i < count; ++i)
                if (! walkValue (in, depth + 1))
                    return false;

            return true;
        }

        case stringMarker:
        default:
            in.skip ((size_t) size - 1);
            return true;
    }
}

/** Walks one tree as ValueTree::readFromStream does; false where that would not be safe.
    `isTree` tells whether a tree was there (an empty type ends the parent's children).
*/
bool walkTree (Cursor& in, int depth, bool& isTree)
{
    isTree = in.nonEmptyString();

    if (! isTree)
        return true;

    if (depth >= StateReader::deepestNesting)
        return false;

    const auto properties = in.compressedInt();

    if (properties < 0)
        return true;

    if (properties > (int64_t) in.remaining())
        return false;

    for (int64_t i = 0; i < properties; ++i)
        if (in.nonEmptyString() && ! walkValue (in, depth + 1))
            return false;

    const auto children = in.compressedInt();

    if (children > (int64_t) in.remaining())
        return false;

    for (int64_t i = 0; i < children; ++i)
    {
        bool childIsTree = false;

        if (! walkTree (in, depth + 1, childIsTree))
            return false;

        if (! childIsTree)
            break;
    }

    return true;
}
} // namespace

juce::ValueTree StateReader::read (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return {};

    Cursor cursor (static_cast<const uint8_t*> (data), size);
    bool isTree = false;

    if (! walkTree (cursor, 0, isTree) || ! isTree || cursor.hasOverflowed())
        return {};

    juce::MemoryInputStream stream (data, size, false);
    return juce::ValueTree::readFromStream (stream);
}
