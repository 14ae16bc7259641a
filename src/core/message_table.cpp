/*
 * Builds the message table at compile time and reads such a table back from emulated memory at run
 * time. RECORDS is the source; static assertions check its order and total size, and build_image
 * turns it into the bytes that message_table_bytes hands out. The lookups consult neither RECORDS
 * nor IMAGE: they walk whatever bytes lie at the table address they are given, so the image has to
 * be in emulated memory first. message_text and print_message both find their text through
 * message_lookup and then read it with walk_text.
 */
#include "core/message_table.h"

#include <array>

namespace basrun::core {

namespace {

using platform::FarAddress;
using platform::Memory;
namespace error = abi::error;
namespace message = abi::message;

// The banner is four lines; the first three are sized so that the table comes to exactly
// MESSAGE_TABLE_SIZE bytes, the fourth is 48 blanks.
constexpr std::string_view BANNER =
    "basrun run-time module for compiled BASIC programs\r\n"
    "Version 0.1.0\r\n"
    "Runs programs compiled from BASIC source on an emulated PC\r\n"
    "                                                \r\n";

// A new record goes at its place in number order and needs MESSAGE_RECORD_COUNT raised with it;
// too few entries would leave trailing records numbered 0, which the order check rejects. Any
// change in the length of a text also changes the sum that must equal MESSAGE_TABLE_SIZE.
constexpr std::array<MessageRecord, MESSAGE_RECORD_COUNT> RECORDS = {{
    {basic_error_message(error::SYNTAX_ERROR), "Syntax error"},
    {basic_error_message(error::RETURN_WITHOUT_GOSUB), "RETURN without GOSUB"},
    {basic_error_message(error::OUT_OF_DATA), "Out of DATA"},
    {basic_error_message(error::ILLEGAL_FUNCTION_CALL), "Illegal function call"},
    {basic_error_message(error::OVERFLOW), "Overflow"},
    {basic_error_message(error::OUT_OF_MEMORY), "Out of memory"},
    {basic_error_message(error::SUBSCRIPT_OUT_OF_RANGE), "Subscript out of range"},
    {basic_error_message(error::DUPLICATE_DEFINITION), "Duplicate definition"},
    {basic_error_message(error::DIVISION_BY_ZERO), "Division by zero"},
    {basic_error_message(error::TYPE_MISMATCH), "Type mismatch"},
    {basic_error_message(error::OUT_OF_STRING_SPACE), "Out of string space"},
    {basic_error_message(error::STRING_FORMULA_TOO_COMPLEX), "String formula too complex"},
    {basic_error_message(error::NO_RESUME), "No RESUME"},
    {basic_error_message(error::RESUME_WITHOUT_ERROR), "RESUME without error"},
    {basic_error_message(error::DEVICE_TIMEOUT), "Device timeout"},
    {basic_error_message(error::DEVICE_FAULT), "Device fault"},
    {basic_error_message(error::OUT_OF_PAPER), "Out of paper"},
    {basic_error_message(error::CASE_ELSE_EXPECTED), "CASE ELSE expected"},
    {basic_error_message(error::VARIABLE_REQUIRED), "Variable required"},
    {basic_error_message(error::FIELD_OVERFLOW), "FIELD overflow"},
    {basic_error_message(error::INTERNAL_ERROR), "Internal error"},
    {basic_error_message(error::BAD_FILE_NAME_OR_NUMBER), "Bad file name or number"},
    {basic_error_message(error::FILE_NOT_FOUND), "File not found"},
    {basic_error_message(error::BAD_FILE_MODE), "Bad file mode"},
    {basic_error_message(error::FILE_ALREADY_OPEN), "File already open"},
    {basic_error_message(error::FIELD_STATEMENT_ACTIVE), "FIELD statement active"},
    {basic_error_message(error::DEVICE_IO_ERROR), "Device I/O error"},
    {basic_error_message(error::FILE_ALREADY_EXISTS), "File already exists"},
    {basic_error_message(error::BAD_RECORD_LENGTH), "Bad record length"},
    {basic_error_message(error::DISK_FULL), "Disk full"},
    {basic_error_message(error::INPUT_PAST_END_OF_FILE), "Input past end of file"},
    {basic_error_message(error::BAD_RECORD_NUMBER), "Bad record number"},
    {basic_error_message(error::BAD_FILE_NAME), "Bad file name"},
    {basic_error_message(error::TOO_MANY_FILES), "Too many files"},
    {basic_error_message(error::DEVICE_UNAVAILABLE), "Device unavailable"},
    {basic_error_message(error::COMMUNICATION_BUFFER_OVERFLOW), "Communication-buffer overflow"},
    {basic_error_message(error::PERMISSION_DENIED), "Permission denied"},
    {basic_error_message(error::DISK_NOT_READY), "Disk not ready"},
    {basic_error_message(error::DISK_MEDIA_ERROR), "Disk-media error"},
    {basic_error_message(error::ADVANCED_FEATURE_UNAVAILABLE), "Advanced feature unavailable"},
    {basic_error_message(error::RENAME_ACROSS_DISKS), "Rename across disks"},
    {basic_error_message(error::PATH_FILE_ACCESS_ERROR), "Path/File access error"},
    {basic_error_message(error::PATH_NOT_FOUND), "Path not found"},
    {message::UNPRINTABLE_ERROR, "Unprintable error"},
    {message::REDO_FROM_START, "Redo from start"},
    {message::BYTES_FREE, "Bytes free\r"},
    {message::RANDOM_SEED_PROMPT, "Random-number seed (-32768 to 32767)"},
    {message::GOODBYE, "Press enter and say goodbye.   "},
    {message::REPORT_IN, " in "},
    {message::REPORT_OF, " of "},
    {message::REPORT_LINE, "line "},
    {message::REPORT_MODULE, "module "},
    {message::REPORT_AT_ADDRESS, " at address "},
    {message::BREAK, "[-die-]"},
    {message::BANNER, BANNER},
    {message::STRING_SPACE_CORRUPT, "String space corrupt"},
    {message::ERROR_IN_EXE_FILE, "Error in EXE file"},
    {message::STOP, "STOP"},
    {message::OUT_OF_STACK, "Out of stack space"},
    {message::NO_LINE_NUMBER, "No line number in "},
    {message::REQUIRES_DOS_2_10, "Requires DOS 2.10 or later"},
    {message::INITIALIZATION_ERROR, "Error during run-time initialization"},
    {message::STARTUP_OUT_OF_MEMORY, "Out of memory"},
    {message::DOS_ARENA_ERROR, "DOS memory-arena error"},
    {message::FAR_HEAP_CORRUPT, "Far heap corrupt"},
    {message::STACK_OVERFLOW, "R6000\r\n- stack overflow\r\n"},
    {message::FLOATING_POINT_NOT_LOADED, "R6002\r\n- floating point not loaded\r\n"},
    {message::INTEGER_DIVIDE_BY_ZERO, "R6003\r\n- integer divide by 0\r\n"},
    {message::NO_SPACE_FOR_ARGUMENTS, "R6008\r\n- not enough space for arguments\r\n"},
    {message::NO_SPACE_FOR_ENVIRONMENT, "R6009\r\n- not enough space for environment\r\n"},
    {message::ILLEGAL_NEAR_POINTER, "R6012\r\n- illegal near pointer use\r\n"},
    {message::ILLEGAL_FAR_POINTER, "R6013\r\n- illegal far pointer use\r\n"},
    {message::CONTROL_BREAK, "R6014\r\n- control-BREAK encountered\r\n"},
    {message::UNEXPECTED_INTERRUPT, "R6015\r\n- unexpected interrupt\r\n"},
    {message::C_LEVEL_PREFIX, "\r\nrun-time error "},
    {message::CHAIN_OUT_OF_MEMORY, "\r\nOut of memory during CHAIN\r\n"},
    {message::CHAIN_FILE_FORMAT, "\r\nError in CHAIN file format\r\n"},
}};

constexpr bool records_are_well_formed() {
    for (size_t i = 0; i < RECORDS.size(); ++i) {
        // A record with the terminator's number would end the walk early and hide every record
        // after it.
        if (RECORDS[i].number == MESSAGE_TABLE_TERMINATOR) return false;
        // Strictly ascending, so a duplicate is rejected too; the lookup would only ever find the
        // first of the two.
        if (i > 0 && RECORDS[i - 1].number >= RECORDS[i].number) return false;
        // A zero byte inside a text would cut it short, and the walk would take the bytes after it
        // for the next record's number.
        if (RECORDS[i].text.find('\0') != std::string_view::npos) return false;
    }
    return true;
}
static_assert(records_are_well_formed(), "records ascend, hold no zero byte, no terminator");

// Adds up what build_image writes: the magic, the terminator word, and for each record its number,
// text and zero byte. "STOP" counts 2 + 4 + 1 = 7 bytes.
constexpr size_t image_size() {
    size_t size = MESSAGE_TABLE_MAGIC.size() + sizeof(MESSAGE_TABLE_TERMINATOR);
    for (const auto& record : RECORDS) size += sizeof(record.number) + record.text.size() + 1;
    return size;
}
// Ties the declared size to the texts: with a larger one the image would end in stray zero bytes
// after the terminator, with a smaller one build_image would index past the array.
static_assert(image_size() == MESSAGE_TABLE_SIZE);

constexpr std::array<uint8_t, MESSAGE_TABLE_SIZE> build_image() {
    std::array<uint8_t, MESSAGE_TABLE_SIZE> image{};
    size_t at = 0;
    // Low byte first, the order the lookup's read16 expects: 9007h is stored as 07h, 90h.
    const auto put_word = [&](uint16_t word) {
        image[at++] = uint8_t(word);
        image[at++] = uint8_t(word >> 8);
    };
    for (char c : MESSAGE_TABLE_MAGIC) image[at++] = uint8_t(c);
    for (const auto& record : RECORDS) {
        put_word(record.number);
        for (char c : record.text) image[at++] = uint8_t(c);
        // The array starts out zeroed, but the position still has to move past the text's end
        // byte.
        image[at++] = 0;
    }
    put_word(MESSAGE_TABLE_TERMINATOR);
    return image;
}

// Static storage, so the span over it stays valid for the whole run of the program.
constexpr std::array<uint8_t, MESSAGE_TABLE_SIZE> IMAGE = build_image();

// The walk stays inside the table's segment; offsets are 32 bits so that reaching its end
// can be told from wrapping to offset 0.
constexpr uint32_t SEGMENT_END = 0x10000;

// Hands each text byte at offset to visit, up to the zero byte. Returns the offset after the
// zero byte, or nothing when the segment ends first.
template <typename Visit>
std::optional<uint32_t> walk_text(Memory& memory, uint16_t segment, uint32_t offset, const Visit& visit) {
    for (; offset < SEGMENT_END; ++offset) {
        const uint8_t byte = memory.read8(segment, uint16_t(offset));
        // The result can be 10000h, when the zero byte is the last byte of the segment; a caller
        // must compare it with SEGMENT_END before narrowing it to 16 bits.
        if (byte == 0) return offset + 1;
        visit(byte);
    }
    // The bytes before the segment's end have already gone to visit by now, so a caller that
    // ignores the result keeps a text cut off there.
    return std::nullopt;
}

// For the lookup, which needs only the place where a skipped text ends.
constexpr auto IGNORE_BYTE = [](uint8_t) {};

// Stands for "not found". It cannot be mistaken for a text in a table, because the 8 bytes of
// magic and a 2-byte number come before the first one.
constexpr FarAddress NULL_ADDRESS{0, 0};

}  // namespace

std::optional<MessageClass> message_class(uint16_t number) {
    constexpr MessageClass CLASSES[] = {
        MessageClass::BasicError,   MessageClass::Informational, MessageClass::FatalWithLocation,
        MessageClass::NoLineNumber, MessageClass::StartupFatal,  MessageClass::CLevelFatal,
        MessageClass::ChainFailure,
    };
    // A bare error number is widened first, so 11 becomes 100Bh and gives the high byte 10h,
    // BasicError.
    const uint8_t high = uint8_t(printable_message_number(number) >> 8);
    for (MessageClass message_class : CLASSES) {
        // The high byte is matched against the listed classes instead of being cast, so 91h, say,
        // yields nothing and not an enum value without a name. A new class has to be added to
        // CLASSES as well.
        if (uint8_t(message_class) == high) return message_class;
    }
    return std::nullopt;
}

std::span<const MessageRecord> message_records() { return RECORDS; }

std::span<const uint8_t> message_table_bytes() { return IMAGE; }

// Walks record by record, with offset at a number at the top of each round and at its text after
// the read. In a table at offset 0 the first number is at 8 and "Syntax error" at 10 to 21; its
// zero byte is at 22, so the next number is read at 23.
FarAddress message_lookup(Memory& memory, FarAddress table, uint16_t number) {
    // The table address is that of the magic, not of the first record; the magic is stepped over
    // without being compared.
    uint32_t offset = uint32_t(table.offset) + MESSAGE_TABLE_MAGIC.size();
    // Both bytes of the number must fit: at offset FFFFh the walk stops, since the second byte
    // would lie outside the segment.
    while (offset + sizeof(uint16_t) <= SEGMENT_END) {
        const uint16_t record = memory.read16(table.segment, uint16_t(offset));
        offset += sizeof(uint16_t);
        // Compared before the terminator test: looking up FFFFh finds the terminator itself.
        if (record == number) {
            // The number took the last two bytes of the segment, so there is no room for a text,
            // and narrowing 10000h would give offset 0.
            if (offset == SEGMENT_END) return NULL_ADDRESS;
            return FarAddress{table.segment, uint16_t(offset)};
        }
        if (record == MESSAGE_TABLE_TERMINATOR) return NULL_ADDRESS;
        const auto next = walk_text(memory, table.segment, offset, IGNORE_BYTE);
        if (!next) return NULL_ADDRESS;
        // This may be SEGMENT_END, which the loop condition then turns into "not found".
        offset = *next;
    }
    return NULL_ADDRESS;
}

// Takes the number as it stands, without the widening print_message does: BASIC error 11 has to be
// asked for as 100Bh.
std::string message_text(Memory& memory, FarAddress table, uint16_t number) {
    const FarAddress text = message_lookup(memory, table, number);
    std::string result;
    // Without this test the walk would start at 0:0 and return the bytes found there as text.
    if (text == NULL_ADDRESS) return result;
    walk_text(memory, text.segment, text.offset, [&](uint8_t byte) { result += char(byte); });
    return result;
}

void print_message(Memory& memory, FarAddress table, uint16_t number,
                   const std::function<void(uint8_t)>& direct_console_output) {
    // The fallback comes after the widening, so a bare error number gets its own text when the
    // table has one, and "Unprintable error" only when it has not.
    FarAddress text = message_lookup(memory, table, printable_message_number(number));
    if (text == NULL_ADDRESS) text = message_lookup(memory, table, message::UNPRINTABLE_ERROR);
    // Without "Unprintable error" in the table there is nothing left to print.
    if (text == NULL_ADDRESS) return;
    // The zero byte is not passed on, and a CR LF in the text arrives as two separate calls.
    walk_text(memory, text.segment, text.offset, direct_console_output);
}

}  // namespace basrun::core
