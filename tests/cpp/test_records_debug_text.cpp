/*
 * Checks the debug text of floating-point values and two numeric conversions. append_float prints
 * the shortest digits that read back to the same value in the value's own type, adds ".0" to whole
 * decimals, and uses exponent form from 1e16 upward and below 1e-4. narrow_to_float and
 * saturating_int64 send out-of-range doubles to the infinities or the int64 limits. append_text
 * quotes a string and puts U+FFFD in place of bytes that are not valid UTF-8.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/records/debug_text.hpp"
#include "core/records/numeric.hpp"

namespace halvex::records {
namespace {

// Starts from an empty string, so the result is only what append_float adds.
template <class F>
std::string text_of(F value) {
    std::string out;
    debug::append_float(out, value);
    return out;
}

TEST(DebugText, Float32UsesItsOwnShortestDigitsAndThresholds) {
    struct Case {
        float value;
        const char* text;
    };
    // 16777217 is 2^24 + 1, which a float cannot hold, so it is stored and printed as 16777216; a
    // negative NaN prints as plain NaN, without its sign.
    const Case cases[] = {
        {0.1f, "0.1"},
        {1.0f / 3.0f, "0.33333334"},
        {16777217.0f, "16777216.0"},
        {0.0f, "0.0"},
        {-0.0f, "-0.0"},
        {1e16f, "1e16"},                                             // the float nearest to 1e16
        {std::nextafter(1e16f, 0.0f), "9999999000000000.0"},         // just below: decimal form
        {1e-4f, "0.0001"},
        {std::nextafter(1e-4f, 0.0f), "9.999999e-5"},
        {3.4028235e38f, "3.4028235e38"},
        {std::numeric_limits<float>::denorm_min(), "1e-45"},
        {-2.5f, "-2.5"},
        {std::numeric_limits<float>::infinity(), "inf"},
        {-std::numeric_limits<float>::infinity(), "-inf"},
        {-std::numeric_limits<float>::quiet_NaN(), "NaN"},
    };
    for (const Case& c : cases) EXPECT_EQ(text_of(c.value), c.text) << c.text;
}

TEST(DebugText, Float64MatchesTheShortestRoundTrip) {
    struct Case {
        double value;
        const char* text;
    };
    // 9999999999999998.0 is the largest double below 1e16, so it still prints in decimal form, as
    // the float just below 1e16 does.
    const Case cases[] = {
        {1e16, "1e16"},
        {9999999999999998.0, "9999999999999998.0"},
        {1e15, "1000000000000000.0"},
        {0.0001, "0.0001"},
        {std::nextafter(0.0001, 0.0), "9.999999999999999e-5"},
        {1.2345e-5, "1.2345e-5"},
        {0.1 + 0.2, "0.30000000000000004"},
        {123456789.125, "123456789.125"},
        {0.00123, "0.00123"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e308"},
    };
    for (const Case& c : cases) EXPECT_EQ(text_of(c.value), c.text) << c.text;
}

TEST(Numeric, NarrowingToFloatRoundsAndOverflowsToInfinity) {
    EXPECT_EQ(narrow_to_float(0.1), 0.1f);
    EXPECT_EQ(narrow_to_float(1e300), std::numeric_limits<float>::infinity());
    EXPECT_EQ(narrow_to_float(-1e300), -std::numeric_limits<float>::infinity());
    EXPECT_EQ(narrow_to_float(0x1.fffffefp127), std::numeric_limits<float>::max());  // rounds down to FLT_MAX
    EXPECT_EQ(narrow_to_float(0x1.ffffffp127), std::numeric_limits<float>::infinity());  // tie: to even
    EXPECT_TRUE(std::isnan(narrow_to_float(std::nan(""))));
}

TEST(Numeric, Int64ConversionSaturatesAndMapsNaNToZero) {
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    constexpr auto min = std::numeric_limits<std::int64_t>::min();
    // NaN has no integer to clamp toward, so it becomes 0; 2^63 is one past the maximum and clamps
    // to it, -2^63 is exactly the minimum, and fractions are cut toward zero.
    EXPECT_EQ(saturating_int64(std::nan("")), 0);
    EXPECT_EQ(saturating_int64(1e300), max);
    EXPECT_EQ(saturating_int64(9223372036854775808.0), max);
    EXPECT_EQ(saturating_int64(-9223372036854775808.0), min);
    EXPECT_EQ(saturating_int64(-1e300), min);
    EXPECT_EQ(saturating_int64(std::numeric_limits<double>::infinity()), max);
    EXPECT_EQ(saturating_int64(-2.9), -2);
    EXPECT_EQ(saturating_int64(2.9), 2);
}

TEST(DebugText, MalformedUtf8PrintsAsReplacementCharacter) {
    std::string out;
    // The literal is split so that \xff does not take "b" as a hex digit. The five bytes hold an
    // invalid 0xFF and a three-byte sequence cut off after two bytes, and each of those two bytes
    // prints as its own replacement character.
    debug::append_text(out, std::string("a\xff" "b\xe4\xb8", 5));
    EXPECT_EQ(out, "\"a\xef\xbf\xbd" "b\xef\xbf\xbd\xef\xbf\xbd\"");
}

}  // namespace
}  // namespace halvex::records
