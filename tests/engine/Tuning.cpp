/*
 * Checks the path from Scala text to the frequency of each key. ScalaScale::parse and
 * KeyboardMapping::parse read the two kinds of file, each giving a value or an error, and
 * Tuning::frequencies joins a scale and a mapping into a table of Hz by key, where 0 means the key
 * plays nothing. Some tests compare that table with known frequencies; others feed in broken text
 * and look for the message that names the fault. A mapping can read well and still not fit a
 * scale, so that kind of fault is expected from Tuning::frequencies and not from the parser.
 */
#include "engine/KeyboardMapping.h"
#include "engine/ScalaScale.h"
#include "engine/Tuning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace
{
/** A .scl text of `count` equal steps over `periodCents`, each written in cents. */
std::string equalSteps (const std::string& description, int count, double periodCents)
{
    std::string text = "! " + description + ".scl\n!\n" + description + "\n " + std::to_string (count) + "\n!\n";
    // Multiplying before dividing makes the last degree exactly the period. std::to_string writes
    // six decimals, and the point marks the pitch as cents: degree 1 of 19 over 1200 is 63.157895.
    for (int degree = 1; degree <= count; ++degree)
        text += " " + std::to_string (periodCents * degree / count) + "\n";
    return text;
}

// Mixes the ways to write a pitch: a point with no digits after it, a trailing word, and a ratio
// for the octave.
const std::string twelveEqual = "! 12-TET, both notations\n12 equal steps\n12\n100.\n200.0\n300.0 c\n400.0\n500.0\n600.0\n"
                                "700.0\n800.0\n900.0\n1000.0\n1100.0\n2/1\n";

// Has CRLF line ends, indented lines and words after a value. The closing 2 has no point, so it is
// the ratio 2/1 and not 2 cents.
const std::string justMajor = "! just.scl\r\nJust intonation major\r\n 7\r\n 9/8\r\n 5/4 major third\r\n 4/3\r\n 3/2\r\n"
                              " 5/3\r\n 15/8\r\n 2\r\n";

// After the comment come the map size, first and last key, middle key, reference key, its
// frequency and the octave degree, then one entry per key of the pattern, x for a key that plays
// nothing. Key 60 lies nine equal steps below key 69: 432 * 2^(-9 / 12) = 256.8687 Hz.
const std::string whiteKeysAt432 = "! white keys, A at 432 Hz\n12\n0\n127\n60\n69\n432.0\n12\n"
                                   "0\nx\n2\nx\n4\n5\nx\n7\nx\n9\nx\n11\n";

struct KeyCase
{
    const char* name;
    std::string scale;      // empty for twelve equal steps
    std::string mapping;    // empty for the linear mapping from middle C
    std::vector<std::pair<int, double>> keys; // key, Hz (0 for none)
};

// Dereferences the parsed values directly, so the texts in a case must be valid; broken texts
// belong in the tests for refusal.
Tuning::KeyFrequencies tuned (const KeyCase& c)
{
    ScalaScale scale;
    if (c.scale.empty())
        for (int degree = 1; degree <= 12; ++degree)
            scale.cents.push_back (100.0 * degree);
    else
        scale = *ScalaScale::parse (c.scale).value;

    const auto mapping = c.mapping.empty() ? KeyboardMapping::linear() : *KeyboardMapping::parse (c.mapping).value;
    const auto frequencies = Tuning::frequencies (scale, mapping);
    // ASSERT_TRUE needs a function that returns void, so a failure is recorded here and an empty
    // table goes back to the caller.
    EXPECT_TRUE (frequencies) << frequencies.error;
    return frequencies ? *frequencies.value : Tuning::KeyFrequencies {};
}
} // namespace

