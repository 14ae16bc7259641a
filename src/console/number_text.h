#pragma once
// Numbers as PRINT and STR$ write them: a sign character (blank or "-"), then the digits;
// SINGLE with at most 7 significant digits, DOUBLE with at most 16, in fixed-point form where
// the digits allow it and otherwise with an exponent (E for SINGLE, D for DOUBLE).

#include <cstdint>
#include <string>

namespace basrun::console {

enum class ValueType : uint8_t { Integer, Long, Single, Double, String };

// A magnitude's decimal digits d1..dn (no trailing zeros; "0" for zero) and the exponent e
// of 0.d1..dn x 10^e; the sign separately.
struct DecimalDigits {
    bool negative = false;
    std::string digits;
    int exponent = 0;
};

// The 16 significant digits of `value`, rounded on its exact value with halves going up (as
// adding half a unit in the last place does).
DecimalDigits decimal_digits(double value);

// The integer d1..dn x 10^x rounded to at most `limit` digits: x grows by the digits dropped,
// a carry out of the first digit leaves "1", trailing zeros move into x.
void round_digits(std::string& digits, int& x, int limit);

// No arithmetic makes an infinity or a NaN (overflow is an error first), but POKE can: an
// infinity prints as the type's largest value, a NaN as 0.
double printable_value(double value, ValueType type);

std::string integer_text(int32_t value);
std::string number_to_text(double value, ValueType type);

// Unsigned 32-bit patterns in base 16 or 8, at least one digit.
std::string hex_text(uint32_t pattern);
std::string octal_text(uint32_t pattern);

}  // namespace basrun::console
