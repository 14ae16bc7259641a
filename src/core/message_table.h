#pragma once
// The run-time's message table: every fixed text the run-time prints on its own behalf.
//
// The table is read-only bytes in the run-time's own data area in emulated memory:
//
//   offset  size  content
//   0       8     magic "<<FMSG>>", no terminator
//   8       ...   records, no gaps: 16-bit little-endian number, text bytes, one zero byte
//   end     2     terminator number FFFFh
//
// Records are stored in ascending number order, but the lookup does not rely on it. A line
// break inside a text is CR LF. The high byte of a message number is its class (MessageClass).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/memory.h"

namespace basrun::core {

constexpr std::string_view MESSAGE_TABLE_MAGIC = "<<FMSG>>";
constexpr uint16_t MESSAGE_TABLE_TERMINATOR = 0xFFFF;
constexpr size_t MESSAGE_RECORD_COUNT = 77;
constexpr size_t MESSAGE_TABLE_SIZE = 1869;

// Message numbers. A BASIC error n has the text of message 1000h + n.
constexpr uint16_t MSG_BASIC_ERROR_BASE = 0x1000;
constexpr uint16_t MSG_UNPRINTABLE_ERROR = 0x10FF;

constexpr uint16_t MSG_REDO_FROM_START = 0x8000;
constexpr uint16_t MSG_BYTES_FREE = 0x8001;
constexpr uint16_t MSG_RANDOM_SEED_PROMPT = 0x8006;
constexpr uint16_t MSG_GOODBYE = 0x8007;
constexpr uint16_t MSG_REPORT_IN = 0x8008;
constexpr uint16_t MSG_REPORT_OF = 0x8009;
constexpr uint16_t MSG_REPORT_LINE = 0x800A;
constexpr uint16_t MSG_REPORT_MODULE = 0x800B;
constexpr uint16_t MSG_REPORT_AT_ADDRESS = 0x800C;
constexpr uint16_t MSG_BREAK = 0x800D;
constexpr uint16_t MSG_BANNER = 0x8011;

constexpr uint16_t MSG_STRING_SPACE_CORRUPT = 0x9000;
constexpr uint16_t MSG_ERROR_IN_EXE_FILE = 0x9005;
constexpr uint16_t MSG_STOP = 0x9006;
constexpr uint16_t MSG_OUT_OF_STACK = 0x9007;
constexpr uint16_t MSG_NO_LINE_NUMBER = 0x9400;
constexpr uint16_t MSG_REQUIRES_DOS_2_10 = 0x9800;
constexpr uint16_t MSG_INITIALIZATION_ERROR = 0x9801;
constexpr uint16_t MSG_STARTUP_OUT_OF_MEMORY = 0x9802;
constexpr uint16_t MSG_DOS_ARENA_ERROR = 0x9803;
constexpr uint16_t MSG_FAR_HEAP_CORRUPT = 0x9804;

// C-level fatal n is message 9A00h + n, always printed after MSG_C_LEVEL_PREFIX.
constexpr uint16_t MSG_C_LEVEL_BASE = 0x9A00;
constexpr uint16_t MSG_STACK_OVERFLOW = 0x9A00;
constexpr uint16_t MSG_FLOATING_POINT_NOT_LOADED = 0x9A02;
constexpr uint16_t MSG_INTEGER_DIVIDE_BY_ZERO = 0x9A03;
constexpr uint16_t MSG_NO_SPACE_FOR_ARGUMENTS = 0x9A08;
constexpr uint16_t MSG_NO_SPACE_FOR_ENVIRONMENT = 0x9A09;
constexpr uint16_t MSG_ILLEGAL_NEAR_POINTER = 0x9A0C;
constexpr uint16_t MSG_ILLEGAL_FAR_POINTER = 0x9A0D;
constexpr uint16_t MSG_CONTROL_BREAK = 0x9A0E;
constexpr uint16_t MSG_UNEXPECTED_INTERRUPT = 0x9A0F;
constexpr uint16_t MSG_C_LEVEL_PREFIX = 0x9AFF;

constexpr uint16_t MSG_CHAIN_OUT_OF_MEMORY = 0x9B00;
constexpr uint16_t MSG_CHAIN_FILE_FORMAT = 0x9B01;

// The class is the high byte of the number; it decides how a fatal condition ends the program.
enum class MessageClass : uint8_t {
    BasicError = 0x10,
    Informational = 0x80,
    FatalWithLocation = 0x90,
    NoLineNumber = 0x94,
    StartupFatal = 0x98,
    CLevelFatal = 0x9A,
    ChainFailure = 0x9B,
};

// Nothing for a high byte that is no class. A high byte 0 is a bare BASIC error number and
// counts as BasicError, the way print_message reads it; that BASIC error 0 stands for
// MSG_STRING_SPACE_CORRUPT is the error dispatcher's business.
std::optional<MessageClass> message_class(uint16_t number);

constexpr uint16_t basic_error_message(uint8_t error) {
    return uint16_t(MSG_BASIC_ERROR_BASE + error);
}
constexpr uint16_t c_level_message(uint8_t fatal) { return uint16_t(MSG_C_LEVEL_BASE + fatal); }

// A number whose high byte is 0 is a BASIC error number and becomes 1000h + n.
constexpr uint16_t printable_message_number(uint16_t number) {
    return (number >> 8) == 0 ? basic_error_message(uint8_t(number)) : number;
}

struct MessageRecord {
    uint16_t number;
    std::string_view text;
};

// The one source of the texts, in table order; the byte image is built from it.
std::span<const MessageRecord> message_records();

// The whole table as it is stored in the run-time's data area, MESSAGE_TABLE_SIZE bytes.
std::span<const uint8_t> message_table_bytes();

// The first text byte of the record with this number, or {0,0} when there is none. Walks the
// table in emulated memory and never past the end of its 64 KB segment, so a table without
// terminator ends the walk with {0,0} too.
platform::FarAddress message_lookup(platform::Memory& memory, platform::FarAddress table,
                                    uint16_t number);

// The text of the record (without its zero byte), or empty when there is no record.
std::string message_text(platform::Memory& memory, platform::FarAddress table, uint16_t number);

// Writes the message byte by byte through direct_console_output (DOS direct console output:
// standard output, no break check, no translation). A missing number prints "Unprintable
// error" instead.
void print_message(platform::Memory& memory, platform::FarAddress table, uint16_t number,
                   const std::function<void(uint8_t)>& direct_console_output);

}  // namespace basrun::core
