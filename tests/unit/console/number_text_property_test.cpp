// number_to_text against a reference written apart from it: the 16 digits come from long double
// scaling (or, near a half, from the exact expansion by big-integer arithmetic), then the
// rounding to 7 digits for SINGLE and the layout rules are applied again here.

#include "console/number_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace basrun::console;

namespace {

// 0.d1..dn x 10^exponent, no trailing zeros.
struct Digits {
    std::string digits;
    int exponent;
};

// The exact decimal digits of a positive double: m x 2^q as a big integer in base 10^9 (times
// 10^q when q < 0, since m x 2^q = m x 5^-q / 10^-q).
Digits exact_digits(double value) {
    int binary_exponent = 0;
    const double fraction = std::frexp(value, &binary_exponent);
    const uint64_t mantissa = uint64_t(std::ldexp(fraction, 53));
    int q = binary_exponent - 53;
    std::vector<uint32_t> limbs{uint32_t(mantissa % 1000000000), uint32_t(mantissa / 1000000000 % 1000000000),
                                uint32_t(mantissa / 1000000000 / 1000000000)};
    auto multiply = [&limbs](uint32_t factor) {
        uint64_t carry = 0;
        for (auto& limb : limbs) {
            const uint64_t product = uint64_t(limb) * factor + carry;
            limb = uint32_t(product % 1000000000);
            carry = product / 1000000000;
        }
        while (carry != 0) {
            limbs.push_back(uint32_t(carry % 1000000000));
            carry /= 1000000000;
        }
    };
    const int decimal_shift = q < 0 ? q : 0;
    for (; q > 0; --q) multiply(2);
    for (; q < 0; ++q) multiply(5);
    while (limbs.size() > 1 && limbs.back() == 0) limbs.pop_back();
    std::string text = std::to_string(limbs.back());
    for (size_t i = limbs.size() - 1; i-- > 0;) {
        const std::string part = std::to_string(limbs[i]);
        text += std::string(9 - part.size(), '0') + part;
    }
    return {text, int(text.size()) + decimal_shift};
}

// The first 16 digits, a half in the 17th and beyond going up.
Digits round_to_sixteen(Digits d) {
    if (d.digits.size() > 16) {
        const bool up = d.digits[16] >= '5';
        d.digits.resize(16);
        if (up) {
            int i = 15;
            while (i >= 0 && d.digits[size_t(i)] == '9') d.digits[size_t(i--)] = '0';
            if (i < 0) {
                d.digits = "1" + d.digits.substr(0, 15);
                ++d.exponent;
            } else {
                ++d.digits[size_t(i)];
            }
        }
    }
    while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
    return d;
}

Digits reference_sixteen(double magnitude) {
    const long double m = magnitude;
    int exponent = int(std::floor(std::log10(m))) + 1;
    long double scaled = m / std::pow(10.0L, exponent);
    if (scaled >= 1) scaled /= 10, ++exponent;
    if (scaled < 0.1L) scaled *= 10, --exponent;
    const long double units = scaled * 1e16L;
    const long double whole = std::floor(units);
    const long double rest = units - whole;
    // Long double scaling is off by far less than a hundredth of a unit; closer than that to a
    // half, only the exact value can tell.
    if (std::fabs(rest - 0.5L) < 0.01L || whole < 1e15L || whole >= 1e16L)
        return round_to_sixteen(exact_digits(magnitude));
    std::string digits = std::to_string(uint64_t(whole) + (rest >= 0.5L ? 1 : 0));
    if (digits.size() > 16) digits.pop_back(), ++exponent;
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    return {digits, exponent};
}

std::string reference_text(double value, ValueType type) {
    const int limit = type == ValueType::Single ? 7 : 16;
    std::string sign = std::signbit(value) && value != 0 ? "-" : " ";
    if (value == 0) return sign + "0";
    const Digits d = reference_sixteen(std::fabs(value));
    std::string digits = d.digits;
    int x = d.exponent - int(digits.size());
    if (int(digits.size()) > limit) {
        const bool up = digits[size_t(limit)] >= '5';
        x += int(digits.size()) - limit;
        digits.resize(size_t(limit));
        for (int i = limit - 1; up; --i) {
            if (i < 0) {
                digits = "1";
                break;
            }
            if (digits[size_t(i)] != '9') {
                ++digits[size_t(i)];
                break;
            }
            digits.pop_back();
            ++x;
        }
    }
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back(), ++x;
    const int n = int(digits.size());
    const int p = x + n;
    if (std::abs(x) <= limit && p <= limit) {
        if (p <= 0) return sign + "." + std::string(size_t(-p), '0') + digits;
        if (n <= p) return sign + digits + std::string(size_t(p - n), '0');
        return sign + digits.substr(0, size_t(p)) + "." + digits.substr(size_t(p));
    }
    const int e = p - 1;
    std::string exponent = std::to_string(std::abs(e));
    if (exponent.size() < 2) exponent = "0" + exponent;
    return sign + digits.substr(0, 1) + (n > 1 ? "." + digits.substr(1) : "") +
           (type == ValueType::Single ? "E" : "D") + (e < 0 ? "-" : "+") + exponent;
}

constexpr int VALUES_PER_KIND = 250000;

TEST(NumberTextProperty, RandomBitPatternsMatchTheReference) {
    std::mt19937_64 random(20261220);
    int compared = 0;
    for (int i = 0; i < VALUES_PER_KIND; ++i) {
        const float single = std::bit_cast<float>(uint32_t(random()));
        if (std::isfinite(single)) {
            ASSERT_EQ(number_to_text(single, ValueType::Single), reference_text(single, ValueType::Single)) << single;
            ++compared;
        }
        const double dbl = std::bit_cast<double>(random());
        if (std::isfinite(dbl)) {
            ASSERT_EQ(number_to_text(dbl, ValueType::Double), reference_text(dbl, ValueType::Double)) << dbl;
            ++compared;
        }
    }
    EXPECT_GT(compared, VALUES_PER_KIND);
}

// Values with few decimal digits sit on the rounding boundaries: halves in the 8th or 17th digit
// and runs of nines.
TEST(NumberTextProperty, DecimalLookingValuesMatchTheReference) {
    std::mt19937_64 random(1);
    std::uniform_int_distribution<int> digit_count(1, 18), exponent(-40, 40);
    for (int i = 0; i < VALUES_PER_KIND; ++i) {
        std::string digits;
        const int count = digit_count(random);
        for (int k = 0; k < count; ++k) digits += char('0' + random() % 10);
        if (random() % 3 == 0) digits.back() = '5';
        if (random() % 5 == 0) digits = std::string(size_t(count), '9');
        const double value = std::stod(digits + "e" + std::to_string(exponent(random)));
        const float single = float(value);
        ASSERT_EQ(number_to_text(value, ValueType::Double), reference_text(value, ValueType::Double)) << digits;
        if (std::isfinite(single)) {
            ASSERT_EQ(number_to_text(single, ValueType::Single), reference_text(single, ValueType::Single)) << digits;
        }
        ASSERT_EQ(number_to_text(-value, ValueType::Double), reference_text(-value, ValueType::Double)) << digits;
    }
}

TEST(NumberTextProperty, ValuesNoArithmeticMakesStillPrint) {
    EXPECT_EQ(number_to_text(double(INFINITY), ValueType::Single), " 3.402823E+38");
    EXPECT_EQ(number_to_text(-double(INFINITY), ValueType::Double), "-1.797693134862316D+308");
    EXPECT_EQ(number_to_text(double(NAN), ValueType::Single), " 0");
}

TEST(NumberTextProperty, AnExactHalfInTheSeventeenthDigitGoesUp) {
    EXPECT_EQ(number_to_text(1000000000000000.5, ValueType::Double), " 1000000000000001");
    EXPECT_EQ(number_to_text(1000000000000001.5, ValueType::Double), " 1000000000000002");
}

}  // namespace
