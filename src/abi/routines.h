#pragma once
// The run-time routines by number, from routines.def: the constants compiled code and the
// run-time both name them by, the table that says what each one takes and gives, and the
// patch-trap encoding of a number.

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace basrun::abi {

// How a value travels between compiled code and a routine. As an argument it is pushed on the
// word stack unless said otherwise; as a result it is left in AX (DX:AX for two words).
enum class Kind : uint8_t {
    None,         // no value: no argument, or a routine that returns nothing
    Word,         // 16 bits: an INTEGER, a code, a count, a flag word, a code offset
    Long,         // 32 bits: a LONG
    Single,       // a SINGLE by value on the word stack
    Double,       // a DOUBLE by value on the word stack
    Descriptor,   // the near address of a string descriptor; as a result, a temporary's
    Near,         // the near address of a variable: an array descriptor
    Far,          // a far address, segment pushed first
    FixedString,  // a far address and a length; length 0: the far address names a descriptor
    Optional,     // a present flag, then a 16-bit value
    Words,        // a run of 16-bit words whose count another argument, or CX, gives
    Inline,       // data placed right after the call instruction (a JumpList)
    FloatStack,   // on the floating-point stack
    Accumulator,  // result: the near address of the value in the numeric accumulator
    Flags,        // result: an order in FLAGS, as a compare instruction leaves it
    Jump,         // result: execution goes on elsewhere than after the call
    NoReturn,     // result: the routine never returns
};

// The kinds' names, as docs/runtime.md writes them.
constexpr std::string_view KIND_NAMES[] = {
    "None",     "Word",  "Long",   "Single",     "Double",      "Descriptor", "Near", "Far",      "FixedString",
    "Optional", "Words", "Inline", "FloatStack", "Accumulator", "Flags",      "Jump", "NoReturn",
};
static_assert(std::size(KIND_NAMES) == size_t(Kind::NoReturn) + 1);
constexpr std::string_view kind_name(Kind kind) { return KIND_NAMES[size_t(kind)]; }

// Which code segment a routine lies in; the EntryTable holds only its offset.
enum class Segment : uint8_t { Main, CLevel };
constexpr std::string_view segment_name(Segment segment) { return segment == Segment::Main ? "main" : "C-level"; }

constexpr uint16_t ROUTINE_COUNT = 325;
constexpr uint16_t C_LEVEL_FIRST = 274;
constexpr uint16_t C_LEVEL_LAST = 314;
constexpr bool is_c_level_routine(uint16_t number) { return number >= C_LEVEL_FIRST && number <= C_LEVEL_LAST; }
constexpr Segment segment_of(uint16_t number) { return is_c_level_routine(number) ? Segment::CLevel : Segment::Main; }

constexpr size_t MAX_ROUTINE_ARGUMENTS = 8;

struct RoutineInfo {
    uint16_t number;
    std::string_view name;  // the constant's name
    Segment segment;
    std::string_view description;  // what the routine is, for people
    Kind result;
    std::array<Kind, MAX_ROUTINE_ARGUMENTS> arguments;  // in push order, then None

    constexpr bool takes(Kind kind) const {
        for (const Kind argument : arguments)
            if (argument == kind) return true;
        return false;
    }
    constexpr size_t argument_count() const {
        size_t count = 0;
        while (count < arguments.size() && arguments[count] != Kind::None) ++count;
        return count;
    }
};

namespace routine {
#define BASRUN_ROUTINE(number, name, ...) constexpr uint16_t name = number;
#include "abi/routines.def"
#undef BASRUN_ROUTINE
}  // namespace routine

// Indexed by number.
constexpr auto ROUTINES = [] {
    using enum Kind;
    using enum Segment;
    return std::array<RoutineInfo, ROUTINE_COUNT>{{
#define BASRUN_ROUTINE(number, name, segment, description, result, ...) \
    {number, #name, segment, description, result, {__VA_ARGS__}},
#include "abi/routines.def"
#undef BASRUN_ROUTINE
    }};
}();

constexpr bool routines_are_numbered_in_their_segments() {
    for (uint16_t i = 0; i < ROUTINE_COUNT; ++i)
        if (ROUTINES[i].number != i || ROUTINES[i].segment != segment_of(i)) return false;
    return true;
}
static_assert(routines_are_numbered_in_their_segments(),
              "routines.def: the numbers run from 0 in order, each in its segment");

constexpr const RoutineInfo& routine_info(uint16_t number) { return ROUTINES.at(number); }

// The fifteen PRINT item routines: by the item's type (INTEGER, LONG, SINGLE, DOUBLE, STRING),
// then by the separator that follows it.
struct PrintItemRoutines {
    uint16_t comma, semicolon, end;
};
constexpr PrintItemRoutines PRINT_ITEM_ROUTINES[] = {
    {routine::PRINT_INTEGER_COMMA, routine::PRINT_INTEGER_SEMICOLON, routine::PRINT_INTEGER_END},
    {routine::PRINT_LONG_COMMA, routine::PRINT_LONG_SEMICOLON, routine::PRINT_LONG_END},
    {routine::PRINT_SINGLE_COMMA, routine::PRINT_SINGLE_SEMICOLON, routine::PRINT_SINGLE_END},
    {routine::PRINT_DOUBLE_COMMA, routine::PRINT_DOUBLE_SEMICOLON, routine::PRINT_DOUBLE_END},
    {routine::PRINT_STRING_COMMA, routine::PRINT_STRING_SEMICOLON, routine::PRINT_STRING_END},
};

// Numbers that name features this run-time module does not offer (error 73), and those that
// only raise error 5.
constexpr uint16_t FEATURE_NOT_OFFERED[] = {
    routine::NOT_OFFERED_30,  routine::NOT_OFFERED_31,  routine::NOT_OFFERED_32,  routine::NOT_OFFERED_85,
    routine::NOT_OFFERED_132, routine::NOT_OFFERED_242, routine::NOT_OFFERED_306,
};
constexpr uint16_t ILLEGAL_FUNCTION_ONLY[] = {
    routine::ILLEGAL_FUNCTION_269,
    routine::ILLEGAL_FUNCTION_270,
    routine::ILLEGAL_FUNCTION_271,
    routine::ILLEGAL_FUNCTION_272,
};

// After the patch-trap interrupt a number is one byte for 0 to 253, and FFh followed by
// (number - 254) from 254 on. A first byte of FEh is not defined.
constexpr uint8_t ROUTINE_NUMBER_ESCAPE = 0xFF;
constexpr uint8_t ROUTINE_NUMBER_UNDEFINED = 0xFE;
constexpr uint16_t ROUTINE_NUMBER_ONE_BYTE_LIMIT = 254;

inline std::vector<uint8_t> encode_routine_number(uint16_t number) {
    if (number < ROUTINE_NUMBER_ONE_BYTE_LIMIT) return {uint8_t(number)};
    return {ROUTINE_NUMBER_ESCAPE, uint8_t(number - ROUTINE_NUMBER_ONE_BYTE_LIMIT)};
}

struct EncodedRoutineNumber {
    uint16_t number;
    uint8_t bytes;  // 1 or 2
};

// The number written at the start of `bytes`, or nothing when they hold no routine number.
constexpr std::optional<EncodedRoutineNumber> decode_routine_number(std::span<const uint8_t> bytes) {
    if (bytes.empty() || bytes[0] == ROUTINE_NUMBER_UNDEFINED) return std::nullopt;
    if (bytes[0] != ROUTINE_NUMBER_ESCAPE) return EncodedRoutineNumber{bytes[0], 1};
    if (bytes.size() < 2) return std::nullopt;
    const uint16_t number = uint16_t(ROUTINE_NUMBER_ONE_BYTE_LIMIT + bytes[1]);
    if (number >= ROUTINE_COUNT) return std::nullopt;
    return EncodedRoutineNumber{number, 2};
}

}  // namespace basrun::abi
