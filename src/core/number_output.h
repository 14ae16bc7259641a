#pragma once
// Numbers as the error report, the line trace and the key line print them.

#include <cstdint>
#include <functional>

namespace basrun::core {

using CharacterOutput = std::function<void(uint8_t)>;

// Decimal digits, most significant first: no sign, no blank, no leading zeros ("0" for 0).
inline void print_decimal(uint16_t value, const CharacterOutput& out) {
    uint8_t digits[5];
    int count = 0;
    do {
        digits[count++] = uint8_t('0' + value % 10);
        value = uint16_t(value / 10);
    } while (value != 0);
    while (count > 0) out(digits[--count]);
}

// Four hexadecimal digits, upper case, high byte first.
inline void print_hex_word(uint16_t value, const CharacterOutput& out) {
    constexpr char DIGITS[] = "0123456789ABCDEF";
    for (int shift = 12; shift >= 0; shift -= 4) out(uint8_t(DIGITS[(value >> shift) & 0xF]));
}

}  // namespace basrun::core
