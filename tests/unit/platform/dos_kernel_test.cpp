/*
 * Checks DOS functions by handing register sets straight to DosKernel::dispatch, with no processor
 * running. Each call starts from new registers, but the kernel behind it keeps its arena, current
 * PSP, last error and list of unimplemented calls, so the order of calls within a test matters. A
 * test gets its own fixture, and with it a newly installed kernel. Results are read from the
 * returned registers, from emulated memory, from the text collected by the console sink or from
 * the kernel's own accessors.
 */
#include "platform/dos/dos_kernel.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/cpu/traps.h"

using namespace basrun::platform;

namespace {

constexpr uint16_t PROGRAM_PSP = 0x3000;

class DosKernelTest : public ::testing::Test {
protected:
    // The config parameter lets a derived fixture run the same setup with other settings. The sink
    // is added on the way into the kernel, so a derived fixture need not supply one.
    explicit DosKernelTest(DosConfig config = {}) : dos(memory, natives, with_sink(config)) { dos.install(); }

    // The callback captures this and appends to output, which is therefore declared before dos: it
    // exists before the kernel can write and outlives it.
    DosConfig with_sink(DosConfig config) {
        config.console_output = [this](std::span<const uint8_t> bytes) { output.append(bytes.begin(), bytes.end()); };
        return config;
    }

    // The registers are local, so nothing carries over from one call to the next by accident. Note
    // the order of the last two parameters: es comes before ds.
    Registers call(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0, uint16_t es = 0, uint16_t ds = 0) {
        Registers regs;
        regs.ax() = ax;
        regs.bx() = bx;
        regs.cx() = cx;
        regs.dx() = dx;
        regs.es() = es;
        regs.ds() = ds;
        dos.dispatch(regs);
        return regs;
    }

