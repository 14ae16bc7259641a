// The disassembler: listing format, undefined and cut-off bytes, and a round trip through
// text for every opcode in the table.

#include "platform/cpu/disassembler.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <bit>
#include <string>
#include <vector>

#include "platform/cpu/assembler.h"

namespace basrun::platform {
namespace {

// Checks the disassembler with the assembler as its source of bytes: the listing tests build a
// short program, take its code from finish() and compare the complete vector of lines, so a
// missing, extra or misplaced line fails as well as a wrong text. Two tests instead walk the
// opcode numbers, those below OPCODE_COUNT through encode, decode, format and parse, the rest as
// data bytes. A line is a four-digit offset, two spaces, the bytes padded to 26 columns, two
// spaces and the text, so the text starts at column 34. The start address given to the assembler
// and to the disassembler must agree, because jump targets and far calls are printed as absolute
// addresses.
TEST(Disassembler, Listing) {
    Assembler a({0x1000, 0x0100});
    Label loop = a.new_label();
    // The label is at 0100h and the JL occupies 0107h to 0109h, so its displacement counts from
    // 010Ah: 0100h - 010Ah = -10, stored as F6 FF. The listing must turn it back into the target
    // 0100h.
    a.bind(loop).ld16_loc(-2).push(0x0010).cmp().jl(loop);
    a.callf(FarAddress{0xF000, 0xE123}).movi(Reg::CX, 5).set(Condition::LE).fldi(0.25);
    a.ld16_abs(0x0400).int_(0x21).byte(0xFF);
    // The operand bytes are passed with a leading space, so that an instruction without operands,
    // such as CMP, gets its opcode alone and no stray blank before the padding.
    auto line = [](uint16_t offset, Opcode opcode, const char* operand_bytes, const char* text) {
        return fmt::format("{:04X}  {:<26}  {}", offset, fmt::format("{:02X}{}", uint8_t(opcode), operand_bytes), text);
    };
    const std::vector<std::string> expected = {
        line(0x0100, Opcode::LD16_LOC, " FE FF", "ld16.loc -2"),
        line(0x0103, Opcode::PUSH, " 10 00", "push 0010h"),
        line(0x0106, Opcode::CMP, "", "cmp"),
        line(0x0107, Opcode::JL, " F6 FF", "jl 0100h"),
        line(0x010A, Opcode::CALLF, " 23 E1 00 F0", "callf F000:E123"),
        line(0x010F, Opcode::MOVI, " 01 05 00", "movi cx, 0005h"),
        line(0x0113, Opcode::SET, " 0E", "set le"),
        line(0x0115, Opcode::FLDI, " 00 00 00 00 00 00 D0 3F", "fldi 0.25"),
        line(0x011E, Opcode::LD16_ABS, " 00 04", "ld16.abs [0400h]"),
        line(0x0121, Opcode::INT, " 21", "int 21h"),
        "0123  FF                          db FFh",
    };
    EXPECT_EQ(disassemble(a.finish(), 0x0100), expected);
}

// Patch-trap stubs name their routine; far calls into the listed code are followed to them
// when the listing knows the code's segment, and nowhere else.
TEST(Disassembler, NamesTheRoutinesOfPatchTrapStubs) {
    // The six far calls take 6 * 5 = 30 bytes, which puts the first stub at 0030h + 1Eh = 004Eh.
    // Adding or removing a call moves each stub and with it the expected offsets and operand bytes
    // below.
    constexpr FarAddress START{0x0123, 0x0030};
    Assembler a(START);
    const Label end = a.new_label(), startup = a.new_label(), undefined = a.new_label(), other = a.new_label();
    a.callf(end).callf(startup).callf(FarAddress{0x0120, 0x007E}).callf(other).callf(undefined);
    a.callf(FarAddress{0x0F00, 0x0040});
    // A stub is INT 3Fh followed by the routine's number. Here one byte is enough: 233 is E9h, and
    // the listing takes it as part of the INT line.
    a.bind(end).int_(0x3F).byte(233);
    // This number does not fit the one-byte form: FFh announces a second byte that is added to
    // 254, so 300 is written as FF 2E, with 2Eh = 46.
    a.bind(startup).int_(0x3F).byte(0xFF).byte(300 - 254);
    // FEh after INT 3Fh is no routine number, so the INT is listed without a name and the byte
    // falls to a db line of its own. A call to this stub stays unnamed too.
    a.bind(undefined).int_(0x3F).byte(0xFE);
    a.bind(other).int_(0x21);
    const auto code = a.finish();
    const uint8_t callf = uint8_t(Opcode::CALLF), int_ = uint8_t(Opcode::INT);
    auto line = [](uint16_t offset, const std::string& bytes, const std::string& text) {
        return fmt::format("{:04X}  {:<26}  {}", offset, bytes, text);
    };
    const std::vector<std::string> stubs = {
        line(0x004E, fmt::format("{:02X} 3F E9", int_), "int 3Fh ; END (233)"),
        line(0x0051, fmt::format("{:02X} 3F FF 2E", int_), "int 3Fh ; STARTUP_ENTRY (300)"),
        line(0x0055, fmt::format("{:02X} 3F", int_), "int 3Fh"),
        "0057  FE                          db FEh",
        line(0x0058, fmt::format("{:02X} 21", int_), "int 21h"),
    };
    std::vector<std::string> expected = {
        // 0120:007E is 0123:004E: the same stub through another segment.
        line(0x0030, fmt::format("{:02X} 4E 00 23 01", callf), "callf 0123:004E ; END (233)"),
        line(0x0035, fmt::format("{:02X} 51 00 23 01", callf), "callf 0123:0051 ; STARTUP_ENTRY (300)"),
        line(0x003A, fmt::format("{:02X} 7E 00 20 01", callf), "callf 0120:007E ; END (233)"),
        line(0x003F, fmt::format("{:02X} 58 00 23 01", callf), "callf 0123:0058"),
        line(0x0044, fmt::format("{:02X} 55 00 23 01", callf), "callf 0123:0055"),
        line(0x0049, fmt::format("{:02X} 40 00 00 0F", callf), "callf 0F00:0040"),
    };
    // The stub lines go in a vector of their own because they are the same in both listings; only
    // the six call lines in front of them change.
    expected.insert(expected.end(), stubs.begin(), stubs.end());
    EXPECT_EQ(disassemble(code, START), expected);

    // Without the segment a far call names nothing; the stubs still do.
    for (size_t i = 0; i < 6; ++i) expected[i] = expected[i].substr(0, expected[i].find(" ;"));
    // Here only the offset is passed. The loop above cuts each call line at " ;", and a line
    // without a name is kept whole, since find then returns npos and substr takes everything.
    EXPECT_EQ(disassemble(code, START.offset), expected);
}

// An element address is a far call to its routine's stub, and is listed as one.
TEST(Disassembler, NamesTheRoutineOfAnElementAddress) {
    constexpr FarAddress START{0x0123, 0x0030};
    Assembler a(START);
    const Label stub = a.new_label();
    // Two five-byte instructions put the stub at 0030h + 0Ah = 003Ah. The second operand,
    // 0F00:0040, is linear F040h, far from the code that begins at linear 1260h, so it must be
    // listed without a name.
    a.elem(stub).elem(FarAddress{0x0F00, 0x0040});
    a.bind(stub).int_(0x3F).byte(246);
    const uint8_t elem = uint8_t(Opcode::ELEM);
    auto line = [](uint16_t offset, const std::string& bytes, const std::string& text) {
        return fmt::format("{:04X}  {:<26}  {}", offset, bytes, text);
    };
    const std::vector<std::string> expected = {
        line(0x0030, fmt::format("{:02X} 3A 00 23 01", elem), "elem 0123:003A ; ELEMENT_ADDRESS (246)"),
        line(0x0035, fmt::format("{:02X} 40 00 00 0F", elem), "elem 0F00:0040"),
        line(0x003A, fmt::format("{:02X} 3F F6", uint8_t(Opcode::INT)), "int 3Fh ; ELEMENT_ADDRESS (246)"),
    };
    EXPECT_EQ(disassemble(a.finish(), START), expected);
}

// The JumpList after a call of ON n GOTO or ON n GOSUB is data: its count and its targets, as far
// as the code holds them, and never instructions.
TEST(Disassembler, ListsTheJumpListAfterOnGotoAndOnGosub) {
    constexpr FarAddress START{0x0123, 0x0030};
    // Both lists follow calls whose targets lie further on, so a name has to be found by looking
    // ahead in the code and not from stubs listed earlier. The empty list is followed by a NOP to
    // show that decoding resumes right after a count of 0.
    Assembler a(START);
    const Label on_goto = a.new_label(), on_gosub = a.new_label();
    // 9Ch and 02h would read as iret and push.
    a.callf(on_goto).byte(2).word(0x009C).word(0x0002).callf(on_gosub).byte(0).nop();
    a.bind(on_goto).int_(0x3F).byte(250);
    a.bind(on_gosub).int_(0x3F).byte(249);
    // The last list claims three targets and is cut off after one and a byte.
    a.callf(on_goto).byte(3).word(0x1234).byte(0xB4);
    const uint8_t callf = uint8_t(Opcode::CALLF), int_ = uint8_t(Opcode::INT), nop = uint8_t(Opcode::NOP);
    auto line = [](uint16_t offset, const std::string& bytes, const std::string& text) {
        return fmt::format("{:04X}  {:<26}  {}", offset, bytes, text);
    };
    const std::vector<std::string> expected = {
        line(0x0030, fmt::format("{:02X} 41 00 23 01", callf), "callf 0123:0041 ; ON_GOTO (250)"),
        line(0x0035, "02", "db 02h ; JumpList of 2 targets"),
        line(0x0036, "9C 00", "dw 009Ch"),
        line(0x0038, "02 00", "dw 0002h"),
        line(0x003A, fmt::format("{:02X} 44 00 23 01", callf), "callf 0123:0044 ; ON_GOSUB (249)"),
        line(0x003F, "00", "db 00h ; JumpList of 0 targets"),
        line(0x0040, fmt::format("{:02X}", nop), "nop"),
        line(0x0041, fmt::format("{:02X} 3F FA", int_), "int 3Fh ; ON_GOTO (250)"),
        line(0x0044, fmt::format("{:02X} 3F F9", int_), "int 3Fh ; ON_GOSUB (249)"),
        line(0x0047, fmt::format("{:02X} 41 00 23 01", callf), "callf 0123:0041 ; ON_GOTO (250)"),
        line(0x004C, "03", "db 03h ; JumpList of 3 targets"),
        line(0x004D, "34 12", "dw 1234h"),
        "004F  B4                          db B4h",
    };
    EXPECT_EQ(disassemble(a.finish(), START), expected);
}

// A cut-off instruction at the end is shown byte by byte, and nothing past the end is read
// (the span is a prefix of a larger buffer whose rest would decode differently).
TEST(Disassembler, CutOffInstructionAtTheEnd) {
    // PUSH takes three bytes and PUSHL five, eight together. Cutting the view to six leaves PUSHL
    // with two of its four operand bytes, while the vector still holds the other two.
    const std::vector<uint8_t> buffer = {
        uint8_t(Opcode::PUSH), 0x34, 0x12, uint8_t(Opcode::PUSHL), 0xFE, 0xFE, 0xFE, 0xFE};
    const std::vector<std::string> expected = {
        fmt::format("0000  {:02X} 34 12                    push 1234h", uint8_t(Opcode::PUSH)),
        fmt::format("0003  {:02X}                          db {:02X}h", uint8_t(Opcode::PUSHL), uint8_t(Opcode::PUSHL)),
        "0004  FE                          db FEh",
        "0005  FE                          db FEh",
    };
    EXPECT_EQ(disassemble(std::span(buffer).first(6)), expected);
    // The same offset decodes or fails depending only on the length of the span: offset 3 needs
    // five bytes, has three in the prefix and all five in the full buffer. An offset equal to the
    // size is a plain failure too.
    EXPECT_FALSE(decode_instruction(std::span(buffer).first(6), 3).has_value());
    EXPECT_TRUE(decode_instruction(buffer, 3).has_value());
    EXPECT_FALSE(decode_instruction(buffer, buffer.size()).has_value());
}

// Operands that exercise each format, including values that name nothing.
std::vector<uint64_t> sample_operands(OperandFormat format) {
    // Operands are packed as they lie in the code, the first byte lowest: 0x123403 for RegImm16 is
    // register 3 with the immediate 1234h.
    switch (format) {
        case OperandFormat::None: return {0};
        case OperandFormat::U8: return {0x00, 0x75, 0xFF};
        case OperandFormat::Reg: return {0, 11, 12, 0xFF};
        case OperandFormat::Cond: return {0, 15, 16, 0xFF};
        case OperandFormat::Imm16:
        case OperandFormat::Addr16:
        case OperandFormat::Disp16:
        case OperandFormat::Rel16: return {0x0000, 0x0001, 0x7FFF, 0x8000, 0xFFFF};
        case OperandFormat::Far: return {0x00000000, 0xF000FFF0, 0x1234ABCD};
        case OperandFormat::Imm32: return {0, 0x80000000, 0xFFFFFFFF};
        case OperandFormat::F64:
            // The doubles are given as bit patterns and compared as integers later, so the NaN
            // with payload 1 and the negative infinity must come back from text bit for bit. A
            // comparison as doubles could not check the NaN.
            return {std::bit_cast<uint64_t>(0.1), std::bit_cast<uint64_t>(-1e300), std::bit_cast<uint64_t>(5e-324),
                    0x7FF8000000000001ull, 0xFFF0000000000000ull};
        case OperandFormat::RegImm16: return {0x123403, 0xFFFF0B, 0x00010C};
        case OperandFormat::Rel8: return {0x00, 0x7F, 0x80, 0xFF};
    }
    // A new operand format needs a case above: with an empty list the round trip loop has nothing
    // to run for its opcodes and would pass without checking them.
    return {};
}

TEST(Disassembler, EveryOpcodeRoundTripsThroughText) {
    for (int i = 0; i < OPCODE_COUNT; ++i) {
        const auto opcode = Opcode(i);
        const OpcodeInfo& info = opcode_info(opcode);
        for (const uint64_t operand : sample_operands(info.format)) {
            const Instruction instruction{opcode, operand};
            SCOPED_TRACE(std::string(info.mnemonic) + " " + std::to_string(operand));
            Assembler a({0x1000, 0x0200});
            a.instruction(instruction);
            const std::vector<uint8_t> bytes = a.finish();
            // The encoded length must agree with instruction_size(). The ASSERT ends the test
            // here, as the steps after it depend on these bytes.
            ASSERT_EQ(bytes.size(), instruction_size(opcode));

            const auto decoded = decode_instruction(bytes, 0);
            ASSERT_TRUE(decoded.has_value());
            EXPECT_EQ(*decoded, instruction);

            // The offset is the assembler's origin and must be the same for formatting and
            // parsing, because relative operands are written as targets: a Rel16 of 7FFFh in a
            // three-byte instruction at 0200h reads 0203h + 7FFFh = 8202h.
            const std::string text = format_instruction(instruction, 0x0200);
            EXPECT_EQ(text.substr(0, info.mnemonic.size()), info.mnemonic);
            const auto parsed = parse_instruction(text, 0x0200);
            ASSERT_TRUE(parsed.has_value()) << text;
            EXPECT_EQ(*parsed, instruction) << text;

            const std::vector<std::string> listing = disassemble(bytes, 0x0200);
            ASSERT_EQ(listing.size(), 1u);
            // The text begins at column 34: 4 for the offset, 2 spaces, 26 for the bytes and 2
            // spaces.
            EXPECT_EQ(listing[0].substr(34), text);
        }
    }
}

TEST(Disassembler, EveryUndefinedByteIsData) {
    for (int byte = OPCODE_COUNT; byte < 256; ++byte) {
        // The two zero bytes give the undefined byte something to swallow. Three lines in the
        // listing show that it takes no operand and that decoding goes on at the very next byte.
        const std::vector<uint8_t> code = {uint8_t(byte), 0x00, 0x00};
        EXPECT_FALSE(decode_instruction(code, 0).has_value());
        const auto listing = disassemble(code);
        ASSERT_EQ(listing.size(), 3u);
        EXPECT_EQ(listing[0].substr(34), "db " + fmt::format("{:02X}h", byte));
    }
}

TEST(Disassembler, ParseRejectsWhatIsNoInstruction) {
    // Each text breaks one rule: unknown mnemonic, operand missing or not wanted, value too wide
    // (10000h for 16 bits, 40000 for a signed displacement, 100h for a byte), hexadecimal without
    // its h, unknown register or condition, or half a far address. "fldi nan" is refused although
    // NaN operands round trip, so their text must take another form, and a db line is data, not an
    // instruction.
    const char* texts[] = {
        "",         "frobnicate", "add 1",      "push",    "push 10000h", "push 12",  "ld16.loc 40000",
        "pushr xx", "set q",      "callf F000", "movi ax", "int 100h",    "fldi nan", "db FFh",
    };
    for (const char* text : texts) {
        EXPECT_FALSE(parse_instruction(text, 0).has_value()) << text;
    }
}

}  // namespace
}  // namespace basrun::platform
