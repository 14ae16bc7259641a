// INT 17h on a whole machine: the services through the vector table, as a program's INT reaches
// them, over the parallel ports and the printers on their cables.

#include "platform/bios/printer_bios.h"

#include "platform/bios/bios.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "platform/cpu/assembler.h"
#include "platform/cpu/cpu.h"
#include "platform/devices/parallel_port.h"
#include "platform/machine.h"
#include "unit/platform/recording_printer.h"

using namespace basrun::platform;
using printer_testing::RecordingPrinter;

namespace {

constexpr uint16_t CODE = 0x2000;
constexpr uint16_t STACK = 0x3000;
// Bounds the run, so a program that never exits fails its test instead of hanging it.
constexpr uint64_t BUDGET = 100'000;

// LPT1 with a printer, LPT2 a port with nothing on its cable, no LPT3.
struct PrinterMachine {
    // Shared with the machine so that tests can change its condition and read what it printed. It
    // must stand before the machine, whose initialiser passes it on.
    std::shared_ptr<RecordingPrinter> printer = std::make_shared<RecordingPrinter>();
    Machine machine{config(printer)};

    static MachineConfig config(std::shared_ptr<RecordingPrinter> printer) {
        MachineConfig c;
        c.parallel_ports = {PARALLEL_PORT_378, PARALLEL_PORT_278, 0};
        c.printers[0] = std::move(printer);
        return c;
    }

    // Returns the CPU's live registers after the handler has returned, so the next call overwrites
    // them; take the wanted value at once.
    Registers& int17(uint8_t function, uint16_t printer_number, uint8_t character = 0) {
        Registers& regs = machine.cpu().regs();
        regs.set_ah(function);
        regs.set_al(character);
        regs.dx() = printer_number;
        machine.cpu().run_interrupt_nested(PRINTER_INTERRUPT);
        return regs;
    }
    // Runs `program` from CODE:0000, then ends it through DOS, keeping its last AX.
    void run(Assembler& program) {
        // The exit call needs AX, so the last service's answer moves to BX first and is read from
        // there after the run.
        program.pushr(Reg::AX).popr(Reg::BX).movi(Reg::AX, 0x4C00).int_(0x21);
        program.load_into(machine.memory());
        Registers& regs = machine.cpu().regs();
        regs.cs() = CODE;
        regs.ip = 0;
        regs.ss() = regs.ds() = STACK;
        regs.sp() = 0xFFFE;
        const RunOutcome outcome = machine.run(BUDGET);
        // A failed ASSERT returns from this function only, leaving last_ax as it was.
        ASSERT_EQ(outcome.reason, StopReason::Exited) << outcome.message;
        last_ax = regs.bx();
    }
    Clocks now() { return machine.scheduler().now(); }
    uint16_t last_ax = 0;
};

struct StatusCase {
    std::string name;
    uint16_t printer;
    PrinterCondition condition;
    uint8_t status;
    friend void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }
};

class PrinterStatus : public ::testing::TestWithParam<StatusCase> {};

// Status bits: 0x80 not busy, 0x20 paper out, 0x10 selected, 0x08 I/O error. Paper out is 0x80 +
// 0x20 + 0x08 = 0xA8.
const StatusCase STATUS_CASES[] = {
    {"Ready", 0, PrinterCondition::Ready, 0x90},              // not busy, selected
    {"PaperOut", 0, PrinterCondition::PaperOut, 0xA8},        // not busy, paper out, I/O error
    {"Fault", 0, PrinterCondition::Fault, 0x88},              // not busy, I/O error
    {"NothingOnTheCable", 1, PrinterCondition::Ready, 0x08},  // busy, I/O error
};

}  // namespace

TEST_P(PrinterStatus, Function02hAnswersThePortsLinesInAh) {
    const StatusCase& c = GetParam();
    PrinterMachine m;
    m.printer->set_condition(c.condition);
    EXPECT_EQ(m.int17(PRINTER_STATUS, c.printer).ah(), c.status);
}

INSTANTIATE_TEST_SUITE_P(Printers, PrinterStatus, ::testing::ValuesIn(STATUS_CASES),
                         [](const auto& info) { return info.param.name; });

TEST(PrinterBios, APrinterTheDataAreaDoesNotListLeavesTheRegistersAlone) {
    PrinterMachine m;
    // Number 2 has port address 0 and the others lie past the configured list. AX must come back
    // as sent: function 02h with 'x' stays 0x0278.
    for (const uint16_t printer : {uint16_t(2), uint16_t(3), uint16_t(0xFFFF)}) {
        for (const uint8_t function : {PRINT_CHARACTER, INITIALISE_PRINTER, PRINTER_STATUS}) {
            EXPECT_EQ(m.int17(function, printer, 'x').ax(), uint16_t(function << 8 | 'x')) << printer;
        }
    }
    EXPECT_EQ(m.int17(0x03, 0).ah(), 0x03) << "an unknown function";
    // The data area decides, not the hardware: a port struck from the list is not used.
    m.machine.bios().data_area().set_parallel_port(0, 0);
    EXPECT_EQ(m.int17(PRINT_CHARACTER, 0, 'y').ah(), PRINT_CHARACTER);
    EXPECT_EQ(m.printer->printed(), "");
}