    Memory memory;
    NativeTable natives;
    std::string output;
    DosKernel dos;
};

TEST_F(DosKernelTest, InstallPointsVectorsAtNativeStubsInTheDosSegment) {
    for (uint8_t vector : {0x20, 0x21}) {
        const FarAddress handler = memory.read_far(0, uint16_t(vector * 4));
        EXPECT_EQ(handler.segment, DOS_SEGMENT) << int(vector);
        EXPECT_GE(handler.offset, DOS_STUBS_BEGIN) << int(vector);
        EXPECT_LT(handler.offset, DOS_STUBS_END) << int(vector);
    }
    // A vector takes 4 bytes, so INT 20h sits at 20h * 4 = 80h and INT 21h at 84h. They need
    // separate stubs.
    EXPECT_NE(memory.read_far(0, 0x80), memory.read_far(0, 0x84));
    EXPECT_EQ(linear_address(DOS_SEGMENT, DOS_STUBS_END), uint32_t(FIRST_MCB_SEGMENT) * 16)
        << "the stubs end where the arena begins";
    auto blocks = dos.arena().walk();
    ASSERT_TRUE(blocks.ok());
    ASSERT_EQ(blocks.value().size(), 1u);
    EXPECT_EQ(blocks.value()[0].mcb_segment, FIRST_MCB_SEGMENT);
    // The one free block reaches up to segment A000h, less one paragraph for its own control
    // block.
    EXPECT_EQ(blocks.value()[0].size, 0xA000 - FIRST_MCB_SEGMENT - 1);
}

TEST_F(DosKernelTest, GetVersionDefaultsToFive) {
    Registers regs = call(0x3000);
    EXPECT_EQ(regs.al(), 5);
    EXPECT_EQ(regs.ah(), 0);
}

class DosVersionSetting : public DosKernelTest {
protected:
    DosVersionSetting() : DosKernelTest(DosConfig{3, 30, CONVENTIONAL_MEMORY_TOP, {}, {}, {}}) {}
};

TEST_F(DosVersionSetting, GetVersionReportsTheSetting) {
    // Function 30h puts the major version in AL and the minor in AH as a plain binary number, so
    // 3.30 is 3 and 30. Subfunction 3306h gives the same pair in BL and BH.
    Registers regs = call(0x3000);
    EXPECT_EQ(regs.al(), 3);
    EXPECT_EQ(regs.ah(), 30);
    Registers true_version = call(0x3306);
    EXPECT_EQ(true_version.bl(), 3);
    EXPECT_EQ(true_version.bh(), 30);
}

struct MemoryCall {
    const char* name;
    uint16_t ax;
    uint16_t bx;
    uint16_t es;  // 0: the segment the previous successful allocation returned
    bool carry;
    uint16_t ax_out;  // 0: not checked (a segment)
    uint16_t bx_out;  // 0: not checked
};

// One script, in order: each call sees the arena the calls before it left.
TEST_F(DosKernelTest, MemoryFunctionsAnswerInCarryAxAndBx) {
    constexpr uint16_t ALL = 0xA000 - FIRST_MCB_SEGMENT - 1;
    // Asking for FFFFh paragraphs cannot succeed, and BX then tells the largest size possible.
    // After the first row, 100h paragraphs and one more control block are gone, leaving ALL -
    // 101h. Growing the first block could take in that free space and its control block as well:
    // 100h + 1 + (ALL - 101h) = ALL.
    const MemoryCall script[] = {
        {"allocate 100h", 0x4800, 0x0100, 0, false, 0, 0},
        {"allocate too much", 0x4800, 0xFFFF, 0, true, 8, uint16_t(ALL - 0x101)},
        {"grow beyond memory", 0x4A00, 0xFFFF, 0, true, 8, ALL},
        {"shrink to 10h", 0x4A00, 0x0010, 0, false, 0, 0},
        {"free it", 0x4900, 0, 0, false, 0, 0},
        {"free it twice is fine for DOS", 0x4900, 0, 0, false, 0, 0},
        {"free a segment without MCB", 0x4900, 0, 0x5555, true, 9, 0},
        {"resize a segment without MCB", 0x4A00, 0x10, 0x5555, true, 9, 0},
    };
    uint16_t last_segment = 0;
    for (const auto& c : script) {
        const uint16_t es = c.es != 0 ? c.es : last_segment;
        Registers regs = call(c.ax, c.bx, 0, 0, es);
        EXPECT_EQ(regs.test(flag::CF), c.carry) << c.name;
        if (c.ax_out != 0) {
            EXPECT_EQ(regs.ax(), c.ax_out) << c.name;
        }
        if (c.bx_out != 0) {
            EXPECT_EQ(regs.bx(), c.bx_out) << c.name;
        }
        // A failed allocation returns an error code in AX. Without the carry check, the 8 from the
        // second row would be used as the segment in the rows after it.
        if (c.ax == 0x4800 && !c.carry) last_segment = regs.ax();
    }
    EXPECT_EQ(last_segment, FIRST_MCB_SEGMENT + 1);
}

TEST_F(DosKernelTest, DestroyedArenaIsError7AndExtendedErrorDescribesIt) {
    const uint16_t segment = call(0x4800, 0x10).ax();
    // The control block is the paragraph just before the segment handed out, and its first byte is
    // the signature, 'M' or 'Z'. Any other value breaks the chain, so the next allocation that
    // walks it fails.
    memory.write8(uint16_t(segment - 1), 0, 'X');
    Registers regs = call(0x4800, 0x10);
    EXPECT_TRUE(regs.test(flag::CF));
    EXPECT_EQ(regs.ax(), 7);

    Registers error = call(0x5900);
    EXPECT_EQ(error.ax(), 7);
    EXPECT_EQ(error.bh(), 7) << "class: application error";
    EXPECT_EQ(error.bl(), 5) << "action: immediate abort";
    EXPECT_EQ(error.ch(), 5) << "locus: memory";
}

TEST_F(DosKernelTest, ExtendedErrorAfterInsufficientMemory) {
    (void)call(0x4800, 0xFFFF);
    (void)call(0x3000);  // a successful call leaves the last error in place
    Registers error = call(0x5900);
    EXPECT_EQ(error.ax(), 8);
    EXPECT_EQ(error.bh(), 1) << "class: out of resource";
    EXPECT_EQ(error.bl(), 4) << "action: abort";
    EXPECT_EQ(error.ch(), 5) << "locus: memory";
}

TEST_F(DosKernelTest, AllocationsBelongToTheCurrentPsp) {
    // No program has been made current yet, so this block is owned by DOS itself. The owner is
    // taken at the moment of allocation: switching the PSP later does not change it.
    const uint16_t by_dos = call(0x4800, 4).ax();
    (void)call(0x5000, PROGRAM_PSP);
    EXPECT_EQ(call(0x6200).bx(), PROGRAM_PSP);
    EXPECT_EQ(call(0x5100).bx(), PROGRAM_PSP);
    const uint16_t by_program = call(0x4800, 4).ax();
    EXPECT_EQ(dos.arena().control_block_of(by_dos).owner(), MCB_OWNER_DOS);
    EXPECT_EQ(dos.arena().control_block_of(by_program).owner(), PROGRAM_PSP);
}

TEST_F(DosKernelTest, SetAndGetInterruptVector) {
    (void)call(0x2560, 0, 0, 0x5678, 0, 0x1234);
    // The vector number is AL, here 60h, so the entry lies at 0000:0180h. The offset from DX is
    // stored first and the segment from DS follows at 0182h.
    EXPECT_EQ(memory.read16(0, 0x60 * 4), 0x5678);
    EXPECT_EQ(memory.read16(0, 0x60 * 4 + 2), 0x1234);
    Registers regs = call(0x3560);
    EXPECT_EQ(regs.es(), 0x1234);
    EXPECT_EQ(regs.bx(), 0x5678);
}

TEST_F(DosKernelTest, ConsoleOutputGoesToTheSink) {
    // Function 09h stops at the first '$', so "there$" must not appear. The second text is written
    // in two parts: 5 bytes from 0200h to handle 1, then 3 bytes from 0205h to handle 2. Both
    // handles lead to the same sink, which gives "AB", "Hi ", "out\r\n" and "err" in the order of
    // the calls.
    memory.write_bytes(0x2000, 0x0100, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>("Hi $there$"), 10));
    memory.write_bytes(0x2000, 0x0200, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>("out\r\nerr"), 8));
    EXPECT_EQ(call(0x0200, 0, 0, 'A').al(), 'A');
    (void)call(0x0600, 0, 0, 'B');
    EXPECT_EQ(call(0x0900, 0, 0, 0x0100, 0, 0x2000).al(), '$');
    Registers out = call(0x4000, 1, 5, 0x0200, 0, 0x2000);
    EXPECT_FALSE(out.test(flag::CF));
    EXPECT_EQ(out.ax(), 5);
    Registers err = call(0x4000, 2, 3, 0x0205, 0, 0x2000);
    EXPECT_EQ(err.ax(), 3);
    EXPECT_EQ(output, "ABHi out\r\nerr");
}