// Scales whose frequencies are known (worked out apart from the code), over the keys as a mapping
// lays them out: without one, key 60 plays degree 0 at 261.6256 Hz and the scale repeats from
// there.
TEST (Tuning, KnownScalesPlayTheirFrequencies)
{
    // The last two cases exercise the pattern. With size 4 and entries 0 and 1, the two entries
    // left out are unmapped, so key 62 is silent; the octave degree of 0 stands for the scale's
    // own period, so key 64 plays an octave above key 60. With size 2, entries 0 and 2 and octave
    // degree 4, each repeat rises by 3/2: from 100 Hz, key 61 is 5/4 (125), key 62 is 150, key 63
    // is 187.5 and key 58 is 66.67.
    const KeyCase cases[] = {
        { "12 equal steps", twelveEqual, "", { { 60, 261.625565 }, { 69, 440.0 }, { 72, 523.251131 }, { 0, 8.175799 }, { 127, 12543.853951 } } },
        { "19 equal steps", equalSteps ("19-EDO", 19, 1200.0), "", { { 60, 261.625565 }, { 61, 271.346275 }, { 79, 523.251131 }, { 41, 130.812783 } } },
        { "just major, ratios", justMajor, "", { { 59, 245.273967 }, { 60, 261.625565 }, { 61, 294.328761 }, { 64, 392.438348 }, { 67, 523.251131 }, { 74, 1046.502261 } } },
        { "Bohlen-Pierce, repeating at 3/1", equalSteps ("Bohlen-Pierce equal", 13, 1901.955001), "", { { 60, 261.625565 }, { 61, 284.696295 }, { 73, 784.876696 }, { 47, 87.208522 } } },
        { "white keys, A = 432 Hz", "", whiteKeysAt432, { { 60, 256.868737 }, { 61, 0.0 }, { 63, 0.0 }, { 69, 432.0 }, { 72, 513.737474 }, { 48, 128.434368 }, { 70, 0.0 } } },
        { "a range and a short pattern", twelveEqual, "4\n60\n71\n60\n60\n261.6255653\n0\n0\n1\n", { { 59, 0.0 }, { 60, 261.625565 }, { 61, 277.182631 }, { 62, 0.0 }, { 64, 523.251131 }, { 71, 0.0 }, { 72, 0.0 } } },
        { "a pattern over a fifth", justMajor, "2\n0\n127\n60\n60\n100\n4\n0\n2\n", { { 60, 100.0 }, { 61, 125.0 }, { 62, 150.0 }, { 63, 187.5 }, { 58, 66.666667 } } },
    };

    for (const auto& c : cases)
    {
        const auto hz = tuned (c);

        for (const auto& [key, expected] : c.keys)
        {
            // A silent key must be exactly 0, and dividing by 0 would tell nothing. Elsewhere the
            // ratio is compared, so the tolerance is the same interval at 8 Hz as at 12 kHz.
            if (expected == 0.0)
                EXPECT_EQ (hz[(size_t) key], 0.0f) << c.name << ", key " << key;
            else
                EXPECT_NEAR (hz[(size_t) key] / expected, 1.0, 1.0e-6) << c.name << ", key " << key << ": " << hz[(size_t) key] << " Hz";
        }
    }
}

// Without any file every key plays what it always has, to the bit.
TEST (Tuning, StandardIsTheFloatEveryKeyAlwaysPlayed)
{
    const auto hz = Tuning::standard();
    for (int key = 0; key < 128; ++key)
        EXPECT_EQ (hz[(size_t) key], 440.0f * std::pow (2.0f, (float) (key - 69) / 12.0f)) << key;
}

// A scale of the 1/1 alone (a count of 0) is allowed: every key plays the reference.
TEST (Tuning, ScaleOfTheUnisonAlone)
{
    const auto scale = ScalaScale::parse ("unison\n0\n");
    ASSERT_TRUE (scale) << scale.error;
    const auto hz = Tuning::frequencies (*scale.value, KeyboardMapping::linear());
    ASSERT_TRUE (hz);
    // With no degrees there is no period to climb by, so both ends of the keyboard stay at the
    // pitch of key 60.
    EXPECT_FLOAT_EQ ((*hz.value)[0], 261.625565f);
    EXPECT_FLOAT_EQ ((*hz.value)[127], 261.625565f);
}

