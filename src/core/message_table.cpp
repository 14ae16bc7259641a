#include "core/message_table.h"

#include <array>

namespace basrun::core {

namespace {

using platform::FarAddress;
using platform::Memory;

// The banner is four lines; the first three are sized so that the table comes to exactly
// MESSAGE_TABLE_SIZE bytes, the fourth is 48 blanks.
constexpr std::string_view BANNER =
    "basrun run-time module for compiled BASIC programs\r\n"
    "Version 0.1.0\r\n"
    "Runs programs compiled from BASIC source on an emulated PC\r\n"
    "                                                \r\n";

constexpr std::array<MessageRecord, MESSAGE_RECORD_COUNT> RECORDS = {{
    {0x1002, "Syntax error"},
    {0x1003, "RETURN without GOSUB"},
    {0x1004, "Out of DATA"},
    {0x1005, "Illegal function call"},
    {0x1006, "Overflow"},
    {0x1007, "Out of memory"},
    {0x1009, "Subscript out of range"},
    {0x100A, "Duplicate definition"},
    {0x100B, "Division by zero"},
    {0x100D, "Type mismatch"},
    {0x100E, "Out of string space"},
    {0x1010, "String formula too complex"},
    {0x1013, "No RESUME"},
    {0x1014, "RESUME without error"},
    {0x1018, "Device timeout"},
    {0x1019, "Device fault"},
    {0x101B, "Out of paper"},
    {0x1027, "CASE ELSE expected"},
    {0x1028, "Variable required"},
    {0x1032, "FIELD overflow"},
    {0x1033, "Internal error"},
    {0x1034, "Bad file name or number"},
    {0x1035, "File not found"},
    {0x1036, "Bad file mode"},
    {0x1037, "File already open"},
    {0x1038, "FIELD statement active"},
    {0x1039, "Device I/O error"},
    {0x103A, "File already exists"},
    {0x103B, "Bad record length"},
    {0x103D, "Disk full"},
    {0x103E, "Input past end of file"},
    {0x103F, "Bad record number"},
    {0x1040, "Bad file name"},
    {0x1043, "Too many files"},
    {0x1044, "Device unavailable"},
    {0x1045, "Communication-buffer overflow"},
    {0x1046, "Permission denied"},
    {0x1047, "Disk not ready"},
    {0x1048, "Disk-media error"},
    {0x1049, "Advanced feature unavailable"},
    {0x104A, "Rename across disks"},
    {0x104B, "Path/File access error"},
    {0x104C, "Path not found"},
    {MSG_UNPRINTABLE_ERROR, "Unprintable error"},
    {MSG_REDO_FROM_START, "Redo from start"},
    {MSG_BYTES_FREE, "Bytes free\r"},
    {MSG_RANDOM_SEED_PROMPT, "Random-number seed (-32768 to 32767)"},
    {MSG_GOODBYE, "Press enter and say goodbye.   "},
    {MSG_REPORT_IN, " in "},
    {MSG_REPORT_OF, " of "},
    {MSG_REPORT_LINE, "line "},
    {MSG_REPORT_MODULE, "module "},
    {MSG_REPORT_AT_ADDRESS, " at address "},
    {MSG_BREAK, "[-die-]"},
    {MSG_BANNER, BANNER},
    {MSG_STRING_SPACE_CORRUPT, "String space corrupt"},
    {MSG_ERROR_IN_EXE_FILE, "Error in EXE file"},
    {MSG_STOP, "STOP"},
    {MSG_OUT_OF_STACK, "Out of stack space"},
    {MSG_NO_LINE_NUMBER, "No line number in "},
    {MSG_REQUIRES_DOS_2_10, "Requires DOS 2.10 or later"},
    {MSG_INITIALIZATION_ERROR, "Error during run-time initialization"},
    {MSG_STARTUP_OUT_OF_MEMORY, "Out of memory"},
    {MSG_DOS_ARENA_ERROR, "DOS memory-arena error"},
    {MSG_FAR_HEAP_CORRUPT, "Far heap corrupt"},
    {MSG_STACK_OVERFLOW, "R6000\r\n- stack overflow\r\n"},
    {MSG_FLOATING_POINT_NOT_LOADED, "R6002\r\n- floating point not loaded\r\n"},
    {MSG_INTEGER_DIVIDE_BY_ZERO, "R6003\r\n- integer divide by 0\r\n"},
    {MSG_NO_SPACE_FOR_ARGUMENTS, "R6008\r\n- not enough space for arguments\r\n"},
    {MSG_NO_SPACE_FOR_ENVIRONMENT, "R6009\r\n- not enough space for environment\r\n"},
    {MSG_ILLEGAL_NEAR_POINTER, "R6012\r\n- illegal near pointer use\r\n"},
    {MSG_ILLEGAL_FAR_POINTER, "R6013\r\n- illegal far pointer use\r\n"},
    {MSG_CONTROL_BREAK, "R6014\r\n- control-BREAK encountered\r\n"},
    {MSG_UNEXPECTED_INTERRUPT, "R6015\r\n- unexpected interrupt\r\n"},
    {MSG_C_LEVEL_PREFIX, "\r\nrun-time error "},
    {MSG_CHAIN_OUT_OF_MEMORY, "\r\nOut of memory during CHAIN\r\n"},
    {MSG_CHAIN_FILE_FORMAT, "\r\nError in CHAIN file format\r\n"},
}};

constexpr bool records_are_well_formed() {
    for (size_t i = 0; i < RECORDS.size(); ++i) {
        if (RECORDS[i].number == MESSAGE_TABLE_TERMINATOR) return false;
        if (i > 0 && RECORDS[i - 1].number >= RECORDS[i].number) return false;
        if (RECORDS[i].text.find('\0') != std::string_view::npos) return false;
    }
    return true;
}
static_assert(records_are_well_formed(), "records ascend, hold no zero byte, no terminator");

constexpr size_t image_size() {
    size_t size = MESSAGE_TABLE_MAGIC.size() + sizeof(MESSAGE_TABLE_TERMINATOR);
    for (const auto& record : RECORDS) size += sizeof(record.number) + record.text.size() + 1;
    return size;
}
static_assert(image_size() == MESSAGE_TABLE_SIZE);

constexpr std::array<uint8_t, MESSAGE_TABLE_SIZE> build_image() {
    std::array<uint8_t, MESSAGE_TABLE_SIZE> image{};
    size_t at = 0;
    const auto put_word = [&](uint16_t word) {
        image[at++] = uint8_t(word);
        image[at++] = uint8_t(word >> 8);
    };
    for (char c : MESSAGE_TABLE_MAGIC) image[at++] = uint8_t(c);
    for (const auto& record : RECORDS) {
        put_word(record.number);
        for (char c : record.text) image[at++] = uint8_t(c);
        image[at++] = 0;
    }
    put_word(MESSAGE_TABLE_TERMINATOR);
    return image;
}

constexpr std::array<uint8_t, MESSAGE_TABLE_SIZE> IMAGE = build_image();

// The walk stays inside the table's segment; offsets are 32 bits so that reaching its end
// can be told from wrapping to offset 0.
constexpr uint32_t SEGMENT_END = 0x10000;

// Hands each text byte at offset to visit, up to the zero byte. Returns the offset after the
// zero byte, or nothing when the segment ends first.
template <typename Visit>
std::optional<uint32_t> walk_text(Memory& memory, uint16_t segment, uint32_t offset,
                                  const Visit& visit) {
    for (; offset < SEGMENT_END; ++offset) {
        const uint8_t byte = memory.read8(segment, uint16_t(offset));
        if (byte == 0) return offset + 1;
        visit(byte);
    }
    return std::nullopt;
}

constexpr auto IGNORE_BYTE = [](uint8_t) {};

constexpr FarAddress NULL_ADDRESS{0, 0};

}  // namespace

std::optional<MessageClass> message_class(uint16_t number) {
    constexpr MessageClass CLASSES[] = {
        MessageClass::BasicError,   MessageClass::Informational, MessageClass::FatalWithLocation,
        MessageClass::NoLineNumber, MessageClass::StartupFatal,  MessageClass::CLevelFatal,
        MessageClass::ChainFailure,
    };
    const uint8_t high = uint8_t(printable_message_number(number) >> 8);
    for (MessageClass message_class : CLASSES) {
        if (uint8_t(message_class) == high) return message_class;
    }
    return std::nullopt;
}

std::span<const MessageRecord> message_records() { return RECORDS; }

std::span<const uint8_t> message_table_bytes() { return IMAGE; }

FarAddress message_lookup(Memory& memory, FarAddress table, uint16_t number) {
    uint32_t offset = uint32_t(table.offset) + MESSAGE_TABLE_MAGIC.size();
    while (offset + sizeof(uint16_t) <= SEGMENT_END) {
        const uint16_t record = memory.read16(table.segment, uint16_t(offset));
        offset += sizeof(uint16_t);
        // Compared before the terminator test: looking up FFFFh finds the terminator itself.
        if (record == number) {
            if (offset == SEGMENT_END) return NULL_ADDRESS;
            return FarAddress{table.segment, uint16_t(offset)};
        }
        if (record == MESSAGE_TABLE_TERMINATOR) return NULL_ADDRESS;
        const auto next = walk_text(memory, table.segment, offset, IGNORE_BYTE);
        if (!next) return NULL_ADDRESS;
        offset = *next;
    }
    return NULL_ADDRESS;
}

std::string message_text(Memory& memory, FarAddress table, uint16_t number) {
    const FarAddress text = message_lookup(memory, table, number);
    std::string result;
    if (text == NULL_ADDRESS) return result;
    walk_text(memory, text.segment, text.offset, [&](uint8_t byte) { result += char(byte); });
    return result;
}

void print_message(Memory& memory, FarAddress table, uint16_t number,
                   const std::function<void(uint8_t)>& direct_console_output) {
    FarAddress text = message_lookup(memory, table, printable_message_number(number));
    if (text == NULL_ADDRESS) text = message_lookup(memory, table, MSG_UNPRINTABLE_ERROR);
    // Without "Unprintable error" in the table there is nothing left to print.
    if (text == NULL_ADDRESS) return;
    walk_text(memory, text.segment, text.offset, direct_console_output);
}

}  // namespace basrun::core
