/*
 * Checks the run-time's message table against a hand-written list of numbers and texts. The raw
 * bytes, taken directly and from a loaded module's memory, are split into records by a small
 * host-side reader. The lookup, text and print functions then run on a copy placed in emulated
 * memory, and on small hand-made tables for record order, a missing fallback and a missing
 * terminator. Classification by number is tested without a table. A record added to the table has
 * to be entered in the list at the same position, and the fixed byte size and record count change
 * with it.
 */
#include "core/message_table.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "abi/errors.h"
#include "abi/routines.h"
#include "core/runtime.h"
#include "support/runtime_fixture.h"

using namespace basrun::core;
using basrun::abi::message::BANNER;
using basrun::platform::FarAddress;
using basrun::platform::Memory;

namespace {

// Pairs a message number with the text it must yield. The banner's entry has an empty text, so
// loops over the list branch on its number before comparing texts.
struct ExpectedMessage {
    uint16_t number;
    std::string_view text;
};

// Every record in table order, written out independently of the implementation.
// The banner (8011h) is ours and is checked by its shape instead.
const ExpectedMessage EXPECTED[] = {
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
    {0x10FF, "Unprintable error"},
    {0x8000, "Redo from start"},
    {0x8001, "Bytes free\r"},
    {0x8006, "Random-number seed (-32768 to 32767)"},
    {0x8007, "Press enter and say goodbye.   "},
    {0x8008, " in "},
    {0x8009, " of "},
    {0x800A, "line "},
    {0x800B, "module "},
    {0x800C, " at address "},
    {0x800D, "[-die-]"},
    {BANNER, ""},
    {0x9000, "String space corrupt"},
    {0x9005, "Error in EXE file"},
    {0x9006, "STOP"},
    {0x9007, "Out of stack space"},
    {0x9400, "No line number in "},
    {0x9800, "Requires DOS 2.10 or later"},
    {0x9801, "Error during run-time initialization"},
    {0x9802, "Out of memory"},
    {0x9803, "DOS memory-arena error"},
    {0x9804, "Far heap corrupt"},
    {0x9A00, "R6000\r\n- stack overflow\r\n"},
    {0x9A02, "R6002\r\n- floating point not loaded\r\n"},
    {0x9A03, "R6003\r\n- integer divide by 0\r\n"},
    {0x9A08, "R6008\r\n- not enough space for arguments\r\n"},
    {0x9A09, "R6009\r\n- not enough space for environment\r\n"},
    {0x9A0C, "R6012\r\n- illegal near pointer use\r\n"},
    {0x9A0D, "R6013\r\n- illegal far pointer use\r\n"},
    {0x9A0E, "R6014\r\n- control-BREAK encountered\r\n"},
    {0x9A0F, "R6015\r\n- unexpected interrupt\r\n"},
    {0x9AFF, "\r\nrun-time error "},
    {0x9B00, "\r\nOut of memory during CHAIN\r\n"},
    {0x9B01, "\r\nError in CHAIN file format\r\n"},
};

// One record as read from the bytes. The text is an owned copy without its closing zero, so it
// stays valid after the image is gone.
struct ParsedRecord {
    uint16_t number;
    std::string text;
};

// Reads the byte image on the host side, without the code under test.
std::vector<ParsedRecord> parse_image(std::span<const uint8_t> image) {
    std::vector<ParsedRecord> records;
    // The first eight bytes are the "<<FMSG>>" magic, which the callers compare themselves;
    // records start right behind it.
    size_t at = 8;
    while (at + 2 <= image.size()) {
        // Numbers are stored low byte first: the bytes 02 10 give 0x1002.
        const uint16_t number = uint16_t(image[at] | (image[at + 1] << 8));
        at += 2;
        // The position has already moved past these two bytes, so when the terminator closes the
        // image it now equals the image size, which the check after the loop relies on.
        if (number == 0xFFFF) break;
        ParsedRecord record{number, {}};
        while (at < image.size() && image[at] != 0) record.text += char(image[at++]);
        // Steps over the zero byte that ends the text. If the image ran out inside a text, this
        // puts the position one past the size and the check below fails.
        ++at;
        records.push_back(record);
    }
    EXPECT_EQ(at, image.size()) << "the terminator must be the last two bytes";
    return records;
}

// Tests the banner by form: four lines, each closed by CR LF and at most 80 characters long, with
// the product name in the first, a version in the second and 48 blanks in the fourth. Of the third
// line only the general line rules are checked.
void expect_banner_shape(const std::string& banner) {
    std::vector<std::string> lines;
    size_t start = 0;
    // Each pass cuts off one line and moves the start behind its CR LF. Text after the last CR LF
    // is not collected, so the start then stays short of the banner's size and the next check
    // reports it.
    for (size_t end; (end = banner.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(banner.substr(start, end - start));
    }
    EXPECT_EQ(start, banner.size()) << "every banner line ends with CR LF";
    // Must be fatal because the lines are indexed up to 3 below. Being an ASSERT in a helper, it
    // leaves only this function; the calling test goes on.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(lines[0].find("basrun"), std::string::npos);
    EXPECT_NE(lines[1].find("Version "), std::string::npos);
    EXPECT_EQ(lines[3], std::string(48, ' '));
    for (const auto& line : lines) {
        // Splitting consumed only complete CR LF pairs, so a CR or LF still inside a line stood
        // alone.
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "a lone CR or LF";
        EXPECT_LE(line.size(), 80u) << line;
    }
}

TEST(MessageTableImage, LayoutAndEveryRecord) {
    const auto image = message_table_bytes();
    // The size is settled first, since the following checks index the first eight and the last two
    // bytes. It covers the magic, the records with their numbers and zero bytes, and the
    // terminator.
    ASSERT_EQ(image.size(), 1869u);
    EXPECT_EQ(std::string(image.begin(), image.begin() + 8), "<<FMSG>>");
    EXPECT_EQ(image[image.size() - 2], 0xFF);
    EXPECT_EQ(image[image.size() - 1], 0xFF);

    const auto records = parse_image(image);
    // Equal counts are required before the loop, which uses one index for both lists.
    ASSERT_EQ(records.size(), std::size(EXPECTED));
    // Pins the count itself, so dropping a record from both the table and the expected list still
    // fails.
    ASSERT_EQ(records.size(), 77u);
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].number, EXPECTED[i].number) << "record " << i;
        if (EXPECTED[i].number == BANNER) {
            expect_banner_shape(records[i].text);
        } else {
            EXPECT_EQ(records[i].text, EXPECTED[i].text) << std::hex << EXPECTED[i].number;
        }
    }
}

