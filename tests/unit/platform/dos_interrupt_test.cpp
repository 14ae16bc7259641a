// The DOS kernel reached from bytecode: INT 21h and INT 20h through the vector table, and the
// PSP's entries at 00h, 05h and 50h.

#include <gtest/gtest.h>

#include <string>

#include "platform/cpu/assembler.h"
#include "platform/cpu/cpu.h"
#include "platform/cpu/traps.h"
#include "platform/dos/dos_kernel.h"

using namespace basrun::platform;

namespace {

constexpr uint16_t PSP = 0x2000;
constexpr uint16_t CODE_OFFSET = 0x0100;
constexpr uint16_t STACK_SEGMENT = 0x3000;
constexpr uint64_t BUDGET = 1000;

class DosInterruptTest : public ::testing::Test {
protected:
    DosInterruptTest() : dos(memory, natives, config()), cpu(memory, natives) {
        dos.install();
        dos.create_psp(PSP, 0x9000, 0, {});
        dos.set_current_psp(PSP);
    }

    DosConfig config() {
        DosConfig c;
        c.console_output = [this](std::span<const uint8_t> bytes) { output.append(bytes.begin(), bytes.end()); };
        return c;
    }

    // Runs code placed at PSP:0100h, COM-style, until it halts.
    void run(const Assembler& code) {
        code.load_into(memory);
        Registers& regs = cpu.regs();
        regs.cs() = PSP;
        regs.ip = CODE_OFFSET;
        regs.ss() = STACK_SEGMENT;
        regs.sp() = 0x1000;
        regs.ds() = regs.es() = PSP;
        regs.flags = flag::FIXED_ONES | flag::IF;
        cpu.run(BUDGET);
        ASSERT_TRUE(cpu.halted()) << "the program did not reach its HLT";
    }

    Memory memory;
    NativeTable natives;
    std::string output;
    DosKernel dos;
    Cpu cpu;
};

// IRET restores FLAGS from the interrupt frame, so the kernel's answer must be written there.
TEST_F(DosInterruptTest, CarryComesBackThroughIret) {
    Assembler code({PSP, CODE_OFFSET});
    code.movi(Reg::AX, 0x4800).movi(Reg::BX, 0xFFFF).clc().int_(0x21);
    code.pushf().popr(Reg::DI);  // FLAGS after the failing call
    code.movi(Reg::AX, 0x4800).movi(Reg::BX, 0x0010).stc().int_(0x21).hlt();
    run(code);
    Registers& regs = cpu.regs();
    EXPECT_TRUE(regs.di() & flag::CF) << "failure sets carry";
    EXPECT_FALSE(regs.test(flag::CF)) << "success clears a carry that was set before";
    EXPECT_TRUE(regs.test(flag::IF)) << "the rest of FLAGS is the caller's";
    EXPECT_EQ(regs.ax(), FIRST_MCB_SEGMENT + 1);
    EXPECT_EQ(regs.sp(), 0x1000) << "the interrupt frame is gone";
}

TEST_F(DosInterruptTest, ExitWithCodeLeavesTheInterpreter) {
    Assembler code({PSP, CODE_OFFSET});
    code.movi(Reg::AX, 0x4C2A).int_(0x21).hlt();
    code.load_into(memory);
    cpu.regs().cs() = PSP;
    cpu.regs().ip = CODE_OFFSET;
    cpu.regs().ss() = STACK_SEGMENT;
    cpu.regs().sp() = 0x1000;
    try {
        cpu.run(BUDGET);
        FAIL() << "the program did not end";
    } catch (const ProgramExit& exit) {
        EXPECT_EQ(exit.code, 0x2A);
    }
}

// A program that jumps to offset 0 of its PSP ends through the INT 20h there.
TEST_F(DosInterruptTest, JumpToPspZeroTerminates) {
    Assembler code({PSP, CODE_OFFSET});
    code.movi(Reg::AX, 0x4C63).jmpf(FarAddress{PSP, 0x0000});
    code.load_into(memory);
    cpu.regs().cs() = PSP;
    cpu.regs().ip = CODE_OFFSET;
    cpu.regs().ss() = STACK_SEGMENT;
    cpu.regs().sp() = 0x1000;
    try {
        cpu.run(BUDGET);
        FAIL() << "the program did not end";
    } catch (const ProgramExit& exit) {
        EXPECT_EQ(exit.code, 0) << "INT 20h ends with code 0, whatever AL holds";
    }
}

// The CP/M-style entry: a near call to PSP:0005h with the function in CL.
TEST_F(DosInterruptTest, NearCallToPspFiveReachesDos) {
    Assembler code({PSP, CODE_OFFSET});
    const Label back = code.new_label();
    const Label back_again = code.new_label();
    code.movi(Reg::CX, 0x0002).movi(Reg::DX, 'C').push_offset(back).jmpf(FarAddress{PSP, 0x0005});
    code.bind(back).movi(Reg::CX, 0x0030).push_offset(back_again).jmpf(FarAddress{PSP, 0x0005});
    code.bind(back_again).hlt();
    run(code);
    EXPECT_EQ(output, "C");
    EXPECT_EQ(cpu.regs().al(), 5) << "get version answered";
    EXPECT_EQ(cpu.regs().sp(), 0x1000) << "both return addresses removed";
    EXPECT_EQ(cpu.regs().cs(), PSP);
}

// PSP:0050h holds INT 21h and RETF, for programs that far-call DOS.
TEST_F(DosInterruptTest, FarCallToPspFiftyReachesDos) {
    Assembler code({PSP, CODE_OFFSET});
    code.movi(Reg::AX, 0x0200).movi(Reg::DX, 'F').callf(FarAddress{PSP, 0x0050});
    code.movi(Reg::AX, 0x0200).movi(Reg::DX, '!').callf(FarAddress{PSP, 0x0050}).hlt();
    run(code);
    EXPECT_EQ(output, "F!");
    EXPECT_EQ(cpu.regs().sp(), 0x1000);
}

}  // namespace
