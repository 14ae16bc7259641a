#pragma once
// The numbers of BASIC errors, as ERR reports them and ERROR n raises them, and the numbers of
// the run-time's messages: a message number's high byte is its class, and BASIC error n has
// the text of message 1000h + n.

#include <cstdint>

namespace basrun::abi {

namespace error {
enum Code : uint8_t {
    STRING_SPACE_CORRUPT = 0,  // raised as 0, reported as message 9000h
    SYNTAX_ERROR = 2,
    RETURN_WITHOUT_GOSUB = 3,
    OUT_OF_DATA = 4,
    ILLEGAL_FUNCTION_CALL = 5,
    OVERFLOW = 6,
    OUT_OF_MEMORY = 7,
    SUBSCRIPT_OUT_OF_RANGE = 9,
    DUPLICATE_DEFINITION = 10,
    DIVISION_BY_ZERO = 11,
    TYPE_MISMATCH = 13,
    OUT_OF_STRING_SPACE = 14,
    STRING_FORMULA_TOO_COMPLEX = 16,
    NO_RESUME = 19,
    RESUME_WITHOUT_ERROR = 20,
    DEVICE_TIMEOUT = 24,
    DEVICE_FAULT = 25,
    OUT_OF_PAPER = 27,
    CASE_ELSE_EXPECTED = 39,
    VARIABLE_REQUIRED = 40,
    FIELD_OVERFLOW = 50,
    INTERNAL_ERROR = 51,
    BAD_FILE_NAME_OR_NUMBER = 52,
    FILE_NOT_FOUND = 53,
    BAD_FILE_MODE = 54,
    FILE_ALREADY_OPEN = 55,
    FIELD_STATEMENT_ACTIVE = 56,
    DEVICE_IO_ERROR = 57,
    FILE_ALREADY_EXISTS = 58,
    BAD_RECORD_LENGTH = 59,
    DISK_FULL = 61,
    INPUT_PAST_END_OF_FILE = 62,
    BAD_RECORD_NUMBER = 63,
    BAD_FILE_NAME = 64,
    TOO_MANY_FILES = 67,
    DEVICE_UNAVAILABLE = 68,
    COMMUNICATION_BUFFER_OVERFLOW = 69,
    PERMISSION_DENIED = 70,
    DISK_NOT_READY = 71,
    DISK_MEDIA_ERROR = 72,
    ADVANCED_FEATURE_UNAVAILABLE = 73,
    RENAME_ACROSS_DISKS = 74,
    PATH_FILE_ACCESS_ERROR = 75,
    PATH_NOT_FOUND = 76,
    UNPRINTABLE_ERROR = 255,  // the text every number without one of its own prints
};
}  // namespace error

namespace message {
enum Number : uint16_t {
    BASIC_ERROR_BASE = 0x1000,
    UNPRINTABLE_ERROR = BASIC_ERROR_BASE + error::UNPRINTABLE_ERROR,

    REDO_FROM_START = 0x8000,
    BYTES_FREE = 0x8001,
    RANDOM_SEED_PROMPT = 0x8006,
    GOODBYE = 0x8007,
    REPORT_IN = 0x8008,
    REPORT_OF = 0x8009,
    REPORT_LINE = 0x800A,
    REPORT_MODULE = 0x800B,
    REPORT_AT_ADDRESS = 0x800C,
    BREAK = 0x800D,
    BANNER = 0x8011,

    STRING_SPACE_CORRUPT = 0x9000,
    ERROR_IN_EXE_FILE = 0x9005,
    STOP = 0x9006,
    OUT_OF_STACK = 0x9007,
    NO_LINE_NUMBER = 0x9400,
    REQUIRES_DOS_2_10 = 0x9800,
    INITIALIZATION_ERROR = 0x9801,
    STARTUP_OUT_OF_MEMORY = 0x9802,
    DOS_ARENA_ERROR = 0x9803,
    FAR_HEAP_CORRUPT = 0x9804,

    // C-level fatal n is message 9A00h + n, always printed after C_LEVEL_PREFIX.
    C_LEVEL_BASE = 0x9A00,
    STACK_OVERFLOW = 0x9A00,
    FLOATING_POINT_NOT_LOADED = 0x9A02,
    INTEGER_DIVIDE_BY_ZERO = 0x9A03,
    NO_SPACE_FOR_ARGUMENTS = 0x9A08,
    NO_SPACE_FOR_ENVIRONMENT = 0x9A09,
    ILLEGAL_NEAR_POINTER = 0x9A0C,
    ILLEGAL_FAR_POINTER = 0x9A0D,
    CONTROL_BREAK = 0x9A0E,
    UNEXPECTED_INTERRUPT = 0x9A0F,
    C_LEVEL_PREFIX = 0x9AFF,

    CHAIN_OUT_OF_MEMORY = 0x9B00,
    CHAIN_FILE_FORMAT = 0x9B01,
};
}  // namespace message

constexpr uint16_t basic_error_message(uint8_t error) { return uint16_t(message::BASIC_ERROR_BASE + error); }
constexpr uint16_t c_level_message(uint8_t fatal) { return uint16_t(message::C_LEVEL_BASE + fatal); }

}  // namespace basrun::abi
