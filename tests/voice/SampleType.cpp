#include "voice/SampleType.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
constexpr auto inf = std::numeric_limits<float>::infinity();
constexpr auto notANumber = std::numeric_limits<float>::quiet_NaN();

constexpr SampleType allTypes[] = { SampleType::real, SampleType::imaginary, SampleType::squaredMagnitude, SampleType::silent };

bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}
} // namespace

TEST (SampleType, ChoosesBySampleType)
{
    struct Case
    {
        float choice;
        std::complex<float> z;
        float expected;
    };

    const Case cases[] = {
        { 0, { 3.0f, 4.0f }, 3.0f },
        { 1, { 3.0f, 4.0f }, 4.0f },
        { 2, { 3.0f, 4.0f }, 25.0f },
        { 2, { inf, notANumber }, inf },
        { 2, { notANumber, -inf }, inf },
        { 2, { -inf, 0.0f }, inf },
        { 3, { 3.0f, 4.0f }, 0.0f },
        { 99, { notANumber, inf }, 0.0f },
    };

    for (const auto& c : cases)
        EXPECT_EQ (sampleConverter (sampleTypeFromChoice (c.choice)) (c.z), c.expected) << "choice " << c.choice;

    // A converter keeps the type it was made for.
    auto type = SampleType::imaginary;
    const auto imaginary = sampleConverter (type);
    type = SampleType::real;
    EXPECT_EQ (imaginary ({ 3.0f, 4.0f }), 4.0f);
    EXPECT_EQ (sampleConverter (type) ({ 3.0f, 4.0f }), 3.0f);
}

// The host's choice index is the type; anything else, out of range or not a number, is silence.
TEST (SampleType, FromTheHostsChoice)
{
    const std::pair<float, SampleType> cases[] = {
        { 0.0f, SampleType::real }, { 1.0f, SampleType::imaginary }, { 2.0f, SampleType::squaredMagnitude },
        { 3.0f, SampleType::silent }, { 99.0f, SampleType::silent }, { -1.0f, SampleType::silent },
        { inf, SampleType::silent }, { -inf, SampleType::silent }, { notANumber, SampleType::silent },
    };

    for (const auto& [choice, type] : cases)
        EXPECT_EQ (sampleTypeFromChoice (choice), type) << "choice " << choice;
}

// Every path a value takes to become a sample gives the same bits: one value at a time (with
// the type known when compiling or not), the display's converter, and a whole grid converted at
// once, as the voice's tables are. The values include infinities, NaNs, subnormals and squares
// that overflow.
TEST (SampleType, EveryConversionAgrees)
{
    const float parts[] = { 0.0f, -0.0f, 0.75f, -3.5f, 1.0e-40f, 2.0e19f, -2.0e19f, inf, -inf, notANumber };

    std::vector<std::complex<float>> values;
    for (const auto re : parts)
        for (const auto im : parts)
            values.emplace_back (re, im);

    values.resize (Grid::size, { 0.25f, -0.5f });
    ASSERT_EQ (values.size(), (size_t) Grid::size) << "the table of parts fills no more than a grid";

    for (const auto type : allTypes)
    {
        std::array<float, Grid::size> grid {};
        grid.fill (12345.0f);
        convertGrid (type, reinterpret_cast<const float*> (values.data()), grid.data());
        const auto converter = sampleConverter (type);

        for (size_t j = 0; j < values.size(); ++j)
        {
            const auto z = values[j];
            const auto expected = withSampleType (type, [z] (auto t) { return convertSample<decltype (t)::value> (z.real(), z.imag()); });
            const auto where = ::testing::Message() << "type " << (int) type << ", value " << z.real() << " + " << z.imag() << " i";

            EXPECT_TRUE (sameBits (convertSample (type, z), expected)) << where;
            EXPECT_TRUE (sameBits (converter (z), expected)) << where;
            EXPECT_TRUE (sameBits (grid[j], expected)) << where << ", grid " << grid[j] << " against " << expected;
        }
    }

    // What each type means, for one value of each kind.
    EXPECT_EQ (convertSample<SampleType::real> (-3.5f, 0.75f), -3.5f);
    EXPECT_EQ (convertSample<SampleType::imaginary> (-3.5f, 0.75f), 0.75f);
    EXPECT_EQ (convertSample<SampleType::squaredMagnitude> (-3.5f, 0.75f), 12.25f + 0.5625f);
    EXPECT_EQ (convertSample<SampleType::squaredMagnitude> (2.0e19f, 0.0f), inf);
    EXPECT_TRUE (std::isnan (convertSample<SampleType::squaredMagnitude> (notANumber, 0.75f)));
    EXPECT_EQ (convertSample<SampleType::squaredMagnitude> (notANumber, -inf), inf);
    EXPECT_EQ (convertSample<SampleType::silent> (inf, notANumber), 0.0f);
}
