/*
 * Runs the installed BIOS as a program would meet it: handlers are reached through the vector
 * table on the emulated CPU, and results are read from registers, the data area and the interrupt
 * controller. A bench object wires these parts together and installs the BIOS before a test
 * begins. Tests of hardware interrupts first raise and acknowledge a line, so that the handler has
 * an in-service bit to clear. The last test adds the timer and lets ticks arrive on their own.
 */
#include "platform/bios/bios.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/cpu/assembler.h"
#include "platform/cpu/cpu.h"
#include "platform/devices/pic8259.h"
#include "platform/devices/pit8253.h"

using namespace basrun::platform;

namespace {

// The BIOS installed on a CPU; interrupts are called through the vector table, as a program's
// INT instruction would reach them.
struct BiosBench {
    explicit BiosBench(const BiosConfig& config = {}) : bios(memory, natives, pic, scheduler, config) {
        bios.install();
        // The interrupt frame of flags, CS and IP needs a stack; it is pushed below 2000:0800.
        cpu.regs().ss() = 0x2000;
        cpu.regs().sp() = 0x0800;
    }
    Registers& call(uint8_t vector) {
        cpu.run_interrupt_nested(vector);
        return cpu.regs();
    }
    // Table entries are four bytes, offset then segment, from address 0: vector 0x1C is at 0x0070.
    FarAddress vector(uint8_t number) { return memory.read_far(0x0000, uint16_t(number * 4)); }

    Memory memory;
    NativeTable natives;
    Scheduler scheduler;
    InterruptController pic;
    Cpu cpu{memory, natives};
    // Declared last because its constructor is handed members from above, which must exist by then
    // and outlive it.
    Bios bios;
};

BiosConfig memory_kb(uint16_t kb) {
    BiosConfig config;
    config.memory_kb = kb;
    return config;
}

}  // namespace

TEST(BiosServices, InstallPointsEveryVectorAtANativeStubInTheBiosSegment) {
    BiosBench bench;
    std::set<uint32_t> distinct;
    for (int number = 0; number < 256; ++number) {
        const FarAddress handler = bench.vector(uint8_t(number));
        EXPECT_EQ(handler.segment, BIOS_SEGMENT) << number;
        EXPECT_GE(handler.offset, BIOS_NATIVE_AREA_BEGIN) << number;
        EXPECT_LT(handler.offset, BIOS_NATIVE_AREA_END) << number;
        distinct.insert(handler.packed());
    }
    // One shared IRET, 14 hardware defaults (IRQ 1 and 3-15), and INT 08h, 11h, 12h, 1Ah.
    EXPECT_EQ(distinct.size(), 1u + 14u + 4u);
    const FarAddress iret = bench.vector(0x00);
    EXPECT_EQ(bench.vector(USER_TIMER_INTERRUPT), iret);
    EXPECT_EQ(bench.vector(0x0A), iret);  // IRQ 2 is the cascade: it never reaches the CPU
    EXPECT_EQ(bench.vector(0xFF), iret);
    for (uint8_t number : {TIMER_INTERRUPT, EQUIPMENT_INTERRUPT, MEMORY_SIZE_INTERRUPT, TIME_OF_DAY_INTERRUPT,
                           uint8_t(0x09), uint8_t(0x0F), uint8_t(0x70), uint8_t(0x77)}) {
        EXPECT_NE(bench.vector(number), iret) << int(number);
    }
}

TEST(BiosServices, InstallWritesTheRomIdentificationAndTheDataArea) {
    BiosBench bench(memory_kb(512));
    EXPECT_EQ(bench.memory.read8(0xF000, 0xFFFE), 0xFC);
    const std::vector<uint8_t> date = bench.memory.read_vector(0xF000, 0xFFF5, 8);
    EXPECT_EQ(std::string(date.begin(), date.end()), "12/20/26");
    EXPECT_EQ(bench.memory.read16(0x0040, 0x0013), 512);
    EXPECT_EQ(bench.memory.read16(0x0040, 0x0000), 0x3F8);
}

TEST(BiosServices, Int11hAnd12hAnswerInAx) {
    // 600 differs from the default 640, so the answer must come from the configuration.
    BiosBench bench(memory_kb(600));
    EXPECT_EQ(bench.call(EQUIPMENT_INTERRUPT).ax(), equipment_word_for(bench.bios.config()));
    EXPECT_EQ(bench.call(MEMORY_SIZE_INTERRUPT).ax(), 600);
}

TEST(BiosServices, Int1AhThroughTheVectorReadsTheTickCount) {
    BiosConfig config;
    config.power_on = {2026, 1, 1, 12, 0, 0};
    BiosBench bench(config);
    bench.cpu.regs().ax() = 0x0000;
    Registers& regs = bench.call(TIME_OF_DAY_INTERRUPT);
    // CX holds the high word and DX the low one: noon gives 0x000C and 0x0059, and 12 * 65536 + 89
    // = 786521.
    EXPECT_EQ(uint32_t(regs.cx()) << 16 | regs.dx(), 786521u);
    EXPECT_EQ(regs.al(), 0);
}

