#pragma once
// The numbers by which compiled code names run-time routines: indexes into the EntryTable.

#include <cstdint>
#include <vector>

namespace basrun::core {

constexpr uint16_t ROUTINE_COUNT = 321;
// Entries 274 to 314 lie in the C-level code segment; all others in the main code segment.
constexpr uint16_t C_LEVEL_FIRST = 274;
constexpr uint16_t C_LEVEL_LAST = 314;
constexpr bool is_c_level_routine(uint16_t number) {
    return number >= C_LEVEL_FIRST && number <= C_LEVEL_LAST;
}

// After the patch-trap interrupt a number is one byte for 0 to 253, and FFh followed by
// (number - 254) from 254 on. A first byte of FEh is not defined.
constexpr uint8_t ROUTINE_NUMBER_ESCAPE = 0xFF;
constexpr uint8_t ROUTINE_NUMBER_UNDEFINED = 0xFE;
constexpr uint16_t ROUTINE_NUMBER_ONE_BYTE_LIMIT = 254;

inline std::vector<uint8_t> encode_routine_number(uint16_t number) {
    if (number < ROUTINE_NUMBER_ONE_BYTE_LIMIT) return {uint8_t(number)};
    return {ROUTINE_NUMBER_ESCAPE, uint8_t(number - ROUTINE_NUMBER_ONE_BYTE_LIMIT)};
}

namespace routine {
constexpr uint16_t FIXED_STRING_ASSIGN = 0;
constexpr uint16_t DEF_SEG = 17;
constexpr uint16_t DEF_SEG_DEFAULT = 18;
constexpr uint16_t SUB_FRAME_ENTRY = 22;
constexpr uint16_t FRAME_ENTRY = 23;
constexpr uint16_t PEEK = 146;
constexpr uint16_t POKE = 158;
constexpr uint16_t END = 233;
constexpr uint16_t END_OF_MAIN_MODULE = 234;
constexpr uint16_t GOSUB = 236;
constexpr uint16_t SUB_FRAME_ENTRY_UNCHECKED = 237;
constexpr uint16_t FRAME_ENTRY_UNCHECKED = 238;
constexpr uint16_t RETURN = 240;
constexpr uint16_t FRAME_EXIT = 241;
constexpr uint16_t PRINT_C_LEVEL_PREFIX = 273;
constexpr uint16_t STARTUP_ENTRY = 300;
constexpr uint16_t MEMORY_STUB_A = 301;
constexpr uint16_t MEMORY_STUB_B = 302;
constexpr uint16_t EXIT = 304;
constexpr uint16_t EXIT_SECOND_HALF = 305;
constexpr uint16_t EXIT_WITHOUT_ENDING = 307;
constexpr uint16_t FATAL_R6002 = 311;
constexpr uint16_t MESSAGE_LOOKUP = 312;
constexpr uint16_t C_LEVEL_FATAL = 313;
constexpr uint16_t FATAL_R6003 = 314;
constexpr uint16_t ERROR = 198;
constexpr uint16_t ERL = 243;
constexpr uint16_t ERR = 244;
constexpr uint16_t LINE_TRACE = 247;
constexpr uint16_t ON_ERROR_GOTO = 248;
constexpr uint16_t RESUME = 252;
constexpr uint16_t RESUME_LINE = 253;
constexpr uint16_t RESUME_NEXT = 254;
constexpr uint16_t STOP = 264;
constexpr uint16_t TROFF = 267;
constexpr uint16_t TRON = 268;
constexpr uint16_t PRINT_FILE_START = 7;
constexpr uint16_t SPC = 86;
constexpr uint16_t TAB = 88;
constexpr uint16_t LPRINT_START = 114;
constexpr uint16_t WRITE_START = 231;
}  // namespace routine

// The fifteen PRINT item routines: by the item's type (INTEGER, LONG, SINGLE, DOUBLE, STRING),
// then by the separator that follows it.
struct PrintItemRoutines {
    uint16_t comma, semicolon, end;
};
constexpr PrintItemRoutines PRINT_ITEM_ROUTINES[] = {
    {140, 161, 147}, {141, 162, 148}, {143, 163, 150}, {144, 164, 151}, {145, 165, 152},
};

// Numbers that name features this run-time module does not offer (error 73) and the numbers
// that only raise error 5.
constexpr uint16_t FEATURE_NOT_OFFERED[] = {30, 31, 32, 85, 132, 242, 306};
constexpr uint16_t ILLEGAL_FUNCTION_ONLY_FIRST = 269;
constexpr uint16_t ILLEGAL_FUNCTION_ONLY_LAST = 272;

}  // namespace basrun::core