// The table the loaded run-time module carries, read back from its memory.
TEST(MessageTableImage, TheLoadedModuleCarriesEveryRecord) {
    // The program does nothing but end; running it is enough to have the run-time module loaded
    // and its memory readable afterwards.
    auto run = basrun::testing::run_main([](basrun::testing::ModuleCode& m) { m.call(basrun::abi::routine::END); });
    ASSERT_EQ(run->report.error, "");
    const FarAddress table = run->session->runtime()->message_table();
    std::vector<uint8_t> image(MESSAGE_TABLE_SIZE);
    // Copies the table byte by byte out of the emulated machine. The offset is computed in 16
    // bits, as an address within one segment is.
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = run->session->machine().memory().read8(table.segment, uint16_t(table.offset + i));
    EXPECT_EQ(std::string(image.begin(), image.begin() + 8), "<<FMSG>>");
    const auto records = parse_image(image);
    ASSERT_EQ(records.size(), std::size(EXPECTED));
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].number, EXPECTED[i].number) << "record " << i;
        // For the banner only number and position are compared here; its form is tested on the
        // directly obtained image.
        if (EXPECTED[i].number != BANNER) {
            EXPECT_EQ(records[i].text, EXPECTED[i].text) << std::hex << EXPECTED[i].number;
        }
    }
}