TEST_F(DosKernelTest, WriteToHandleErrors) {
    Registers unused = call(0x4000, 7, 1, 0, 0, 0x2000);
    EXPECT_TRUE(unused.test(flag::CF));
    EXPECT_EQ(unused.ax(), 6) << "invalid handle";
    Registers beyond = call(0x4000, 300, 1, 0, 0, 0x2000);
    EXPECT_EQ(beyond.ax(), 6);
    // AUX is a device that is not built yet.
    Registers aux = call(0x4000, 3, 1, 0, 0, 0x2000);
    EXPECT_TRUE(aux.test(flag::CF));
    EXPECT_EQ(aux.ax(), 1);
    // The two invalid handles are not recorded, because error 6 is DOS's proper answer to them.
    ASSERT_EQ(dos.unimplemented_calls().size(), 1u);
    EXPECT_EQ(dos.unimplemented_calls()[0].function, 0x40);
    EXPECT_EQ(output, "");
}

TEST_F(DosKernelTest, CtrlBreakFlag) {
    EXPECT_EQ(call(0x3300).dl(), 0) << "off by default";
    (void)call(0x3301, 0, 0, 1);
    EXPECT_EQ(dos.break_checking(), BreakChecking::On);
    EXPECT_EQ(call(0x3300).dl(), 1);
    (void)call(0x3301, 0, 0, 0);
    EXPECT_EQ(call(0x3300).dl(), 0);
    // Drives count from 1 here, so 3 is C:.
    EXPECT_EQ(call(0x3305).dl(), 3) << "boot drive C:";
    EXPECT_EQ(call(0x3377).al(), 0xFF) << "unknown subfunction";
}

