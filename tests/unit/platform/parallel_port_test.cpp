/*
 * Drives an emulated parallel port through its data, status and control registers and checks the
 * printer handshake, the interrupt that ends it and the ports a whole machine is fitted with. Each
 * test but the last works on PortBench, which joins a port, an interrupt controller and a
 * scheduler on one bus. A byte in the data register reaches the recording printer when the strobe
 * bit falls. The busy and acknowledge phases then run on scheduler time, so a test has to advance
 * the clock to see them end.
 */
#include "platform/devices/parallel_port.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <ostream>
#include <string>

#include "platform/devices/pic8259.h"
#include "platform/machine.h"
#include "unit/platform/recording_printer.h"

using namespace basrun::platform;
using printer_testing::RecordingPrinter;

namespace {

constexpr uint16_t DATA = PARALLEL_PORT_378;
constexpr uint16_t CONTROL = PARALLEL_PORT_378 + 2;
// The initialise line is active low: a control write without NOT_INITIALISE holds the printer in
// reset.
constexpr uint8_t IDLE_CONTROL = parallel_control::NOT_INITIALISE | parallel_control::SELECT_IN;

// The port is built from the scheduler and the controller, so both must stay declared before it.
// The cable is empty until attach() is called.
struct PortBench {
    explicit PortBench(uint16_t base = PARALLEL_PORT_378) : port(base, scheduler, pic) {
        port.register_ports(bus);
        pic.register_ports(bus);
    }
    void attach() { port.attach(printer); }
    // Gives one full strobe pulse without moving the scheduler, so a second call straight after it
    // meets a printer that is still busy. Both control writes clear the interrupt enable bit, so a
    // test that needs the interrupt has to write the pulse out itself.
    void strobe(uint8_t byte) {
        bus.out8(uint16_t(port.base() + PARALLEL_DATA), byte);
        bus.out8(uint16_t(port.base() + PARALLEL_CONTROL), IDLE_CONTROL | parallel_control::STROBE);
        bus.out8(uint16_t(port.base() + PARALLEL_CONTROL), IDLE_CONTROL);
    }
    uint8_t status() { return bus.in8(uint16_t(port.base() + PARALLEL_STATUS)); }

    Scheduler scheduler;
    InterruptController pic;
    PortBus bus;
    ParallelPort port;
    std::shared_ptr<RecordingPrinter> printer = std::make_shared<RecordingPrinter>();
};

}  // namespace

TEST(ParallelPort, RegistersReadBackAsThePortDecodesThem) {
    PortBench bench;
    bench.bus.out8(DATA, 0x5A);
    EXPECT_EQ(bench.bus.in8(DATA), 0x5A);
    bench.bus.out8(CONTROL, 0xFF);
    EXPECT_EQ(bench.bus.in8(CONTROL), 0xFF) << "bits 7-5 read as 1, bits 4-0 as written";
    bench.bus.out8(CONTROL, 0x00);
    EXPECT_EQ(bench.bus.in8(CONTROL), 0xE0);
    // 0x379 + 3 is 37Ch, two past the control register at 37Ah; a read that no device answers
    // gives FFh.
    EXPECT_EQ(bench.bus.in8(0x379 + 3), 0xFF) << "nothing beyond the three registers";
}

TEST(ParallelPort, WithNothingOnTheCableItReadsBusyAndErrorAndTakesNothing) {
    PortBench bench;
    // The two flags make 47h: bit 7 clear reads as busy, bit 3 clear as an error.
    EXPECT_EQ(bench.status(), parallel_status::NOT_ACKNOWLEDGE | parallel_status::UNUSED_ONES);
    bench.strobe('A');
    bench.scheduler.advance_by(clocks_from_ms(10));
    EXPECT_EQ(bench.status() & parallel_status::NOT_BUSY, 0);
}

