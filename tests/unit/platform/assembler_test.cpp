// The bytecode assembler: encodings, labels and their fix-ups, misuse.

#include "platform/cpu/assembler.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace basrun::platform {
namespace {

using Bytes = std::vector<uint8_t>;

// Casts the opcode to its byte value, so the expected lists below can name instructions next to
// plain operand bytes.
uint8_t op(Opcode opcode) { return uint8_t(opcode); }

TEST(Assembler, OperandEncodings) {
    struct Case {
        const char* name;
        // Lambdas without captures convert to this plain function pointer, so a row can hold its
        // emitting code directly.
        void (*emit)(Assembler&);
        Bytes expected;
    };
    const Case cases[] =
        {
            {"none", [](Assembler& a) { a.add(); }, {op(Opcode::ADD)}},
            {"imm16", [](Assembler& a) { a.push(0x1234); }, {op(Opcode::PUSH), 0x34, 0x12}},
            {"imm32", [](Assembler& a) { a.pushl(0x11223344); }, {op(Opcode::PUSHL), 0x44, 0x33, 0x22, 0x11}},
            {"disp16", [](Assembler& a) { a.ld16_loc(-2); }, {op(Opcode::LD16_LOC), 0xFE, 0xFF}},
            {"reg", [](Assembler& a) { a.pushr(Reg::DS); }, {op(Opcode::PUSHR), 11}},
            {"reg imm16", [](Assembler& a) { a.movi(Reg::BX, 0xBEEF); }, {op(Opcode::MOVI), 3, 0xEF, 0xBE}},
            {"cond", [](Assembler& a) { a.set(Condition::GE); }, {op(Opcode::SET), 13}},
            {"u8", [](Assembler& a) { a.int_(0x21); }, {op(Opcode::INT), 0x21}},
            {"far",
             [](Assembler& a) {
        // Far operands go out offset first, then segment, both low byte first: F000:1234 becomes
        // 34 12 00 F0.
        a.callf(FarAddress{0xF000, 0x1234});
             },
             {op(Opcode::CALLF), 0x34, 0x12, 0x00, 0xF0}},
            {"f64", [](Assembler& a) { a.fldi(1.0); }, {op(Opcode::FLDI), 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
            {"raw instruction",
             [](Assembler& a) {
        a.instruction({Opcode::RETFA, 0x0006});
             },
             {op(Opcode::RETFA), 6, 0}},
               };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh assembler per row keeps earlier bytes out of the comparison.
        Assembler a;
        c.emit(a);
        EXPECT_EQ(a.finish(), c.expected);
    }
}

TEST(Assembler, RelativeTargetsCountFromTheNextInstruction) {
    Assembler a({0x1000, 0x0100});
    Label forward = a.new_label(), back = a.new_label();
    a.jmp(forward);                     // 0100, next 0103
    a.nop();                            // 0103
    a.bind(forward);                    // 0104
    a.bind(back).jl(back);              // 0104, next 0107
    a.jump_if(Condition::NE, forward);  // 0107, next 010A
    EXPECT_EQ(a.offset_of(forward), 0x0104);
    // A displacement is the target minus the address after the instruction: 0104 - 0103 = 1 for
    // JMP, 0104 - 0107 = -3 (FFFD) for JL, 0104 - 010A = -6 (FFFA) for JNE. The JMP value can be
    // known only once its label is bound.
    const Bytes expected = {op(Opcode::JMP), 0x01, 0x00, op(Opcode::NOP), op(Opcode::JL), 0xFD, 0xFF,
                            op(Opcode::JNE), 0xFA, 0xFF};
    EXPECT_EQ(a.finish(), expected);
}

TEST(Assembler, AbsoluteAndFarLabelReferences) {
    Assembler a({0x2345, 0x0010});
    Label target = a.new_label();
    a.callf(target).push_offset(target).word_offset(target);
    a.bind(target).retf();
    const uint16_t t = a.offset_of(target);
    // CALLF takes 5 bytes, PUSH 3 and the bare word 2, so the target is at 0x001A and its high
    // byte is 0 in the list below.
    EXPECT_EQ(t, 0x0010 + 5 + 3 + 2);
    EXPECT_EQ(a.address_of(target), (FarAddress{0x2345, t}));
    const Bytes expected = {op(Opcode::CALLF), uint8_t(t), 0x00, 0x45,       0x23,
                            op(Opcode::PUSH),  uint8_t(t), 0x00, uint8_t(t), 0x00,
                            op(Opcode::RETF)};
    EXPECT_EQ(a.finish(), expected);
}

TEST(Assembler, LoadIntoMemoryAtTheOrigin) {
    Memory memory;
    Assembler a({0x3000, 0xFFFE});
    a.push(0xABCD);  // wraps to offset 0 of the same segment
    a.load_into(memory);
    EXPECT_EQ(memory.read8(0x3000, 0xFFFE), op(Opcode::PUSH));
    EXPECT_EQ(memory.read8(0x3000, 0xFFFF), 0xCD);
    // The offset wraps at 16 bits, so the high byte lands at 3000:0000 and not at linear address
    // 0x40000.
    EXPECT_EQ(memory.read8(0x3000, 0x0000), 0xAB);
}

TEST(Assembler, Misuse) {
    Assembler a;
    Label unbound = a.new_label();
    a.jmp(unbound);
    EXPECT_THROW(a.finish(), std::logic_error);
    EXPECT_THROW(a.offset_of(unbound), std::logic_error);
    // The failed finish() must leave the pending jump intact, since binding the label now is
    // enough for the next finish() to succeed.
    a.bind(unbound);
    EXPECT_NO_THROW(a.finish());
    EXPECT_THROW(a.bind(unbound), std::logic_error);
}

}  // namespace
}  // namespace basrun::platform