TEST(BiosServices, Int08hCountsCallsTheUserHookAndEndsTheInterrupt) {
    BiosBench bench;
    int hook_calls = 0;
    NativeCodeArea program_area(bench.memory, bench.natives, 0x3000, 0x0000, 0x0100);
    // Written after install(), which sets all 256 vectors and would overwrite the hook.
    bench.memory.write_far(0x0000, USER_TIMER_INTERRUPT * 4,
                           program_area.bind_interrupt("test 1Ch hook", [&](Cpu& cpu) {
                               ++hook_calls;
                               // The tick is already counted when the hook runs.
                               EXPECT_EQ(cpu.memory().read32(0x0040, 0x006C), 1u);
                           }));
    // Raising and acknowledging IRQ 0 sets its in-service bit. Without this the final check for 0
    // would pass even if the handler sent no end of interrupt.
    bench.pic.raise_irq(0);
    ASSERT_EQ(bench.pic.acknowledge_interrupt(), TIMER_INTERRUPT);

    bench.call(TIMER_INTERRUPT);
    EXPECT_EQ(bench.bios.data_area().tick_count(), 1u);
    EXPECT_EQ(hook_calls, 1);
    EXPECT_EQ(bench.pic.in_service_register(PicChip::Master), 0x00);
}

namespace {

struct IrqCase {
    std::string name;
    int irq;
    uint8_t vector;
    friend void PrintTo(const IrqCase& c, std::ostream* os) { *os << c.name; }
};

class BiosDefaultIrq : public ::testing::TestWithParam<IrqCase> {};

TEST_P(BiosDefaultIrq, HandlerEndsTheInterruptOnEveryChipInvolved) {
    BiosBench bench;
    bench.pic.write_port(PIC_MASTER_DATA_PORT, 0x00);
    bench.pic.write_port(PIC_SLAVE_DATA_PORT, 0x00);
    bench.pic.raise_irq(GetParam().irq);
    ASSERT_EQ(bench.pic.acknowledge_interrupt(), GetParam().vector);
    // Holds for IRQ 8-15 too: a slave request comes in through the master's IRQ 2, so both chips
    // need an end of interrupt.
    EXPECT_NE(bench.pic.in_service_register(PicChip::Master), 0);

    bench.call(GetParam().vector);
    EXPECT_EQ(bench.pic.in_service_register(PicChip::Master), 0);
    EXPECT_EQ(bench.pic.in_service_register(PicChip::Slave), 0);
}

// Master lines map to 0x08 + IRQ and slave lines to 0x70 + IRQ - 8, so IRQ 10 gives 0x72.
const IrqCase IRQ_CASES[] = {
    {"Keyboard", 1, 0x09},      {"Serial", 4, 0x0C}, {"Printer", 7, 0x0F},
    {"RealTimeClock", 8, 0x70}, {"Slave", 10, 0x72}, {"LastSlave", 15, 0x77},
};

INSTANTIATE_TEST_SUITE_P(Lines, BiosDefaultIrq, ::testing::ValuesIn(IRQ_CASES),
                         [](const auto& info) { return info.param.name; });

}  // namespace

// The whole chain a running program depends on: timer channel 0, the controller as the CPU's
// interrupt source, the CPU taking IRQ 0 between instructions, and the INT 08h handler.
TEST(BiosServices, TimerTicksReachTheTickCountThroughTheCpu) {
    BiosBench bench;
    IntervalTimer pit(bench.scheduler, bench.pic);
    bench.pic.set_notify([&] { bench.cpu.notify_interrupt_pending(); });
    bench.cpu.set_interrupt_source(&bench.pic);

    Assembler program({0x3000, 0x0000});
    const Label spin = program.new_label();
    // STI comes first because the CPU takes IRQ 0 only with interrupts enabled; the jump to itself
    // then gives it instructions to run between ticks.
    program.sti().bind(spin).jmp(spin);
    program.load_into(bench.memory);
    bench.cpu.regs().cs() = 0x3000;
    bench.cpu.regs().ip = 0x0000;

    const Clocks ten_seconds = 10 * TIMER_INPUT_HZ;
    while (bench.scheduler.next_deadline() <= ten_seconds) {
        // Runs before time moves on, so a tick raised by the previous advance is served before the
        // next falls due; two unserved ticks would merge into one request.
        bench.cpu.run(50);
        bench.scheduler.advance_to(bench.scheduler.next_deadline());
    }
    // Serves the tick raised by the last advance. Ten seconds are 11931820 clocks, and 11931820 /
    // 65536 rounds down to 182 ticks.
    bench.cpu.run(50);
    EXPECT_EQ(bench.bios.data_area().tick_count(), ten_seconds / 65536);
    EXPECT_EQ(bench.pic.in_service_register(PicChip::Master), 0x00);
}