// The table at a segment:offset with a non-zero offset, as in the run-time's
// data area.
class MessageTableInMemory : public ::testing::Test {
protected:
    // With both parts non-zero, code that ignored the table's offset, or returned offsets relative
    // to the table, would give wrong addresses in these tests.
    static constexpr FarAddress TABLE{0x2345, 0x0123};

    // GoogleTest builds a new fixture object for each test, so each one starts with new memory
    // holding a fresh copy of the table.
    void SetUp() override { memory.write_bytes(TABLE.segment, TABLE.offset, message_table_bytes()); }

    // Collects the bytes that printing hands to its output callback, so a test can compare them as
    // one string.
    std::string printed(uint16_t number) {
        std::string out;
        print_message(memory, TABLE, number, [&](uint8_t byte) { out += char(byte); });
        return out;
    }

    Memory memory;
};

TEST_F(MessageTableInMemory, LookupFindsEveryText) {
    for (const auto& expected : EXPECTED) {
        const std::string text = message_text(memory, TABLE, expected.number);
        if (expected.number == BANNER) {
            expect_banner_shape(text);
        } else {
            EXPECT_EQ(text, expected.text) << std::hex << expected.number;
        }
    }
}

TEST_F(MessageTableInMemory, LookupPointsJustAfterTheNumber) {
    // Eight bytes of magic and two of number put the first text at offset 0x012D. The second is 15
    // bytes further on, at 0x013C: twelve characters, a zero byte and the next number.
    EXPECT_EQ(message_lookup(memory, TABLE, 0x1002), (FarAddress{0x2345, 0x0123 + 10}));
    // "Syntax error" and its zero byte, then the next number.
    EXPECT_EQ(message_lookup(memory, TABLE, 0x1003), (FarAddress{0x2345, 0x0123 + 10 + 13 + 2}));
    // The number is compared before the terminator test, so FFFFh "finds" the
    // terminator.
    EXPECT_EQ(message_lookup(memory, TABLE, 0xFFFF), (FarAddress{0x2345, 0x0123 + 1869}));
}

TEST_F(MessageTableInMemory, NumbersWithoutRecordAreNull) {
    // Bare BASIC error numbers are not turned into 10xxh by the lookup, only by
    // printing.
    const uint16_t missing[] = {0x8002, 0x0000, 0x0005, 0x1000, 0x1001, 0x1008, 0x10FE,
                                0x8010, 0x8012, 0x9001, 0x9A01, 0x9A05, 0x9AFE, 0x9B02};
    // An unknown number gives the null address 0000:0000 and an empty text. Several of the numbers
    // sit right beside existing ones, such as 0x8010 and 0x8012 around the banner's 0x8011, so a
    // near match would show.
    for (uint16_t number : missing) {
        EXPECT_EQ(message_lookup(memory, TABLE, number), (FarAddress{0, 0})) << std::hex << number;
        EXPECT_EQ(message_text(memory, TABLE, number), "") << std::hex << number;
    }
}

TEST_F(MessageTableInMemory, TextsWithLineBreaksAndBlanks) {
    const std::string bytes_free = message_text(memory, TABLE, basrun::abi::message::BYTES_FREE);
    EXPECT_EQ(bytes_free, "Bytes free\r");
    // This text ends in a bare CR; a table builder that completed it to CR LF would fail here.
    EXPECT_EQ(bytes_free.find('\n'), std::string::npos);

    const std::string goodbye = message_text(memory, TABLE, basrun::abi::message::GOODBYE);
    EXPECT_TRUE(goodbye.ends_with("goodbye.   ")) << '"' << goodbye << '"';
    // Together with the line above this fixes the number of trailing blanks at exactly three.
    EXPECT_FALSE(goodbye.ends_with("    "));

    // Every 9Axxh message but the prefix is "R6nnn" (nnn the low byte), CR LF, "-
    // ", text, CR LF.
    for (const auto& expected : EXPECTED) {
        // The high byte selects the group. The prefix 0x9AFF shares it but has no "R6nnn" code of
        // its own, so it is left out.
        if ((expected.number >> 8) != 0x9A || expected.number == basrun::abi::message::C_LEVEL_PREFIX) continue;
        const std::string text = message_text(memory, TABLE, expected.number);
        // The low byte is added as a decimal value: 0x9A0C gives 6000 + 12, so "R6012".
        const std::string code = "R" + std::to_string(6000 + (expected.number & 0xFF));
        EXPECT_TRUE(text.starts_with(code + "\r\n- ")) << std::hex << expected.number;
        EXPECT_TRUE(text.ends_with("\r\n")) << std::hex << expected.number;
        // The search starts behind the code's own CR LF. For "R6012" that is position 7, and the
        // next LF found from there must be the text's last character.
        EXPECT_EQ(text.find('\n', code.size() + 2), text.size() - 1) << "two line breaks only";
    }
}

