// The older floating-point format against a reference built from the format's definition
// alone: a value is 1.fraction x 2^(exponent - 129), taken apart and put together with frexp
// and ldexp in extended precision rather than by moving bit fields.

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>

#include "numeric/legacy_float.h"

namespace basrun::numeric {
namespace {

constexpr int BIAS = 129;
constexpr int SINGLE_FRACTION_BITS = 23;
constexpr int DOUBLE_FRACTION_BITS = 55;
constexpr int ROUNDS = 200000;

// The value of an older-format number of `fraction_bits` bits of fraction; an exponent of 0 is
// zero. Exact: at most 56 significant bits, which extended precision holds.
long double reference_value(uint64_t bits, int fraction_bits) {
    const int exponent = int(bits >> (fraction_bits + 1));
    if (exponent == 0) return 0;
    const uint64_t fraction = bits & ((uint64_t(1) << fraction_bits) - 1);
    const bool negative = (bits >> fraction_bits) & 1;
    const long double magnitude = std::ldexp(static_cast<long double>((uint64_t(1) << fraction_bits) | fraction),
                                             exponent - BIAS - fraction_bits);
    return negative ? -magnitude : magnitude;
}

// The older-format bits of a value that has at most `fraction_bits` bits after its leading one:
// nothing at 2^127 and above, zero below `smallest`.
std::optional<uint64_t> reference_bits(long double value, int fraction_bits, long double smallest) {
    if (!std::isfinite(value)) return std::nullopt;
    if (std::fabs(value) < smallest) return 0;
    int exponent = 0;
    const long double mantissa = std::frexp(std::fabs(value), &exponent);  // in [0.5, 1)
    const int power = exponent - 1;                                        // value = 1.f x 2^power
    if (power >= 127) return std::nullopt;
    const auto fraction = uint64_t(std::ldexp(2 * mantissa - 1, fraction_bits));
    const uint64_t sign = std::signbit(value) ? 1 : 0;
    return uint64_t(power + BIAS) << (fraction_bits + 1) | sign << fraction_bits | fraction;
}

constexpr long double SMALLEST_LEGACY = 0x1p-128L;

float single_of(uint32_t bits) { return std::bit_cast<float>(bits); }
double double_of(uint64_t bits) { return std::bit_cast<double>(bits); }

// Random patterns reach every exponent; most doubles lie outside the older range, so half the
// doubles are drawn with an exponent inside it.
class Draws {
public:
    uint32_t any_single() { return uint32_t(m_engine()); }
    uint64_t any_double() {
        const uint64_t bits = m_engine();
        if (bits & 1) return bits;
        const uint64_t exponent = 1023 - 130 + (m_engine() % 260);
        return (bits & ~(uint64_t(0x7FF) << 52)) | exponent << 52;
    }

private:
    std::mt19937_64 m_engine{20260101};
};

constexpr uint32_t SINGLE_EDGES[] = {
    0x00000000, 0x80000000, 0x00000001, 0x007FFFFF, 0x00800000, 0x3F800000, 0xBF800000,
    0x7EFFFFFF, 0x7F000000, 0x7F7FFFFF, 0x7F800000, 0xFF800000, 0x7FC00000, 0x81000000,
};
constexpr uint64_t DOUBLE_EDGES[] = {
    0x0000000000000000, 0x8000000000000000, 0x0000000000000001, 0x000FFFFFFFFFFFFF, 0x3FF0000000000000,
    0xBFF0000000000000, 0x37F0000000000000, 0x37EFFFFFFFFFFFFF, 0x47DFFFFFFFFFFFFF, 0x47E0000000000000,
    0x7FF0000000000000, 0x7FF8000000000000, 0x7FEFFFFFFFFFFFFF, 0xC7DFFFFFFFFFFFFF,
};

// One IEEE pattern into the older format, against the reference, and back unchanged (but for
// the sign of a zero).
template <typename Bits>
void check_to_legacy(Bits ieee, long double value, int fraction_bits, long double smallest,
                     std::optional<Bits> (*to_legacy)(Bits), Bits (*from_legacy)(Bits)) {
    SCOPED_TRACE(testing::Message() << std::hex << ieee);
    const auto expected = reference_bits(value, fraction_bits, smallest);
    const auto legacy = to_legacy(ieee);
    ASSERT_EQ(legacy.has_value(), expected.has_value());
    if (!legacy) return;
    EXPECT_EQ(*legacy, *expected);
    if (*legacy != 0) {
        EXPECT_EQ(from_legacy(*legacy), ieee);
    }
}

// Denormals have no place in the older format.
void check_single_to_legacy(uint32_t ieee) {
    check_to_legacy<uint32_t>(ieee, single_of(ieee), SINGLE_FRACTION_BITS, FLT_MIN, legacy_from_single,
                              single_from_legacy);
}

void check_double_to_legacy(uint64_t ieee) {
    check_to_legacy<uint64_t>(ieee, double_of(ieee), DOUBLE_FRACTION_BITS, SMALLEST_LEGACY, legacy_from_double,
                              double_from_legacy);
}

TEST(LegacyFloatProperty, SinglesIntoTheOlderFormatAndBack) {
    for (const uint32_t edge : SINGLE_EDGES) check_single_to_legacy(edge);
    Draws draws;
    for (int i = 0; i < ROUNDS && !HasFailure(); ++i) check_single_to_legacy(draws.any_single());
}

TEST(LegacyFloatProperty, DoublesIntoTheOlderFormatAndBack) {
    for (const uint64_t edge : DOUBLE_EDGES) check_double_to_legacy(edge);
    Draws draws;
    for (int i = 0; i < ROUNDS && !HasFailure(); ++i) check_double_to_legacy(draws.any_double());
}

// Every older-format pattern is a value; a SINGLE holds it exactly unless it lies below the
// smallest normal SINGLE (exponents 1 and 2), which gives zero; a DOUBLE holds it rounded to
// nearest, ties to even, as the host rounds extended precision.
TEST(LegacyFloatProperty, OlderFormatIntoIeee) {
    Draws draws;
    for (int i = 0; i < ROUNDS && !HasFailure(); ++i) {
        const uint32_t single_bits = draws.any_single();
        const long double single_value = reference_value(single_bits, SINGLE_FRACTION_BITS);
        const float expected_single = std::fabs(single_value) < FLT_MIN ? 0.0f : float(single_value);
        EXPECT_EQ(single_from_legacy(single_bits), std::bit_cast<uint32_t>(expected_single)) << std::hex << single_bits;
        // Whole 64-bit patterns: every exponent byte, every rounding case of the three bits.
        const uint64_t double_bits = draws.any_single() | uint64_t(draws.any_single()) << 32;
        const double expected_double = double(reference_value(double_bits, DOUBLE_FRACTION_BITS));
        EXPECT_EQ(double_from_legacy(double_bits), std::bit_cast<uint64_t>(expected_double)) << std::hex << double_bits;
    }
}

// The rounding cases one by one: below, at and above the half, with an even and an odd last
// kept bit, and the carry of an all-ones fraction into the exponent.
TEST(LegacyFloatProperty, DoubleRoundingCases) {
    const uint64_t one = uint64_t(BIAS) << 56;  // 1.0
    struct Case {
        uint64_t dropped_and_kept;  // the fraction's low bits
        double expected;
    };
    const double ulp = 0x1p-52;
    const Case cases[] = {
        {0b0011, 1.0},       {0b0100, 1.0},           {0b0101, 1.0 + ulp},
        {0b1011, 1.0 + ulp}, {0b1100, 1.0 + 2 * ulp}, {0b1101, 1.0 + 2 * ulp},
    };
    for (const auto& c : cases)
        EXPECT_EQ(double_of(double_from_legacy(one | c.dropped_and_kept)), c.expected) << c.dropped_and_kept;
    EXPECT_EQ(double_of(double_from_legacy(one | ((uint64_t(1) << 55) - 1))), 2.0);
    EXPECT_EQ(double_of(double_from_legacy(one | uint64_t(1) << 55 | 0b100)), -1.0);
}

}  // namespace
}  // namespace basrun::numeric
