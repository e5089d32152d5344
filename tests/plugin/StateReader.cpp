#include "plugin/StateReader.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>

namespace
{
/** A blob written with the framework's own stream calls. */
juce::MemoryBlock blob (const std::function<void (juce::MemoryOutputStream&)>& write)
{
    juce::MemoryBlock block;
    {
        juce::MemoryOutputStream out (block, false);
        write (out);
    }
    return block;
}

juce::ValueTree readBlob (const juce::MemoryBlock& block)
{
    return StateReader::read (block.getData(), block.getSize());
}

/** A blob kept in tests/data, such as an input a fuzzer found. */
juce::MemoryBlock fixture (const char* name)
{
    juce::MemoryBlock data;
    EXPECT_TRUE (juce::File (VORNELO_TEST_DATA_DIR).getChildFile (name).loadFileAsData (data)) << name;
    return data;
}

struct RefusedBlob
{
    const char* name;
    juce::MemoryBlock data;
};

void expectRefused (std::initializer_list<RefusedBlob> cases)
{
    for (const auto& c : cases)
        EXPECT_FALSE (readBlob (c.data).isValid()) << c.name;
}
} // namespace

TEST (StateReader, ReadsWhatTheFrameworkWrites)
{
    juce::ValueTree tree ("Parameters");
    juce::ValueTree child ("PARAM");
    child.setProperty ("id", "Gain", nullptr);
    child.setProperty ("value", -6.5, nullptr);
    tree.appendChild (child, nullptr);

    const auto written = blob ([&] (juce::MemoryOutputStream& out) { tree.writeToStream (out); });
    EXPECT_TRUE (readBlob (written).isEquivalentTo (tree));

    // Cut short, it reads as far as the framework's reader does.
    auto cut = written;
    cut.setSize (written.getSize() - 4);
    juce::MemoryInputStream stream (cut, false);
    EXPECT_TRUE (readBlob (cut).isEquivalentTo (juce::ValueTree::readFromStream (stream)));

    EXPECT_FALSE (StateReader::read (nullptr, 10).isValid());
    EXPECT_FALSE (readBlob (juce::MemoryBlock()).isValid());
}

// Counts and sizes that claim more than the blob holds: the framework's reader would reserve a
// billion children, loop a billion times, allocate the claimed bytes or recurse without end.
TEST (StateReader, RefusesCountsAndSizesBeyondTheBlob)
{
    const auto tree = [] (int properties, const std::function<void (juce::MemoryOutputStream&)>& rest)
    {
        return blob ([&] (juce::MemoryOutputStream& out)
        {
            out.writeString ("Parameters");
            out.writeCompressedInt (properties);
            rest (out);
        });
    };

    expectRefused ({
        { "a billion children", tree (0, [] (auto& out) { out.writeCompressedInt (1000000000); }) },
        { "a billion properties", tree (1000000000, [] (auto& out) { out.writeString ("x"); }) },
        { "a binary value of 2 GB", tree (1, [] (auto& out) { out.writeString ("v"); out.writeCompressedInt (0x7fffffff); out.writeByte (8); out.writeCompressedInt (0); }) },
        { "an array of a billion values", tree (1, [] (auto& out) { out.writeString ("v"); out.writeCompressedInt (6); out.writeByte (7); out.writeCompressedInt (1000000000); out.writeCompressedInt (0); }) },
        { "nesting 1000 deep", blob ([] (auto& out) { for (int i = 0; i < 1000; ++i) { out.writeString ("T"); out.writeCompressedInt (0); out.writeCompressedInt (1); } }) },
    });
}

// An entry that repeats a property holding an empty binary block: the framework's reader compares
// the two blocks with memcmp on a null pointer (undefined behaviour, found by the state fuzzer).
TEST (StateReader, RefusesEmptyBinaryValues)
{
    const auto repeated = [] (const std::function<void (juce::MemoryOutputStream&)>& value)
    {
        return blob ([&] (juce::MemoryOutputStream& out)
        {
            out.writeString ("Parameters");
            out.writeCompressedInt (2);
            for (int i = 0; i < 2; ++i)
            {
                out.writeString ("v");
                value (out);
            }
            out.writeCompressedInt (0);
        });
    };

    const auto emptyBinary = [] (auto& out) { out.writeCompressedInt (1); out.writeByte (8); };

    expectRefused ({
        { "a repeated empty binary value", repeated (emptyBinary) },
        { "a repeated array holding an empty binary value", repeated ([&] (auto& out)
          {
              out.writeCompressedInt (6);
              out.writeByte (7);
              out.writeCompressedInt (1);
              emptyBinary (out);
          }) },
        { "the fuzzer's input", fixture ("state-repeated-empty-binary.bin") },
    });
}

// A count of exactly 2^31: the framework's reader negates it (with the sign bit set) or counts
// an array down from it (without), and either overflows an int (found by the state fuzzer).
TEST (StateReader, RefusesCountsThatOverflowTheFrameworksReader)
{
    // A compressed int whose four bytes hold 0x80000000, with or without the sign bit.
    const auto twoToThe31 = [] (juce::MemoryOutputStream& out, bool negative)
    {
        out.writeByte ((char) (negative ? 0x84 : 0x04));
        for (const auto byte : { 0, 0, 0, 0x80 })
            out.writeByte ((char) byte);
    };

    expectRefused ({
        { "a negative property count", blob ([&] (auto& out) { out.writeString ("Parameters"); twoToThe31 (out, true); }) },
        { "a negative child count", blob ([&] (auto& out) { out.writeString ("Parameters"); out.writeCompressedInt (0); twoToThe31 (out, true); }) },
        { "an array counting down from 2^31", blob ([&] (auto& out)
          {
              out.writeString ("Parameters");
              out.writeCompressedInt (1);
              out.writeString ("v");
              out.writeCompressedInt (7);
              out.writeByte (7);
              twoToThe31 (out, false);
              out.writeCompressedInt (0);
          }) },
        { "the fuzzer's input", fixture ("state-array-count-overflow.bin") },
    });
}

// The blob that ran the state fuzzer out of memory (a 13 GB reservation) restores nothing.
TEST (StateReader, TheFuzzersOutOfMemoryBlobChangesNothing)
{
    const auto data = fixture ("state-huge-count.bin");
    ASSERT_FALSE (data.isEmpty());

    VorneloAudioProcessor processor;
    setParameter (processor, "Gain", -3.0f);
    processor.setStateInformation (data.getData(), (int) data.getSize());
    EXPECT_NEAR (getParameter (processor, "Gain"), -3.0f, 1.0e-4f);
}