namespace {

struct ConditionCase {
    // Also becomes the suffix of the test's name, so it must be unique and made of letters, digits
    // or underscores.
    std::string name;
    PrinterCondition condition;
    uint8_t status;
    // GoogleTest finds this by argument lookup and prints the name instead of the struct's raw
    // bytes.
    friend void PrintTo(const ConditionCase& c, std::ostream* os) { *os << c.name; }
};

class ParallelPortCondition : public ::testing::TestWithParam<ConditionCase> {};

// Each value is the 47h of an empty cable plus the lines the printer drives: Ready adds 98h (not
// busy, selected, no error), PaperOut adds A0h, Fault adds 80h.
const ConditionCase CONDITION_CASES[] = {
    {"Ready", PrinterCondition::Ready, 0xDF},        // not busy, selected, no error
    {"PaperOut", PrinterCondition::PaperOut, 0xE7},  // not busy, paper out, error, off line
    {"Fault", PrinterCondition::Fault, 0xC7},        // not busy, error, off line
};

}  // namespace

TEST_P(ParallelPortCondition, StatusLinesFollowThePrinter) {
    const ConditionCase& c = GetParam();
    PortBench bench;
    bench.attach();
    bench.printer->set_condition(c.condition);
    // Read before the strobe, because a ready printer turns busy as soon as it takes a byte and
    // DFh would become 5Fh.
    EXPECT_EQ(bench.status(), c.status);
    bench.strobe('x');
    EXPECT_EQ(bench.printer->printed(), c.condition == PrinterCondition::Ready ? "x" : "")
        << "only a ready printer takes a byte";
}

INSTANTIATE_TEST_SUITE_P(Conditions, ParallelPortCondition, ::testing::ValuesIn(CONDITION_CASES),
                         [](const auto& info) { return info.param.name; });

TEST(ParallelPort, TheByteIsTakenAtTheEndOfTheStrobeThenBusyThenAcknowledged) {
    PortBench bench;
    bench.attach();
    bench.bus.out8(DATA, 'H');
    bench.bus.out8(CONTROL, IDLE_CONTROL | parallel_control::STROBE);
    EXPECT_EQ(bench.printer->printed(), "") << "not while the strobe is still active";
    bench.bus.out8(DATA, 'A');  // the lines change before the strobe ends: the printer reads them then
    bench.bus.out8(CONTROL, IDLE_CONTROL);
    EXPECT_EQ(bench.printer->printed(), "A");

    EXPECT_EQ(bench.status(), 0x5F) << "busy";
    // One clock short of the busy time nothing has changed; the next clock pulls bit 6 low as
    // well, taking the status from 5Fh to 1Fh.
    bench.scheduler.advance_by(PRINTER_BUSY_TIME - 1);
    EXPECT_EQ(bench.status(), 0x5F);
    bench.scheduler.advance_by(1);
    EXPECT_EQ(bench.status(), 0x1F) << "acknowledging, still busy";
    bench.scheduler.advance_by(PRINTER_ACK_TIME);
    EXPECT_EQ(bench.status(), 0xDF) << "ready for the next byte";
}

TEST(ParallelPort, AStrobeWhileBusyIsLost) {
    PortBench bench;
    bench.attach();
    bench.strobe('1');
    bench.strobe('2');
    // The second byte is not queued either: once the full cycle for '1' has passed, the next byte
    // printed is '3'.
    bench.scheduler.advance_by(PRINTER_BUSY_TIME + PRINTER_ACK_TIME);
    bench.strobe('3');
    EXPECT_EQ(bench.printer->printed(), "13");
}

TEST(ParallelPort, InitialiseHoldsThePrinterBusyAndDropsTheByteInHand) {
    PortBench bench;
    bench.attach();
    bench.strobe('1');
    // No scheduler time passes from here to the next strobe, so it is the reset, not the clock,
    // that ends the busy phase of '1'.
    bench.bus.out8(CONTROL, parallel_control::SELECT_IN);  // initialise asserted
    EXPECT_EQ(bench.status() & parallel_status::NOT_BUSY, 0);
    bench.strobe('2');  // the strobe helper releases initialise again
    EXPECT_EQ(bench.printer->printed(), "12") << "after the reset the printer takes bytes at once";
    bench.bus.out8(CONTROL, parallel_control::SELECT_IN | parallel_control::STROBE);
    bench.bus.out8(CONTROL, parallel_control::SELECT_IN);
    EXPECT_EQ(bench.printer->printed(), "12") << "a strobe during reset is not taken";
}