TEST(PrinterBios, PrintingWaitsForEachByteToBeTakenAndAnswersTheStatusAfterTheStrobe) {
    PrinterMachine m;
    Assembler program({CODE, 0});
    // AH 0 is the print function and AL the character; the cast through uint8_t keeps a negative
    // char from spilling into AH.
    for (const char c : std::string("PRINTED")) program.movi(Reg::DX, 0).movi(Reg::AX, uint16_t(uint8_t(c))).int_(0x17);
    m.run(program);
    EXPECT_EQ(m.printer->printed(), "PRINTED") << "no byte is strobed while the printer is busy with the one before";
    EXPECT_EQ(m.last_ax >> 8, 0x10) << "right after the strobe the printer is busy";
    // The program has ended, so the clock is moved by hand past the busy and acknowledge times,
    // and 0x10 becomes 0x90.
    m.machine.scheduler().advance_by(PRINTER_BUSY_TIME + PRINTER_ACK_TIME);
    EXPECT_EQ(m.int17(PRINTER_STATUS, 0).ah(), 0x90);
}

TEST(PrinterBios, PaperOutAndFaultAnswerAtOnceWithoutPrinting) {
    for (const auto& [condition, status] :
         {std::pair{PrinterCondition::PaperOut, 0xA8}, {PrinterCondition::Fault, 0x88}}) {
        PrinterMachine m;
        m.printer->set_condition(condition);
        const Clocks before = m.now();
        EXPECT_EQ(m.int17(PRINT_CHARACTER, 0, 'x').ah(), status);
        EXPECT_LT(m.now() - before, PRINTER_TIMEOUT_UNIT) << "a printer that is not busy is not waited for";
        EXPECT_EQ(m.printer->printed(), "");
    }
}

// The time-out is counted on the virtual clock: the data area's byte times a unit, 0 as 256.
TEST(PrinterBios, ABusyPrinterTimesOutAfterItsTimeOutByte) {
    for (const unsigned units : {20u, 1u, 0u}) {
        PrinterMachine m;
        // 20 is left as POST set it, which checks the default; the other values are written for
        // LPT2, index 1.
        if (units != 20) m.machine.bios().data_area().set_printer_timeout(1, uint8_t(units));
        const Clocks before = m.now();
        EXPECT_EQ(m.int17(PRINT_CHARACTER, 1, 'x').ah(), 0x09) << "busy, I/O error, time-out";
        const Clocks waited = m.now() - before;
        const Clocks expected = (units == 0 ? 256 : units) * PRINTER_TIMEOUT_UNIT;
        // The wait may overrun by less than 2 ms but must not end early. A byte of 0 waits 256
        // units.
        EXPECT_GE(waited, expected) << units;
        EXPECT_LT(waited, expected + clocks_from_ms(2)) << units;
        EXPECT_EQ(m.machine.bios().data_area().printer_timeout(0), PRINTER_TIMEOUT_DEFAULT) << "POST's value";
    }
}

TEST(PrinterBios, TheClockTicksWhileThePrinterBiosWaits) {
    PrinterMachine m;
    const uint32_t ticks = m.machine.bios().data_area().tick_count();
    m.machine.cpu().regs().set(flag::IF, false);
    // LPT2 has no printer, so the call waits its full time-out; with IF clear on entry, ticks are
    // counted only if the handler enables interrupts itself.
    m.int17(PRINT_CHARACTER, 1, 'x');
    EXPECT_GE(m.machine.bios().data_area().tick_count() - ticks, 19u) << "interrupts are enabled while it waits";
    EXPECT_FALSE(m.machine.cpu().regs().test(flag::IF)) << "and the caller's IF comes back";
}

TEST(PrinterBios, InitialisePulsesTheResetLineAndLeavesThePrinterSelected) {
    PrinterMachine m;
    // Leaves the printer busy, so a ready status after the reset shows that the reset itself ended
    // the busy state. The character was already recorded and still counts as printed.
    m.int17(PRINT_CHARACTER, 0, 'a');  // busy now
    const Clocks before = m.now();
    EXPECT_EQ(m.int17(INITIALISE_PRINTER, 0).ah(), 0x90) << "reset drops the byte in hand";
    EXPECT_GE(m.now() - before, PRINTER_INIT_PULSE);
    // 0xEC has 0x08 select in and 0x04 reset released, with bit 0, the strobe, off; bits 5-7 read
    // as ones.
    EXPECT_EQ(m.machine.ports().in8(0x37A), 0xEC) << "not initialise and select in";
    EXPECT_EQ(m.int17(PRINT_CHARACTER, 0, 'b').ah(), 0x10);
    EXPECT_EQ(m.printer->printed(), "ab");
}

// What a program that drives the port itself does, through the bytecode's IN and OUT.
TEST(PrinterBios, AProgramCanDriveThePortWithInAndOut) {
    PrinterMachine m;
    Assembler program({CODE, 0});
    for (const char c : std::string("OUT")) {
        // Each character needs its own label for its own wait loop. The loop repeats while status
        // bit 0x80 is 0, which means busy.
        Label wait = program.new_label();
        program.bind(wait).push(0x379).in8().push(0x80).and_().push(0).cmp().je(wait);
        // The data must be on the port before the strobe, bit 0 of the control port, goes on with
        // 0x0D and off with 0x0C.
        program.push(0x378).push(uint16_t(uint8_t(c))).out8();
        program.push(0x37A).push(0x0D).out8().push(0x37A).push(0x0C).out8();
    }
    m.run(program);
    EXPECT_EQ(m.printer->printed(), "OUT");
}