// Keys a scale carries out of reach (past 100 kHz) play nothing rather than an infinite pitch.
TEST (Tuning, KeysOutOfReachPlayNothing)
{
    const auto scale = ScalaScale::parse ("steep\n1\n99999.0\n");
    ASSERT_TRUE (scale);
    const auto hz = *Tuning::frequencies (*scale.value, KeyboardMapping::linear()).value;

    EXPECT_FLOAT_EQ (hz[60], 261.625565f);
    // One key is 99999 / 1200 = 83.3 octaves. Key 70 is 833 octaves up, which a double still holds
    // but a float does not; key 127 is some 5580 up, infinite even as a double.
    EXPECT_EQ (hz[70], 0.0f);
    EXPECT_EQ (hz[127], 0.0f);
    EXPECT_EQ (hz[0], 0.0f);   // so far down that a float is 0
}

// What a description, comments and the words after a value may hold.
TEST (ScalaScale, ReadsDescriptionCommentsAndTrailingWords)
{
    const auto scale = ScalaScale::parse (justMajor);
    ASSERT_TRUE (scale) << scale.error;
    EXPECT_EQ (scale.value->description, "Just intonation major");
    ASSERT_EQ (scale.value->count(), 7);
    // Index 1 is degree 2, the 5/4: 1200 * log2 (1.25) = 386.3137 cents.
    EXPECT_NEAR (scale.value->cents[1], 386.313714, 1.0e-6);
    EXPECT_NEAR (scale.value->cents[6], 1200.0, 1.0e-9);

    // A blank first line counts as an empty description and is not skipped. Cents may be negative,
    // although a negative ratio is refused.
    const auto empty = ScalaScale::parse ("\n1\n-50.5 cents down\n");
    ASSERT_TRUE (empty) << empty.error;
    EXPECT_EQ (empty.value->description, "");
    // centsOf takes the degree, counted from 1, while the cents list is indexed from 0.
    EXPECT_DOUBLE_EQ (empty.value->centsOf (1), -50.5);
}

// Files that are not valid scales are refused with one line that names the line at fault.
TEST (ScalaScale, RefusesWhatIsNotAScale)
{
    struct Case { std::string text; const char* message; };
    const Case cases[] = {
        { "", "no description line" },
        { "! only a comment\n", "no description line" },
        { "no count\n", "no degree count" },
        { "bad count\nabc\n", "line 2: the degree count \"abc\" is not a whole number" },
        { "negative count\n-3\n", "line 2: the degree count \"-3\"" },
        { "too many degrees\n1025\n", "line 2: a degree count of 1025 is above 1024" },
        { "short\n3\n100.0\n200.0\n", "line 2: a degree count of 3, but 2 pitches follow" },
        { "long\n2\n3/2\n2/1\n5/4\n", "line 5: more pitches than the degree count of 2" },
        { "! a\n! b\nzero ratio\n1\n0/5\n", "line 5: the ratio 0/5 is not positive" },
        { "zero denominator\n1\n3/0\n", "line 3: the ratio 3/0 is not positive" },
        { "negative ratio\n1\n-3/2\n", "line 3: the ratio -3/2 is negative" },
        { "huge ratio\n1\n2147483648/1\n", "line 3: \"2147483648/1\" is neither a ratio" },
        { "a word\n1\nfifth\n", "line 3: \"fifth\" is neither a ratio" },
        { "two points\n1\n1.2.3\n", "line 3: \"1.2.3\" is not a value in cents" },
        { "nul\n1\n3/2\0garbage\n"s, "line 3: a control byte, not text" },
        { "\x7f\x45LF\x02\x01\x01", "line 1: a control byte, not text" },
        { std::string (ScalaText::largestFile + 1, '1'), "larger than 1 MB" },
    };

    for (const auto& c : cases)
    {
        const auto scale = ScalaScale::parse (c.text);
        EXPECT_FALSE (scale) << c.message;
        // Searches for a fragment, so a message may say more than the case lists.
        EXPECT_NE (scale.error.find (c.message), std::string::npos) << "expected \"" << c.message << "\", got \"" << scale.error << "\"";
        EXPECT_EQ (scale.error.find ('\n'), std::string::npos) << scale.error;
    }
}

