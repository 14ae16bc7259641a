/*
 * Checks how the console turns numbers into text: the decimal form by value type, the rounding of
 * a digit string together with its exponent, and the hexadecimal and octal patterns. The functions
 * are called directly, without a machine. The decimal table passes each value as a double with its
 * type beside it, since the type decides the precision and the exponent letter.
 */
#include "console/number_text.h"

#include <gtest/gtest.h>

#include <cfloat>

using namespace basrun::console;

namespace {

struct Case {
    double value;
    ValueType type;
    std::string text;
};

TEST(NumberText, TheFormsOfEachType) {
    // A Single is given as the double of a float, so two thirds shows seven digits, .6666667,
    // where the Double shows sixteen.
    const Case cases[] = {
        {5, ValueType::Integer, " 5"},
        {-5, ValueType::Integer, "-5"},
        {-32768, ValueType::Integer, "-32768"},
        {-2147483648.0, ValueType::Long, "-2147483648"},
        {0, ValueType::Integer, " 0"},
        {0.5, ValueType::Single, " .5"},
        {-0.25, ValueType::Single, "-.25"},
        {double(2.0f / 3.0f), ValueType::Single, " .6666667"},
        {2.0 / 3.0, ValueType::Double, " .6666666666666666"},
        {double(1e7f - 0.5f), ValueType::Single, " 1E+07"},
        {1e6, ValueType::Single, " 1000000"},
        {1e15, ValueType::Double, " 1000000000000000"},
        {1e16, ValueType::Double, " 1D+16"},
        {1e-100, ValueType::Double, " 1D-100"},
        {double(1e-7f), ValueType::Single, " .0000001"},
        {double(1e-8f), ValueType::Single, " 1E-08"},
        {double(1.5e-7f), ValueType::Single, " 1.5E-07"},
        {double(1.2345678e7f), ValueType::Single, " 1.234568E+07"},
        {double(1e7f), ValueType::Single, " 1E+07"},
        {0, ValueType::Single, " 0"},
        {-1.5, ValueType::Single, "-1.5"},
        {123.456, ValueType::Double, " 123.456"},
        {100, ValueType::Single, " 100"},
        {double(FLT_MAX), ValueType::Single, " 3.402823E+38"},
    };
    for (const auto& c : cases) EXPECT_EQ(number_to_text(c.value, c.type), c.text) << c.value;
}

TEST(NumberText, RoundingCarriesIntoANewDigit) {
    std::string digits = "9999996";
    int x = 0;
    // The exponent belongs to the last digit kept: dropping the seventh digit adds 1, and the
    // carry to 1000000 sheds six zeros and adds 6, so 9999996 becomes 1 with exponent 7.
    round_digits(digits, x, 6);
    EXPECT_EQ(digits, "1");
    EXPECT_EQ(x, 7);
    digits = "12345650";
    x = -3;
    round_digits(digits, x, 7);
    EXPECT_EQ(digits, "1234565");
    EXPECT_EQ(x, -2);
}

TEST(NumberText, HexAndOctalPatterns) {
    EXPECT_EQ(hex_text(255), "FF");
    EXPECT_EQ(hex_text(0), "0");
    EXPECT_EQ(hex_text(0xFFFFFFFF), "FFFFFFFF");
    EXPECT_EQ(octal_text(8), "10");
    EXPECT_EQ(octal_text(0), "0");
}

}  // namespace
