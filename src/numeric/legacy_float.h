#pragma once
// LegacyFloat, the older BASIC floating-point format, to and from IEEE. Both sides are bit
// patterns read little-endian, byte 0 lowest:
//
//   single  bits 0-22 fraction, bit 23 sign, bits 24-31 exponent (bias 129)
//   double  bits 0-54 fraction, bit 55 sign, bits 56-63 exponent (bias 129)
//
// The value is 1.fraction x 2^(exponent - 129); an exponent of 0 is zero, whatever the other
// bits hold.

#include <cstdint>
#include <optional>

namespace basrun::numeric {

// Nothing when the magnitude is 2^127 or more (infinities and NaNs too): the older format
// cannot hold it. Zero and denormals become zero.
std::optional<uint32_t> legacy_from_single(uint32_t ieee);
// Magnitudes below 2^-128 become zero; the fraction gains three zero bits.
std::optional<uint64_t> legacy_from_double(uint64_t ieee);

// Exponents 0 to 2 lie below the smallest normal SINGLE and give zero.
uint32_t single_from_legacy(uint32_t legacy);
// The 55-bit fraction rounded to 52 bits, ties to even.
uint64_t double_from_legacy(uint64_t legacy);

}  // namespace basrun::numeric
