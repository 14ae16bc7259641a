// The word stack and machine-control instructions.

#include "cpu_test_fixture.h"

#include "platform/cpu/traps.h"

namespace basrun::platform::testing {
namespace {

using CpuStack = CpuFixture;

TEST_F(CpuStack, PushGrowsDownAndPopsInReverse) {
    auto a = code();
    a.push(0x1111).push(0x2222).pushl(0xAABBCCDD).hlt();
    run(a);
    EXPECT_EQ(sp(), STACK_TOP - 8);
    // A long lies little-endian at SS:SP: low word on top.
    EXPECT_EQ(top(0), 0xCCDD);
    EXPECT_EQ(top(1), 0xAABB);
    EXPECT_EQ(top(2), 0x2222);
    EXPECT_EQ(top(3), 0x1111);
}

TEST_F(CpuStack, StackWrapsWithinTheSegment) {
    regs().sp() = 0x0002;
    auto a = code();
    a.push(0x1234).push(0x5678).hlt();
    run(a);
    EXPECT_EQ(sp(), 0xFFFE);
    EXPECT_EQ(word_at(0x0000), 0x1234);
    EXPECT_EQ(word_at(0xFFFE), 0x5678);

    cpu.regs().ip = ORIGIN;
    auto b = code();
    b.popr(Reg::AX).popr(Reg::BX).hlt();
    run(b);
    EXPECT_EQ(regs().ax(), 0x5678);
    EXPECT_EQ(regs().bx(), 0x1234);
    EXPECT_EQ(sp(), 0x0002);
}

TEST_F(CpuStack, WordStackOperations) {
    struct Case {
        const char* name;
        void (*emit)(Assembler&);
        std::vector<uint16_t> expected;  // from the top of the stack down
    };
    const Case cases[] = {
        {"dup", [](Assembler& a) { a.push(1).push(2).dup(); }, {2, 2, 1}},
        {"dupl", [](Assembler& a) { a.push(1).push(2).dupl(); }, {2, 1, 2, 1}},
        {"swap", [](Assembler& a) { a.push(1).push(2).swap(); }, {1, 2}},
        {"drop", [](Assembler& a) { a.push(1).push(2).drop(); }, {1}},
        {"adjsp", [](Assembler& a) { a.push(1).push(2).push(3).adjsp(4); }, {1}},
        {"adjsp reserves", [](Assembler& a) { a.push(7).adjsp(-2).push(9).adjsp(2); }, {0x0000, 7}},
        {"lea", [](Assembler& a) { a.lea(-6).lea(4); }, {STACK_TOP + 4, STACK_TOP - 6}},
        {"movi+pushr", [](Assembler& a) { a.movi(Reg::SI, 0xBEEF).pushr(Reg::SI); }, {0xBEEF}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        memory.fill(DATA, STACK_TOP - 0x20, 0x20, 0);
        restart();
        auto a = code();
        c.emit(a);
        a.hlt();
        run(a);
        ASSERT_EQ(sp(), STACK_TOP - 2 * c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(top(int(i)), c.expected[i]) << i;
    }
}

// PUSHR SP pushes SP as it was before the push; POPR SP takes the popped value.
TEST_F(CpuStack, StackPointerAsOperand) {
    auto a = code();
    a.pushr(Reg::SP).push(0x1000).popr(Reg::SP).hlt();
    run(a);
    EXPECT_EQ(word_at(STACK_TOP - 2), STACK_TOP);
    EXPECT_EQ(sp(), 0x1000);
}

// CS, SS and SP are cached by the interpreter; writing them by register number must reach
// the next instruction.
TEST_F(CpuStack, SegmentRegistersByNumber) {
    auto a = code();
    a.movi(Reg::SS, 0x2100).movi(Reg::SP, 0x0010).push(0xABCD).pushr(Reg::SS).popr(Reg::ES);
    // With CS one paragraph higher the same IP lies 16 bytes further on.
    a.movi(Reg::CS, CODE + 1);
    a.push(0x1111).hlt();
    for (int i = 0; i < 12; ++i) a.nop();
    a.push(0x2222).hlt();
    run(a);
    EXPECT_EQ(memory.read16(0x2100, 0x000E), 0xABCD);
    EXPECT_EQ(regs().es(), 0x2100);
    EXPECT_EQ(regs().cs(), CODE + 1);
    EXPECT_EQ(regs().ss(), 0x2100);
    EXPECT_EQ(memory.read16(0x2100, regs().sp()), 0x2222);
}

TEST_F(CpuStack, FlagsInstructions) {
    auto a = code();
    a.stc().pushf().clc().pushf().cli().pushf().sti().pushf();
    a.push(0x0000).popf().pushf();  // the fixed bits cannot be cleared
    a.push(0xFFFF).popf().pushf();  // nor the reserved ones set
    a.sti().hlt();
    run(a);
    EXPECT_EQ(top(0), (0xFFFF & 0x0FD5) | flag::FIXED_ONES);
    EXPECT_EQ(top(1), flag::FIXED_ONES);
    EXPECT_EQ(top(2), flag::FIXED_ONES | flag::IF);
    EXPECT_EQ(top(3), flag::FIXED_ONES);
    EXPECT_EQ(top(4), flag::FIXED_ONES | flag::IF);
    EXPECT_EQ(top(5), flag::FIXED_ONES | flag::IF | flag::CF);
}

TEST_F(CpuStack, InvalidRegisterNumberFaults) {
    auto a = code();
    a.nop().byte(uint8_t(Opcode::PUSHR)).byte(REGISTER_COUNT);
    a.load_into(memory);
    try {
        cpu.run(10);
        FAIL() << "no fault";
    } catch (const CpuFault& fault) {
        EXPECT_STREQ(fault.what(), "invalid register number at 1000:0101");
    }
    EXPECT_EQ(regs().ip, ORIGIN + 1);
    EXPECT_EQ(cpu.instructions_executed(), 2u);
}

}  // namespace
}  // namespace basrun::platform::testing