// Printing gives numbers with a zero high byte the high byte 10h before the lookup, so 0x003E
// prints record 0x103E. A number without a record falls back to 0x10FF: 0x0001 becomes 0x1001,
// which does not exist. 0x9A05 shows that the fallback also applies outside the BASIC errors.
TEST_F(MessageTableInMemory, PrintingMapsBasicErrorsAndFallsBack) {
    struct Case {
        uint16_t number;
        std::string_view output;
    };
    const Case cases[] = {
        {0x0005, "Illegal function call"},
        {0x1005, "Illegal function call"},
        {0x003E, "Input past end of file"},
        {0x0001, "Unprintable error"},
        {0x00FF, "Unprintable error"},  // ERROR 255
        {0x0000, "Unprintable error"},
        {0x9A05, "Unprintable error"},
        {0x8002, "Unprintable error"},
        {0x9AFF, "\r\nrun-time error "},
        {0x9B00, "\r\nOut of memory during CHAIN\r\n"},
        {0x9006, "STOP"},
    };
    for (const auto& c : cases) EXPECT_EQ(printed(c.number), c.output) << std::hex << c.number;
}

// Constants name the records they say they name.
TEST_F(MessageTableInMemory, ConstantsNameTheirTexts) {
    // The last two entries go through the functions that build a number from an error code: 11 is
    // 0Bh and has to reach record 0x100B, and 2 has to reach 0x9A02.
    const ExpectedMessage constants[] = {
        {basrun::abi::message::UNPRINTABLE_ERROR, "Unprintable error"},
        {basrun::abi::message::REDO_FROM_START, "Redo from start"},
        {basrun::abi::message::RANDOM_SEED_PROMPT, "Random-number seed (-32768 to 32767)"},
        {basrun::abi::message::REPORT_IN, " in "},
        {basrun::abi::message::REPORT_OF, " of "},
        {basrun::abi::message::REPORT_LINE, "line "},
        {basrun::abi::message::REPORT_MODULE, "module "},
        {basrun::abi::message::REPORT_AT_ADDRESS, " at address "},
        {basrun::abi::message::BREAK, "[-die-]"},
        {basrun::abi::message::STRING_SPACE_CORRUPT, "String space corrupt"},
        {basrun::abi::message::ERROR_IN_EXE_FILE, "Error in EXE file"},
        {basrun::abi::message::STOP, "STOP"},
        {basrun::abi::message::OUT_OF_STACK, "Out of stack space"},
        {basrun::abi::message::NO_LINE_NUMBER, "No line number in "},
        {basrun::abi::message::REQUIRES_DOS_2_10, "Requires DOS 2.10 or later"},
        {basrun::abi::message::INITIALIZATION_ERROR, "Error during run-time initialization"},
        {basrun::abi::message::STARTUP_OUT_OF_MEMORY, "Out of memory"},
        {basrun::abi::message::DOS_ARENA_ERROR, "DOS memory-arena error"},
        {basrun::abi::message::FAR_HEAP_CORRUPT, "Far heap corrupt"},
        {basrun::abi::message::STACK_OVERFLOW, "R6000\r\n- stack overflow\r\n"},
        {basrun::abi::message::FLOATING_POINT_NOT_LOADED, "R6002\r\n- floating point not loaded\r\n"},
        {basrun::abi::message::INTEGER_DIVIDE_BY_ZERO, "R6003\r\n- integer divide by 0\r\n"},
        {basrun::abi::message::NO_SPACE_FOR_ARGUMENTS, "R6008\r\n- not enough space for arguments\r\n"},
        {basrun::abi::message::NO_SPACE_FOR_ENVIRONMENT, "R6009\r\n- not enough space for environment\r\n"},
        {basrun::abi::message::ILLEGAL_NEAR_POINTER, "R6012\r\n- illegal near pointer use\r\n"},
        {basrun::abi::message::ILLEGAL_FAR_POINTER, "R6013\r\n- illegal far pointer use\r\n"},
        {basrun::abi::message::CONTROL_BREAK, "R6014\r\n- control-BREAK encountered\r\n"},
        {basrun::abi::message::UNEXPECTED_INTERRUPT, "R6015\r\n- unexpected interrupt\r\n"},
        {basrun::abi::message::C_LEVEL_PREFIX, "\r\nrun-time error "},
        {basrun::abi::message::CHAIN_OUT_OF_MEMORY, "\r\nOut of memory during CHAIN\r\n"},
        {basrun::abi::message::CHAIN_FILE_FORMAT, "\r\nError in CHAIN file format\r\n"},
        {basic_error_message(11), "Division by zero"},
        {c_level_message(2), "R6002\r\n- floating point not loaded\r\n"},
    };
    for (const auto& c : constants) {
        EXPECT_EQ(message_text(memory, TABLE, c.number), c.text) << std::hex << c.number;
    }
    // Its text is not in the list above, so the banner constant is checked by form.
    expect_banner_shape(message_text(memory, TABLE, BANNER));
}

