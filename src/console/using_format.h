#pragma once
// PRINT USING's format strings: the scanner that finds the next field and the literal text
// before it, and the layout of a number in a numeric field.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "console/number_text.h"

namespace basrun::console {

constexpr int USING_MAX_POSITIONS = 24;
// The width of an "&" field: the whole string.
constexpr uint16_t WHOLE_STRING = 0xFFFF;

namespace using_flag {
constexpr uint8_t EXPONENT = 0x01;
constexpr uint8_t LONG_EXPONENT = 0x02;
constexpr uint8_t TRAILING_SIGN = 0x04;
constexpr uint8_t PLUS = 0x08;
constexpr uint8_t DOLLAR = 0x10;
constexpr uint8_t FILL = 0x20;
constexpr uint8_t COMMAS = 0x40;
}  // namespace using_flag

enum class UsingFieldKind : uint8_t { String, Numeric };

struct UsingField {
    UsingFieldKind kind = UsingFieldKind::String;
    uint16_t width = 0;  // string fields
    // Numeric fields: positions before the point, and after it counting the point itself.
    int before = 0;
    int after = 0;
    uint8_t flags = 0;

    bool has(uint8_t flag) const { return (flags & flag) != 0; }
};

enum class ScanOutcome : uint8_t { Field, EndOfFormat, TooWide };

struct ScanResult {
    ScanOutcome outcome = ScanOutcome::EndOfFormat;
    UsingField field;
    size_t next = 0;  // where the scan goes on after the field
};

// Scans `format` from `position` to the next field; the literal text on the way is appended
// to `literals`.
ScanResult scan_next_field(std::span<const uint8_t> format, size_t position, std::string& literals);

// The text of `value` (of `type`: the exponent letter is D for DOUBLE) in a numeric field;
// it starts with "%" when the number does not fit.
std::string format_using_number(double value, ValueType type, const UsingField& field);

}  // namespace basrun::console
