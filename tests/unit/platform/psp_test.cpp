/*
 * Checks the bytes that process setup leaves in memory: the program segment prefix with its
 * vectors, handle table, default file control blocks and command tail, and the parsing of file
 * names for those blocks. The fixture fills the segment with a marker byte, builds a prefix over
 * it and lets tests compare raw offsets and accessors with the expected values. Marker bytes past
 * the end show a write that runs over.
 */
#include "platform/dos/psp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cpu/opcodes.h"
#include "platform/dos/file_control_block.h"

using namespace basrun::platform;

namespace {

constexpr uint16_t PSP_SEGMENT = 0x2000;

std::string bytes_at(Memory& memory, uint16_t segment, uint16_t offset, uint16_t count) {
    std::string text;
    for (uint16_t i = 0; i < count; ++i) text.push_back(char(memory.read8(segment, uint16_t(offset + i))));
    return text;
}

class PspTest : public ::testing::Test {
protected:
    void build(std::vector<std::string> arguments) {
        m_arguments = std::move(arguments);
        PspSetup setup;
        setup.top_of_memory = 0x9FFF;
        setup.parent = 0x1234;
        setup.environment = 0x1FF0;
        // Each address is different, so two swapped fields cannot pass.
        setup.dos_call_target = {0x0070, 0x0123};
        setup.terminate_address = {0x1111, 0x0022};
        setup.break_address = {0x2222, 0x0023};
        setup.critical_error_address = {0x3333, 0x0024};
        setup.dos_major = 5;
        setup.dos_minor = 0;
        setup.arguments = m_arguments;
        // 0x110 is the 256 bytes of the prefix plus 16 beyond.
        memory.fill(PSP_SEGMENT, 0, 0x110, 0xCC);  // old contents, and the paragraph after
        Psp(memory, PSP_SEGMENT).initialize(setup);
    }

    Memory memory;
    std::vector<std::string> m_arguments;
};

TEST_F(PspTest, FieldsAtTheirOffsets) {
    build({"IN.DAT", "B:OUT.DAT"});
    Psp psp(memory, PSP_SEGMENT);
    EXPECT_EQ(memory.read8(PSP_SEGMENT, 0x00), uint8_t(Opcode::INT));
    EXPECT_EQ(memory.read8(PSP_SEGMENT, 0x01), 0x20);
    EXPECT_EQ(memory.read16(PSP_SEGMENT, 0x02), 0x9FFF);
    // The far address at 0x06 is the operand of the CALLF at 0x05.
    EXPECT_EQ(memory.read8(PSP_SEGMENT, 0x05), uint8_t(Opcode::CALLF));
    EXPECT_EQ(memory.read_far(PSP_SEGMENT, 0x06), (FarAddress{0x0070, 0x0123}));
    EXPECT_EQ(memory.read_far(PSP_SEGMENT, 0x0A), (FarAddress{0x1111, 0x0022}));
    EXPECT_EQ(memory.read_far(PSP_SEGMENT, 0x0E), (FarAddress{0x2222, 0x0023}));
    EXPECT_EQ(memory.read_far(PSP_SEGMENT, 0x12), (FarAddress{0x3333, 0x0024}));
    EXPECT_EQ(memory.read16(PSP_SEGMENT, 0x16), 0x1234);
    const std::vector<uint8_t> handles = memory.read_vector(PSP_SEGMENT, 0x18, 20);
    // CON is file-table entry 1, AUX 0, PRN 2, as DOS opens them at boot.
    std::vector<uint8_t> expected_handles(20, 0xFF);
    // Input, output and error go to CON, then come AUX and PRN; 0xFF marks the other 15 handles as
    // closed.
    const uint8_t standard[] = {1, 1, 1, 0, 2};
    std::copy(std::begin(standard), std::end(standard), expected_handles.begin());
    EXPECT_EQ(handles, expected_handles);
    EXPECT_EQ(memory.read16(PSP_SEGMENT, 0x2C), 0x1FF0);
    EXPECT_EQ(memory.read16(PSP_SEGMENT, 0x32), 20);
    EXPECT_EQ(memory.read_far(PSP_SEGMENT, 0x34), (FarAddress{PSP_SEGMENT, 0x18}));
    EXPECT_EQ(memory.read32(PSP_SEGMENT, 0x38), 0xFFFFFFFFu);
    EXPECT_EQ(memory.read16(PSP_SEGMENT, 0x40), 0x0005) << "major, then minor";
    // INT 21h followed by a far return, so a program can reach DOS with a far call to offset 0x50.
    EXPECT_EQ(memory.read8(PSP_SEGMENT, 0x50), uint8_t(Opcode::INT));
    EXPECT_EQ(memory.read8(PSP_SEGMENT, 0x51), 0x21);
    EXPECT_EQ(memory.read8(PSP_SEGMENT, 0x52), uint8_t(Opcode::RETF));
    EXPECT_EQ(memory.read8(PSP_SEGMENT, 0x04), 0) << "old contents cleared";

    // The first two arguments fill the blocks at 0x5C and 0x6C. Drive 0 is the default and 2 is B;
    // names are padded with blanks to 8 + 3 without the dot.
    EXPECT_EQ(memory.read8(PSP_SEGMENT, 0x5C), 0);
    EXPECT_EQ(bytes_at(memory, PSP_SEGMENT, 0x5D, 11), "IN      DAT");
    EXPECT_EQ(memory.read8(PSP_SEGMENT, 0x6C), 2);
    EXPECT_EQ(bytes_at(memory, PSP_SEGMENT, 0x6D, 11), "OUT     DAT");

    // 7 characters for the first argument with its blank and 10 for the second; the carriage
    // return is not counted, so 18 bytes are compared.
    EXPECT_EQ(memory.read8(PSP_SEGMENT, 0x80), 17);
    EXPECT_EQ(bytes_at(memory, PSP_SEGMENT, 0x81, 18), " IN.DAT B:OUT.DAT\r");
    EXPECT_EQ(psp.command_tail(), " IN.DAT B:OUT.DAT");
    EXPECT_EQ(psp.parent(), 0x1234);
    EXPECT_EQ(psp.environment(), 0x1FF0);
}

struct TailCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string expected;
};