TEST_F(DosKernelTest, TerminateThrowsProgramExitWithTheCode) {
    struct Case {
        uint16_t ax;
        int code;
    };
    // With 4Ch the low byte of AX is the exit code, unsigned, so FFh is 255 and not -1. Function
    // 00h has no code to pass and ends with 0.
    for (const Case c : {Case{0x4C07, 7}, Case{0x4CFF, 255}, Case{0x0000, 0}, Case{0x4C00, 0}}) {
        try {
            (void)call(c.ax);
            ADD_FAILURE() << std::hex << c.ax << " returned";
        } catch (const ProgramExit& exit) {
            EXPECT_EQ(exit.code, c.code) << std::hex << c.ax;
            EXPECT_EQ(dos.last_exit_code(), c.code);
        }
    }
}

TEST_F(DosKernelTest, TerminateFreesTheProgramsBlocksAndReturnsToTheParent) {
    constexpr uint16_t PARENT = 0x0777;
    (void)call(0x5000, PARENT);
    const uint16_t parent_block = call(0x4800, 0x20).ax();
    // The block is allocated while PARENT is current and so belongs to PARENT at first.
    auto psp_block = dos.allocate_memory(0x100);
    ASSERT_TRUE(psp_block.ok());
    const uint16_t psp = psp_block.value();
    // The PSP is created before the switch, while PARENT is still the current one, and PARENT is
    // where the ending program must return.
    dos.create_psp(psp, uint16_t(psp + 0x100), 0, {});
    dos.set_current_psp(psp);
    // Termination frees by owner. Without this change the block with the PSP would still count as
    // the parent's and stay allocated.
    dos.arena().control_block_of(psp).set_owner(psp);
    const uint16_t program_block = call(0x4800, 0x30).ax();
    ASSERT_EQ(dos.arena().control_block_of(program_block).owner(), psp);

    // The exception arrives after the cleanup, so the checks below already see the freed blocks
    // and the restored PSP.
    EXPECT_THROW((void)call(0x4C01), ProgramExit);
    EXPECT_EQ(dos.current_psp(), PARENT);
    EXPECT_TRUE(dos.arena().control_block_of(psp).is_free());
    EXPECT_TRUE(dos.arena().control_block_of(program_block).is_free());
    EXPECT_EQ(dos.arena().control_block_of(parent_block).owner(), PARENT);
}

// Every function number answers without crashing: built ones by their rules, the others with
// carry and AX = 1, recorded.
TEST_F(DosKernelTest, FunctionsNotBuiltAnswerInvalidFunctionAndAreRecorded) {
    Registers regs = call(0x5702, 0, 0, 0, 0, 0x2000);
    EXPECT_TRUE(regs.test(flag::CF));
    EXPECT_EQ(regs.ax(), 1);
    ASSERT_EQ(dos.unimplemented_calls().size(), 1u);
    EXPECT_EQ(dos.unimplemented_calls()[0].function, 0x57);
    EXPECT_EQ(dos.unimplemented_calls()[0].subfunction, 0x02);
    EXPECT_EQ(call(0x5900).ax(), 1);

    // A failing call is expected and not checked here; what counts is that dispatch comes back. A
    // ProgramExit from any function but 00h and 4Ch fails the test.
    for (int function = 0; function < 256; ++function) {
        try {
            (void)call(uint16_t(function << 8), 1, 0, 0, 0, 0x2000);
        } catch (const ProgramExit&) {
            EXPECT_TRUE(function == 0x00 || function == 0x4C) << std::hex << function;
        }
    }
    // This count falls as more functions are built, so the bound has to be lowered with them.
    EXPECT_GT(dos.unimplemented_calls().size(), 200u);
}

}  // namespace