// Classification looks at the number, not at a table: 0x0005 counts as a BASIC error although only
// 0x1005 has a record. High bytes between used ones, such as 91h between 90h and 94h, must give no
// class, so the classes cannot be tested as one continuous range.
TEST(MessageClassOfNumber, HighByteDecides) {
    struct Case {
        uint16_t number;
        std::optional<MessageClass> expected;
    };
    const Case cases[] = {
        {0x0005, MessageClass::BasicError},
        {0x00FF, MessageClass::BasicError},
        {0x1005, MessageClass::BasicError},
        {0x10FF, MessageClass::BasicError},
        {0x8000, MessageClass::Informational},
        {0x8011, MessageClass::Informational},
        {0x9000, MessageClass::FatalWithLocation},
        {0x9007, MessageClass::FatalWithLocation},
        {0x9400, MessageClass::NoLineNumber},
        {0x9800, MessageClass::StartupFatal},
        {0x9804, MessageClass::StartupFatal},
        {0x9A03, MessageClass::CLevelFatal},
        {0x9AFF, MessageClass::CLevelFatal},
        {0x9B01, MessageClass::ChainFailure},
        {0x0100, std::nullopt},
        {0x1100, std::nullopt},
        {0x9100, std::nullopt},
        {0x9900, std::nullopt},
        {0x9C00, std::nullopt},
        {0xFFFF, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(message_class(c.number), c.expected) << std::hex << c.number;
    }
}

// Hand-built tables, for what the real one cannot show.
class HandBuiltTable : public ::testing::Test {
protected:
    static constexpr uint16_t SEGMENT = 0x3000;

    // Writes the magic at offset, then the given bytes; returns the offset after
    // them.
    uint32_t write_table(uint16_t offset, const std::vector<uint8_t>& body) {
        // The body is written as given, so a caller that wants a terminator has to include FF FF
        // itself.
        const std::string_view magic = "<<FMSG>>";
        std::vector<uint8_t> bytes(magic.begin(), magic.end());
        bytes.insert(bytes.end(), body.begin(), body.end());
        memory.write_bytes(SEGMENT, offset, bytes);
        // Computed in 32 bits because a table may fill its segment to the end: 0xF000 + 8 + 0xFF8
        // is 0x10000, which would become 0 in 16 bits.
        return uint32_t(offset) + uint32_t(bytes.size());
    }

    Memory memory;
};

TEST_F(HandBuiltTable, LookupDoesNotRelyOnOrder) {
    // The larger number 0x9000 comes first. A search that gave up on meeting a number above the
    // wanted one would miss 0x1005 behind it.
    write_table(0x0010, {0x00, 0x90, 'B', 0, 0x05, 0x10, 'A', 0, 0xFF, 0xFF});
    EXPECT_EQ(message_text(memory, {SEGMENT, 0x0010}, 0x1005), "A");
    EXPECT_EQ(message_text(memory, {SEGMENT, 0x0010}, 0x9000), "B");
}

TEST_F(HandBuiltTable, PrintsNothingWithoutTheFallbackRecord) {
    write_table(0x0010, {0x05, 0x10, 'A', 0, 0xFF, 0xFF});
    std::string out;
    // 6 is looked up as 0x1006, then as the fallback 0x10FF; this table has neither, so the
    // callback must not be called. The second print, of 5, finds 0x1005 and shows that the table
    // itself is readable.
    print_message(memory, {SEGMENT, 0x0010}, 6, [&](uint8_t byte) { out += char(byte); });
    EXPECT_EQ(out, "");
    print_message(memory, {SEGMENT, 0x0010}, 5, [&](uint8_t byte) { out += char(byte); });
    EXPECT_EQ(out, "A");
}

// A table without terminator: the walk must end at the end of its segment,
// neither wrapping to offset 0 of the segment nor running into the next one,
// both of which hold the record.
TEST_F(HandBuiltTable, WalkWithoutTerminatorEndsAtSegmentEnd) {
    constexpr uint16_t WANTED = 0x1234;
    const std::vector<uint8_t> wanted_record = {0x34, 0x12, 'W', 0, 0xFF, 0xFF};
    // Carries number 0x0001, so no filler record can match the wanted one.
    const std::vector<uint8_t> filler_record = {0x01, 0x00, 'A', 0};

    // Each start leaves a different piece of a record at the segment's end: a
    // whole record, a number and a text without zero byte, a number alone, a
    // number cut in half.
    for (uint16_t start : {0xF000, 0xF001, 0xF002, 0xF003}) {
        // New memory for each start, so bytes written for the previous case cannot influence this
        // one.
        memory = Memory();
        memory.write_bytes(SEGMENT, 0x0000, wanted_record);
        // Segment 0x4000 begins at linear address 0x40000, directly after 3000:FFFF. A walk that
        // carried on past its segment would read this record next.
        memory.write_bytes(uint16_t(SEGMENT + 0x1000), 0x0000, wanted_record);
        std::vector<uint8_t> body;
        // Fills up to and including offset 0xFFFF. The counter has 32 bits because a 16-bit one
        // could never reach the limit 0x10000.
        for (uint32_t at = uint32_t(start) + 8; at < 0x10000; ++at) {
            // Whole four-byte records are repeated from the first byte after the magic. Start
            // 0xF000 leaves 4088 bytes, exactly 1022 records; each later start has one byte less,
            // which cuts the last record to three, two and then one byte.
            body.push_back(filler_record[(at - start - 8) % filler_record.size()]);
        }
        write_table(start, body);
        EXPECT_EQ(message_lookup(memory, {SEGMENT, start}, WANTED), (FarAddress{0, 0})) << std::hex << start;
    }

    // One long text that never ends.
    memory = Memory();
    memory.write_bytes(SEGMENT, 0x0000, wanted_record);
    std::vector<uint8_t> body = {0x01, 0x00};
    // Keeps the two number bytes and pads with 'x' to 4088 bytes, so the text of record 0x0001
    // runs to offset 0xFFFF without a zero byte.
    body.resize(0x10000 - 0xF000 - 8, 'x');
    write_table(0xF000, body);
    EXPECT_EQ(message_lookup(memory, {SEGMENT, 0xF000}, WANTED), (FarAddress{0, 0}));
    // The text function has to cope with the same endless record and report the number as not
    // found, with an empty string.
    EXPECT_EQ(message_text(memory, {SEGMENT, 0xF000}, WANTED), "");
}

}  // namespace