TEST_F(PspTest, CommandTail) {
    const std::string long_argument(200, 'x');
    // The tail has 128 bytes from 0x80: one length, up to 126 characters and the carriage return.
    // The blank before each argument counts, so 126 letters lose their last.
    const TailCase cases[] = {
        {"no arguments", {}, ""},
        {"one", {"/Q"}, " /Q"},
        {"blank-separated", {"A", "BB", "C"}, " A BB C"},
        {"exactly 126 characters", {std::string(125, 'y')}, " " + std::string(125, 'y')},
        {"127 characters are cut to 126", {std::string(126, 'z')}, " " + std::string(125, 'z')},
        {"far too long", {"a", long_argument}, " a " + std::string(123, 'x')},
    };
    for (const auto& c : cases) {
        // Building again refills the marker, so nothing from the case before remains.
        build(c.arguments);
        const uint8_t length = memory.read8(PSP_SEGMENT, 0x80);
        EXPECT_EQ(length, c.expected.size()) << c.name;
        EXPECT_EQ(bytes_at(memory, PSP_SEGMENT, 0x81, length), c.expected) << c.name;
        EXPECT_EQ(memory.read8(PSP_SEGMENT, uint16_t(0x81 + length)), 0x0D) << c.name;
        EXPECT_EQ(memory.read8(PSP_SEGMENT + 0x10, 0), 0xCC) << c.name << ": wrote past the PSP";
    }
}

struct FcbCase {
    const char* text;
    uint8_t drive;
    const char* name_and_extension;  // 11 characters as stored
    bool wildcards;
};

TEST(FileControlBlock, ParsesNamesAsDosDoes) {
    // Leading separators are skipped, * fills the rest of its field with ?, and long parts are cut
    // to 8 and 3. A slash ends the name. Drive letters count from A as 1; the digit 1 is no
    // letter, so in 1:x the colon ends the name.
    const FcbCase cases[] = {
        {"foo.txt", 0, "FOO     TXT", false},  {"b:report.dat", 2, "REPORT  DAT", false},
        {"  ,;data", 0, "DATA       ", false}, {"*.BAS", 0, "????????BAS", true},
        {"ab?.*", 0, "AB?     ???", true},     {"verylongname.extension", 0, "VERYLONGEXT", false},
        {"/C", 0, "           ", false},       {"", 0, "           ", false},
        {"a:", 1, "           ", false},       {"name/x", 0, "NAME       ", false},
        {"1:x", 0, "1          ", false},
    };
    for (const auto& c : cases) {
        const FcbName parsed = parse_fcb_name(c.text);
        EXPECT_EQ(parsed.drive, c.drive) << c.text;
        EXPECT_EQ(std::string(parsed.name.begin(), parsed.name.end()) +
                      std::string(parsed.extension.begin(), parsed.extension.end()),
                  c.name_and_extension)
            << c.text;
        EXPECT_EQ(parsed.has_wildcards, c.wildcards) << c.text;
    }
}

TEST(FileControlBlock, UnopenedFcbBytes) {
    Memory memory;
    memory.fill(0x3000, 0, 32, 0xEE);
    // C is drive 3. Bytes 12 to 15 follow the 12 of drive and name and are cleared; byte 16 must
    // keep the filler.
    write_unopened_fcb(memory, 0x3000, 0, parse_fcb_name("c:x.y"));
    EXPECT_EQ(memory.read8(0x3000, 0), 3);
    EXPECT_EQ(bytes_at(memory, 0x3000, 1, 11), "X       Y  ");
    EXPECT_EQ(memory.read32(0x3000, 12), 0u) << "block and record size 0 until opened";
    EXPECT_EQ(memory.read8(0x3000, 16), 0xEE) << "16 bytes only";
}

}  // namespace
