// parse_item against the C library: a DOUBLE written with 17 significant digits reads back as
// the same DOUBLE, over the whole range; and any bytes at all end in a value or an error.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "console/item_parser.h"

using namespace basrun::console;

namespace {

ParsedItem parse(const std::string& text, TypeCode target) {
    return parse_item({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, 0, target);
}

TEST(ItemParserProperty, SeventeenDigitsReadBackExactly) {
    // The fixed seed gives the same values on each run, so a failure can be repeated.
    std::mt19937_64 random(1234);
    // With a fraction from 1 to 10, these exponents keep every value clear of a DOUBLE's overflow
    // and of its denormal range, where precision is lost.
    std::uniform_int_distribution<int> exponent(-300, 300);
    std::uniform_real_distribution<double> fraction(1.0, 10.0);
    int wrong = 0;
    for (int i = 0; i < 20000; ++i) {
        const double value = fraction(random) * std::pow(10.0, exponent(random));
        char text[40];
        std::snprintf(text, sizeof text, "%.17g", value);
        const ParsedItem item = parse(text, TypeCode::Double);
        ASSERT_EQ(item.error, 0) << text;
        // Mismatches are counted, not reported one by one, so a broken conversion gives one
        // failure with a total.
        if (std::get<double>(item.value) != value) ++wrong;
    }
    EXPECT_EQ(wrong, 0);
}

TEST(ItemParserProperty, AnyBytesEndInAValueOrAnError) {
    std::mt19937 random(99);
    // Made of the characters that numbers, radix prefixes, type suffixes, quotes and separators
    // use, so random texts often come close to valid items.
    const std::string alphabet = "0123456789+-.,eEdD&hHoO%!#\" \t\r\nab";
    std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1), length(0, 40);
    for (int i = 0; i < 20000; ++i) {
        std::string text;
        for (size_t n = length(random); n > 0; --n) text.push_back(alphabet[pick(random)]);
        for (const TypeCode target :
             {TypeCode::Integer, TypeCode::Long, TypeCode::Single, TypeCode::Double, TypeCode::String}) {
            const ParsedItem item = parse(text, target);
            // The end of the text is a valid position for next, but nothing beyond it is.
            EXPECT_LE(item.next, text.size()) << text;
            EXPECT_TRUE(item.error == 0 || item.error == 6 || item.error == 13) << text;
        }
    }
}

}  // namespace
