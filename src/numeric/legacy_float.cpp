/*
 * Converts SINGLE and DOUBLE bit patterns between IEEE and the older format with integer
 * operations alone. Each function tests the exponent first, then moves it by the difference
 * between the two biases and puts the sign in its new place. Values too small for the target
 * become a zero without a sign.
 */
#include "numeric/legacy_float.h"

namespace basrun::numeric {

namespace {

constexpr int LEGACY_BIAS = 129;

constexpr uint32_t SINGLE_FRACTION_MASK = (uint32_t(1) << 23) - 1;
constexpr int SINGLE_BIAS = 127;
constexpr uint32_t SINGLE_EXPONENT_LIMIT = 254;  // 2^127: beyond the older format
constexpr int SINGLE_BIAS_GAP = LEGACY_BIAS - SINGLE_BIAS;

constexpr uint64_t DOUBLE_FRACTION_MASK = (uint64_t(1) << 52) - 1;
constexpr int DOUBLE_BIAS = 1023;
constexpr int LEGACY_DOUBLE_FRACTION_BITS = 55;
constexpr uint64_t LEGACY_DOUBLE_FRACTION_MASK = (uint64_t(1) << LEGACY_DOUBLE_FRACTION_BITS) - 1;
constexpr int EXTRA_FRACTION_BITS = LEGACY_DOUBLE_FRACTION_BITS - 52;
constexpr uint64_t HALF_OF_EXTRA = uint64_t(1) << (EXTRA_FRACTION_BITS - 1);
// The unbiased exponents the older format holds.
constexpr int LOWEST_POWER = 1 - LEGACY_BIAS, HIGHEST_POWER = 255 - LEGACY_BIAS;

}  // namespace

std::optional<uint32_t> legacy_from_single(uint32_t ieee) {
    const uint32_t exponent = (ieee >> 23) & 0xFF;
    if (exponent >= SINGLE_EXPONENT_LIMIT) return std::nullopt;
    if (exponent == 0) return 0;
    const uint32_t sign = ieee >> 31;
    // 1.0 is 3F800000h: its exponent 127 becomes 129, giving 81000000h. The largest exponent let
    // through, 253, becomes 255 and still fits the eight bits.
    return (exponent + SINGLE_BIAS_GAP) << 24 | sign << 23 | (ieee & SINGLE_FRACTION_MASK);
}

std::optional<uint64_t> legacy_from_double(uint64_t ieee) {
    const int power = int((ieee >> 52) & 0x7FF) - DOUBLE_BIAS;
    if (power > HIGHEST_POWER) return std::nullopt;
    // Zero and denormals have an exponent field of 0, thus a power of -1023, and leave here too.
    if (power < LOWEST_POWER) return 0;
    const uint64_t sign = ieee >> 63;
    return uint64_t(power + LEGACY_BIAS) << 56 | sign << 55 | (ieee & DOUBLE_FRACTION_MASK) << EXTRA_FRACTION_BITS;
}

uint32_t single_from_legacy(uint32_t legacy) {
    const uint32_t exponent = legacy >> 24;
    if (exponent <= uint32_t(SINGLE_BIAS_GAP)) return 0;
    const uint32_t sign = (legacy >> 23) & 1;
    return sign << 31 | (exponent - SINGLE_BIAS_GAP) << 23 | (legacy & SINGLE_FRACTION_MASK);
}

uint64_t double_from_legacy(uint64_t legacy) {
    // For exponents below 129 the unsigned subtraction further down wraps, and adding 1023 brings
    // it back: 1 ends as 895.
    const uint64_t exponent = legacy >> 56;
    if (exponent == 0) return 0;
    const uint64_t sign = (legacy >> 55) & 1;
    const uint64_t fraction = legacy & LEGACY_DOUBLE_FRACTION_MASK;
    const uint64_t kept = fraction >> EXTRA_FRACTION_BITS, dropped = fraction & ((HALF_OF_EXTRA << 1) - 1);
    // The three dropped bits are worth 0 to 7 and half is 4. At exactly 4 an odd kept fraction
    // goes up and an even one stays.
    const bool round_up = dropped > HALF_OF_EXTRA || (dropped == HALF_OF_EXTRA && (kept & 1) != 0);
    // A fraction that rounds up past all ones carries into the exponent, as it should.
    const uint64_t magnitude = (exponent - LEGACY_BIAS + DOUBLE_BIAS) << 52 | kept;
    return sign << 63 | (magnitude + (round_up ? 1 : 0));
}

}  // namespace basrun::numeric