TEST (KeyboardMapping, ReadsHeaderAndPattern)
{
    const auto mapping = KeyboardMapping::parse (whiteKeysAt432);
    ASSERT_TRUE (mapping) << mapping.error;
    EXPECT_EQ (mapping.value->size, 12);
    EXPECT_EQ (mapping.value->referenceKey, 69);
    EXPECT_DOUBLE_EQ (mapping.value->referenceFrequency, 432.0);
    ASSERT_EQ (mapping.value->degrees.size(), 12u);
    // Entry 1 is an x in the text, stored as a marker so that later entries keep their place in
    // the pattern.
    EXPECT_EQ (mapping.value->degrees[1], KeyboardMapping::unmapped);
    EXPECT_EQ (mapping.value->degrees[11], 11);
}

// Mappings that do not read, or do not fit the scale, are refused with the line at fault.
TEST (KeyboardMapping, RefusesWhatIsNotAMappingOrDoesNotFitTheScale)
{
    struct Case { std::string text; const char* message; };
    // These texts have no comments, so the line number is the position of the field: 1 for the map
    // size, 7 for the octave degree, 8 for the first entry. The literal with the NUL is split in
    // two because \069 would be read as the octal escape \06 followed by a 9.
    const Case cases[] = {
        { "", "ends before the map size" },
        { "12\n0\n127\n60\n69\n", "ends before the reference frequency" },
        { "-1\n0\n127\n60\n69\n440\n0\n", "line 1: the map size \"-1\"" },
        { "0\n0\n128\n60\n69\n440\n0\n", "line 3: the last key to retune \"128\" is not a whole number from 0 to 127" },
        { "0\n100\n10\n60\n69\n440\n0\n", "the first key to retune (100) is above the last (10)" },
        { "0\n0\n127\n60\n69\n0\n0\n", "line 6: the reference frequency \"0\" is not a positive number of Hz" },
        { "0\n0\n127\n60\n69\nA440\n0\n", "line 6: the reference frequency \"A440\"" },
        { "2\n0\n127\n60\n60\n440\n0\n0\nq\n", "line 9: the entry \"q\" is neither a scale degree nor x" },
        { "1\n0\n127\n60\n60\n440\n0\n0\n1\n", "line 9: more entries than the map size of 1" },
        { "0\n0\n127\n60\n69\n440\n1025\n", "line 7: the octave degree \"1025\"" },
        { "0\n0\n127\n60\n\0" "69\n440\n0\n"s, "line 5: a control byte, not text" },
    };

    for (const auto& c : cases)
    {
        const auto mapping = KeyboardMapping::parse (c.text);
        EXPECT_FALSE (mapping) << c.message;
        EXPECT_NE (mapping.error.find (c.message), std::string::npos) << "expected \"" << c.message << "\", got \"" << mapping.error << "\"";
    }

    // Read, but pointing past the twelve-degree scale.
    const auto twelve = *ScalaScale::parse (twelveEqual).value;
    // An entry must lie from 0 to 11, but the octave degree may be 12, the period itself, so only
    // 13 is refused. In the last case key 61 is one above the middle key and falls on the x, which
    // leaves no degree to tie 440 Hz to.
    const Case misfits[] = {
        { "3\n0\n127\n60\n60\n440\n0\n0\n12\n4\n", "line 9: degree 12 is past the scale, whose degrees are 0 to 11" },
        { "0\n0\n127\n60\n60\n440\n13\n", "line 7: the octave degree 13 is past the scale's 12 degrees" },
        { "12\n0\n127\n60\n61\n440\n12\n0\nx\n", "line 5: the reference key 61 plays no degree" },
    };

    for (const auto& c : misfits)
    {
        const auto mapping = KeyboardMapping::parse (c.text);
        // These must parse: the parser does not know the scale, so the misfit can only show when
        // the two are joined. Stopping here also keeps the next line from dereferencing a missing
        // value.
        ASSERT_TRUE (mapping) << mapping.error;
        const auto hz = Tuning::frequencies (twelve, *mapping.value);
        EXPECT_FALSE (hz) << c.message;
        EXPECT_NE (hz.error.find (c.message), std::string::npos) << "expected \"" << c.message << "\", got \"" << hz.error << "\"";
    }
}