namespace {

// Reads requests rather than deliveries: the request register shows a raised line even while the
// mask holds it back, so IRQ 5 and 7 are visible without unmasking them.
uint8_t interrupt_requests(PortBench& bench) {
    bench.bus.out8(PIC_MASTER_COMMAND_PORT, 0x0A);  // OCW3: read IRR
    return bench.bus.in8(PIC_MASTER_COMMAND_PORT);
}

}  // namespace

TEST(ParallelPort, TheEndOfTheAcknowledgeRaisesThePortsIrqWhenEnabled) {
    for (const auto& [base, irq] : {std::pair{PARALLEL_PORT_378, 7}, {PARALLEL_PORT_278, 5}, {PARALLEL_PORT_3BC, 7}}) {
        // A new bench for each base, since a request latched in one round would still be there in
        // the next.
        PortBench bench(base);
        bench.attach();
        bench.strobe('a');
        bench.scheduler.advance_by(PRINTER_BUSY_TIME + PRINTER_ACK_TIME);
        EXPECT_EQ(interrupt_requests(bench), 0) << "interrupts not enabled";
        // The enable bit has to be in every control write of this pulse, or the port would have
        // interrupts off when the acknowledge ends.
        bench.bus.out8(uint16_t(base + PARALLEL_CONTROL), IDLE_CONTROL | parallel_control::INTERRUPT_ENABLE);
        bench.bus.out8(uint16_t(base + PARALLEL_DATA), 'b');
        bench.bus.out8(uint16_t(base + PARALLEL_CONTROL),
                       IDLE_CONTROL | parallel_control::INTERRUPT_ENABLE | parallel_control::STROBE);
        bench.bus.out8(uint16_t(base + PARALLEL_CONTROL), IDLE_CONTROL | parallel_control::INTERRUPT_ENABLE);
        bench.scheduler.advance_by(PRINTER_BUSY_TIME);
        EXPECT_EQ(interrupt_requests(bench), 0) << "not before the acknowledge ends";
        bench.scheduler.advance_by(PRINTER_ACK_TIME);
        // IRQ 7 gives 80h and IRQ 5 gives 20h; comparing the whole register also shows that no
        // other line was raised.
        EXPECT_EQ(interrupt_requests(bench), 1 << irq) << std::hex << base;
    }
}

TEST(ParallelPort, AMachineHasThePortsItsConfigurationNamesAndTheDataAreaListsThem) {
    const auto lpt_bases = [](Machine& machine) {
        std::array<uint16_t, 3> bases{};
        // The three words lie at 0040:0008, 0040:000A and 0040:000C, one for each of LPT1 to LPT3.
        for (int i = 0; i < 3; ++i) bases[size_t(i)] = machine.memory().read16(0x0040, uint16_t(0x08 + 2 * i));
        return bases;
    };
    Machine standard;
    EXPECT_EQ(lpt_bases(standard), (std::array<uint16_t, 3>{0x378, 0x278, 0x3BC}));
    // The printer count sits in bits 15-14, so three is the most it can hold.
    EXPECT_EQ(standard.memory().read16(0x0040, 0x10) >> 14, 3) << "the equipment word counts three printers";
    EXPECT_EQ(standard.ports().in8(0x379), 0x47) << "a port with nothing on its cable";

    MachineConfig config;
    // A base of 0 leaves that slot without a port: its word in the data area is 0 and
    // parallel_port() returns null for it.
    config.parallel_ports = {0x3BC, 0, 0};
    const auto printer = std::make_shared<RecordingPrinter>();
    config.printers[0] = printer;
    Machine one(config);
    EXPECT_EQ(lpt_bases(one), (std::array<uint16_t, 3>{0x3BC, 0, 0}));
    EXPECT_EQ(one.parallel_port(1), nullptr);
    // FFh means no port at all, unlike the 47h of a port with an empty cable.
    EXPECT_EQ(one.ports().in8(0x379), 0xFF) << "no port at 378h: nothing on the bus";
    EXPECT_EQ(one.ports().in8(0x3BD), 0xDF) << "the printer on LPT1's cable is ready";
    EXPECT_EQ(one.parallel_port(0)->printer(), printer.get());
}
