/*
 * Checks the list templates by what they hold, which the contents overloads copy into a
 * std::vector so that results compare directly and print on failure. The tests for list cover
 * building, joining, mapping, visiting and pairing, and those for mutable_list cover changes in
 * place and the lists its erasing calls return. Many of them change one list and then look at
 * another, to show that the two share no elements.
 */
#include "common/Lists.h"

#include <gtest/gtest.h>

#include <complex>
#include <string>

namespace
{
template <typename T>
std::vector<T> contents (const list<T>& l)
{
    return l.vector();
}

// Goes through size and the index operator, so these are tested along with the contents.
template <typename T>
std::vector<T> contents (const mutable_list<T>& l)
{
    std::vector<T> result;
    for (size_t i = 0; i < l.size(); ++i)
        result.push_back (l[i]);
    return result;
}
} // namespace

TEST (List, GeneratorIsCalledOncePerIndexInOrder)
{
    std::vector<size_t> calls;
    // The generator records each index it is given; for a length of zero it must not be called
    // even once.
    const list<int> empty (0, [&calls] (size_t i) { calls.push_back (i); return 0; });
    EXPECT_EQ (empty.size(), 0u);
    EXPECT_TRUE (calls.empty());

    const list<int> three (3, [&calls] (size_t i) { calls.push_back (i); return (int) i * 10; });
    EXPECT_EQ (calls, (std::vector<size_t> { 0, 1, 2 }));
    EXPECT_EQ (contents (three), (std::vector<int> { 0, 10, 20 }));
}

TEST (List, ConcatenationKeepsOrderAndOperands)
{
    const list<std::string> xy { "x", "y" };
    const list<std::string> z { "z" };
    const list<std::string> none;

    EXPECT_EQ (contents (xy + z), (std::vector<std::string> { "x", "y", "z" }));
    EXPECT_EQ (contents (none + xy), contents (xy));
    EXPECT_EQ (contents (xy + none), contents (xy));
    // The operands are read again after the joins, as + has to build a new list and leave both
    // sides alone.
    EXPECT_EQ (contents (xy), (std::vector<std::string> { "x", "y" }));
    EXPECT_EQ (contents (z), (std::vector<std::string> { "z" }));
}

TEST (List, MapAndToBuildIndependentLists)
{
    const list<int> numbers { 1, 2, 3 };
    EXPECT_EQ (contents (numbers.map<float> ([] (int v) { return (float) v * 0.5f; })), (std::vector<float> { 0.5f, 1.0f, 1.5f }));

    // Converting to the same element type must still give a list of its own: zeroing the copy
    // leaves the numbers at 1, 2, 3.
    auto copy = numbers.to<int>();
    copy.forEach ([] (int& v) { v = 0; });
    EXPECT_EQ (contents (numbers), (std::vector<int> { 1, 2, 3 }));
    EXPECT_EQ (contents (copy), (std::vector<int> { 0, 0, 0 }));
}

TEST (List, ForEachCopiesOrVisitsInPlace)
{
    const list<int> constant { 1, 2 };
    // On a const list the callback gets each value as a copy, so adding 100 is lost; the non-const
    // list below hands out references and keeps it.
    constant.forEach ([] (int v) { v += 100; (void) v; });
    EXPECT_EQ (contents (constant), (std::vector<int> { 1, 2 }));

    list<int> changing { 1, 2 };
    changing.forEach ([] (int& v) { v += 100; });
    EXPECT_EQ (contents (changing), (std::vector<int> { 101, 102 }));

    list<int> empty;
    // An empty std::function throws when called, so this also shows that an empty list calls
    // nothing, while the two-element list throws.
    EXPECT_NO_THROW (empty.forEach (std::function<void (int&)> {}));
    EXPECT_THROW (changing.forEach (std::function<void (int&)> {}), std::bad_function_call);
}

TEST (List, PairListPairsEqualLengthsAndRefusesOthers)
{
    using Complex = std::complex<float>;
    using Pairs = list<Complex>::pair_list<Complex, Complex>;

    const list<Complex> a { { 1.0f, 9.0f }, { 2.0f, 9.0f } };
    const list<Complex> b { { 10.0f, 9.0f }, { 20.0f, 9.0f } };
    // Doubling only the second operand makes the order visible: 1 + 2 * 10 is 21, while swapped
    // lists would give 10 + 2 * 1, or 12.
    const auto sums = Pairs (a, b).map<float> ([] (Complex x, Complex y) { return x.real() + 2.0f * y.real(); });
    EXPECT_EQ (contents (sums), (std::vector<float> { 21.0f, 42.0f }));

    EXPECT_EQ (Pairs ({}, {}).size(), 0u);

    try
    {
        // Three against four elements: the constructor itself has to throw, or FAIL is reached.
        // Another exception type is not caught and fails the test too.
        Pairs (list<Complex> (3, [] (size_t) { return Complex(); }), list<Complex> (4, [] (size_t) { return Complex(); }));
        FAIL() << "pairing lists of different sizes must throw";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ (e.what(), "Pairing error: list sizes differ");
    }
}

TEST (MutableList, AppendAndEraseItem)
{
    struct Case
    {
        std::vector<int> appended;
        int erased;
        std::vector<int> expected;
    };

    // Every occurrence goes, not just the first, and a value that is not there changes nothing.
    const Case cases[] = {
        { { 60, 62, 60 }, 60, { 62 } },
        { { 60, 60 }, 60, {} },
        { { 60, 62 }, 64, { 60, 62 } },
    };

    for (const auto& c : cases)
    {
        mutable_list<int> l;
        for (auto v : c.appended)
            l.append (v);

        // The returned list is what remains, not what was removed.
        const auto returned = l.eraseItem (c.erased);
        EXPECT_EQ (contents (l), c.expected);
        EXPECT_EQ (contents (returned), c.expected);
    }
}

TEST (MutableList, EraseAtAndIndependentCopies)
{
    struct Case
    {
        size_t index;
        std::vector<int> expected;
    };

    // The first and the last index of 5, 7, 9, the two ends where an off-by-one would show.
    for (const auto& c : { Case { 0, { 7, 9 } }, Case { 2, { 5, 7 } } })
    {
        mutable_list<int> l;
        l.append (5);
        l.append (7);
        l.append (9);
        const auto copy = l.eraseAt (c.index);
        EXPECT_EQ (contents (l), c.expected);

        // Appending to the original after the erase must not reach the list returned earlier.
        l.append (11);
        EXPECT_EQ (contents (copy), c.expected);
    }

    mutable_list<int> l;
    l.append (1);
    l.clear();
    EXPECT_EQ (l.size(), 0u);
}
