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
// break inside a text is CR LF. The message numbers are abi/errors.h's; the high byte of a
// number is its class (MessageClass).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "abi/errors.h"
#include "platform/memory.h"

namespace basrun::core {

constexpr std::string_view MESSAGE_TABLE_MAGIC = "<<FMSG>>";
constexpr uint16_t MESSAGE_TABLE_TERMINATOR = 0xFFFF;
constexpr size_t MESSAGE_RECORD_COUNT = 77;
constexpr size_t MESSAGE_TABLE_SIZE = 1869;

using abi::basic_error_message;
using abi::c_level_message;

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
// abi::message::STRING_SPACE_CORRUPT is the error dispatcher's business.
std::optional<MessageClass> message_class(uint16_t number);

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
platform::FarAddress message_lookup(platform::Memory& memory, platform::FarAddress table, uint16_t number);

// The text of the record (without its zero byte), or empty when there is no record.
std::string message_text(platform::Memory& memory, platform::FarAddress table, uint16_t number);

// Writes the message byte by byte through direct_console_output (DOS direct console output:
// standard output, no break check, no translation). A missing number prints "Unprintable
// error" instead.
void print_message(platform::Memory& memory, platform::FarAddress table, uint16_t number,
                   const std::function<void(uint8_t)>& direct_console_output);

}  // namespace basrun::core
