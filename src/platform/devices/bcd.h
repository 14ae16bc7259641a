#pragma once
// Packed binary-coded decimal, as the timer's BCD counting and the real-time clock use it:
// one decimal digit per nibble, the most significant digit in the high nibble.

#include <cstdint>

namespace basrun::platform {

constexpr uint8_t to_bcd(uint8_t value) { return uint8_t((value / 10 % 10) << 4 | value % 10); }
constexpr uint8_t from_bcd(uint8_t bcd) { return uint8_t((bcd >> 4) * 10 + (bcd & 0x0F)); }
constexpr bool is_bcd(uint8_t bcd) { return (bcd >> 4) <= 9 && (bcd & 0x0F) <= 9; }

constexpr uint16_t to_bcd16(uint16_t value) {
    return uint16_t(to_bcd(uint8_t(value / 100 % 100)) << 8 | to_bcd(uint8_t(value % 100)));
}
constexpr uint16_t from_bcd16(uint16_t bcd) {
    return uint16_t(from_bcd(uint8_t(bcd >> 8)) * 100 + from_bcd(uint8_t(bcd)));
}

}  // namespace basrun::platform
