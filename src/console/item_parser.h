#pragma once
// parse_item: one string or number read from text, the rules INPUT, INPUT #, READ and VAL share.
// It works on bytes already copied out of emulated memory and raises nothing itself: an error
// comes back as its number for the caller to raise (13 "Type mismatch", 6 "Overflow").
//
//   numbers  blanks, tabs, line feeds and carriage returns inside a decimal number are ignored
//            ("1 2 3" is 123); &H and &O (or & alone) give radix patterns; D and E exponents;
//            a type suffix right after the number (# ! % &); 18 significant digits
//   strings  quoted up to the next quote; unquoted up to a comma, trailing blanks removed

#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>

namespace basrun::console {

// The TYPE_CODE compiled code hands over.
enum class TypeCode : uint8_t { Integer = 2, Long = 20, Single = 4, Double = 8, String = 3 };

// A string item: `length` bytes from `offset` of the parsed text.
struct TextSlice {
    size_t offset = 0;
    size_t length = 0;
    friend bool operator==(const TextSlice&, const TextSlice&) = default;
};

using ItemValue = std::variant<int16_t, int32_t, float, double, TextSlice>;

struct ParsedItem {
    ItemValue value;
    // The first non-blank byte after the item, 0 at the end of the text; `next` is where it lies.
    uint8_t terminator = 0;
    size_t next = 0;
    // 0, or the BASIC error the item raises.
    uint16_t error = 0;
};

// Parses the item that starts at `from` as the target type wants it. The end of `text` and a
// zero byte both end the text.
ParsedItem parse_item(std::span<const uint8_t> text, size_t from, TypeCode target);

}  // namespace basrun::console
