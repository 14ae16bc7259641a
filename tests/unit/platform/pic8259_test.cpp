/*
 * Checks the pair of cascaded interrupt controllers mostly through scripts: lists of small steps
 * that raise or lower lines, write and read ports, and acknowledge interrupts. The Runs test plays
 * each script against a new controller in its power-on state, so a script has to set up any mask
 * or mode it depends on. Two further tests call the controller directly, for the change callback
 * and for the end-of-interrupt methods.
 */
#include "platform/devices/pic8259.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using namespace basrun::platform;

namespace {

// One step of a script run against a controller on a port bus.
enum class Op {
    // The comment on each value is its contract with the switch in Runs: Raise and Lower carry the
    // line in port_or_irq, while Ack keeps the expected vector in value.
    Raise,  // raise_irq(value)
    Lower,  // lower_irq(value)
    Out,    // out8(port, value)
    In,     // expect in8(port) == value
    Ack,    // expect pending, acknowledge, expect vector == value
    Idle,   // expect nothing pending
};
struct Step {
    Op op;
    // Set to 0 by ack() and idle(), which have no use for it.
    uint16_t port_or_irq;
    uint8_t value = 0;
};
// The casts here and in lower() are needed because brace initialisation rejects narrowing an int
// to uint16_t.
Step raise(int irq) { return {Op::Raise, uint16_t(irq)}; }
Step lower(int irq) { return {Op::Lower, uint16_t(irq)}; }
Step out(uint16_t port, uint8_t value) { return {Op::Out, port, value}; }
Step in(uint16_t port, uint8_t value) { return {Op::In, port, value}; }
Step ack(uint8_t vector) { return {Op::Ack, 0, vector}; }
Step idle() { return {Op::Idle, 0}; }

constexpr uint16_t M_CMD = PIC_MASTER_COMMAND_PORT;
constexpr uint16_t M_DATA = PIC_MASTER_DATA_PORT;
constexpr uint16_t S_CMD = PIC_SLAVE_COMMAND_PORT;
constexpr uint16_t S_DATA = PIC_SLAVE_DATA_PORT;
// The non-specific form, which names no level: the chip ends the highest one in service.
constexpr uint8_t EOI = 0x20;
constexpr uint8_t READ_IRR = 0x0A;
// The choice of register lasts: after one such write, later reads of the command port keep
// returning the in-service register, as several scripts expect.
constexpr uint8_t READ_ISR = 0x0B;

struct ScriptCase {
    std::string name;
    std::vector<Step> steps;
    friend void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }
};

class PicScript : public ::testing::TestWithParam<ScriptCase> {};

// Steps run in order on one controller, so each expectation depends on all the steps before it.
TEST_P(PicScript, Runs) {
    PortBus bus;
    InterruptController pic;
    pic.register_ports(bus);
    int index = 0;
    for (const Step& step : GetParam().steps) {
        // Numbers the steps from 0, so a failure points to its place in the list.
        SCOPED_TRACE("step " + std::to_string(index++));
        switch (step.op) {
            case Op::Raise: pic.raise_irq(step.port_or_irq); break;
            case Op::Lower: pic.lower_irq(step.port_or_irq); break;
            case Op::Out: bus.out8(step.port_or_irq, step.value); break;
            case Op::In: EXPECT_EQ(bus.in8(step.port_or_irq), step.value); break;
            case Op::Ack:
                // ASSERT rather than EXPECT: it leaves the test here, so an acknowledge is never
                // made with nothing pending.
                ASSERT_TRUE(pic.interrupt_pending());
                EXPECT_EQ(pic.acknowledge_interrupt(), step.value);
                break;
            case Op::Idle: EXPECT_FALSE(pic.interrupt_pending()); break;
        }
    }
}

const ScriptCase SCRIPTS[] = {
    {"PostStateMasksAllButTimerKeyboardCascade",
     {in(M_DATA, 0xF8), in(S_DATA, 0xFF), raise(3), raise(8), idle(), in(M_CMD, 0x08), raise(0), ack(0x08)}},
    {"MaskReadsBackAndUnmaskingDeliversALatchedRequest",
     {raise(4), idle(), out(M_DATA, 0xE8), in(M_DATA, 0xE8), ack(0x0C), idle()}},
    {"MaskingAPendingRequestHoldsItBack", {raise(1), out(M_DATA, 0xFA), idle(), out(M_DATA, 0xF8), ack(0x09)}},
    {"FixedPrioritiesWithSlaveBetweenOneAndThree",
     {out(M_DATA, 0x00), out(S_DATA, 0x00), raise(5),  raise(3),        raise(12),
      raise(1),          raise(9),          ack(0x09), out(M_CMD, EOI), ack(0x71),
      out(S_CMD, EOI),   out(M_CMD, EOI),   ack(0x74), out(S_CMD, EOI), out(M_CMD, EOI),
      ack(0x0B),         out(M_CMD, EOI),   ack(0x0D), out(M_CMD, EOI), idle()}},
    {"InServiceLevelBlocksItselfAndLowerLevelsNotHigher",
     {out(M_DATA, 0x00), raise(3), ack(0x0B), raise(5), lower(3), raise(3), idle(), raise(1), ack(0x09),
      in(M_CMD, 0x28), out(M_CMD, READ_ISR), in(M_CMD, 0x0A)}},
    {"NonSpecificEoiEndsTheHighestInServiceLevel",
     {out(M_DATA, 0x00), raise(4), ack(0x0C), raise(1), ack(0x09), out(M_CMD, READ_ISR), in(M_CMD, 0x12),
      out(M_CMD, EOI), in(M_CMD, 0x10), out(M_CMD, EOI), in(M_CMD, 0x00)}},
    {"SpecificEoiEndsTheNamedLevel",
     {out(M_DATA, 0x00), raise(4), ack(0x0C), raise(1), ack(0x09), out(M_CMD, 0x64), out(M_CMD, READ_ISR),
      in(M_CMD, 0x02), raise(6), idle(), out(M_CMD, 0x61), ack(0x0E)}},
    {"CascadeNeedsEoiOnBothChips",
     {out(S_DATA, 0xFB), raise(10), in(M_CMD, 0x04), ack(0x72), out(M_CMD, READ_ISR), out(S_CMD, READ_ISR),
      in(M_CMD, 0x04), in(S_CMD, 0x04), out(M_DATA, 0x00), raise(3), idle(), out(S_CMD, EOI), idle(), out(M_CMD, EOI),
      ack(0x0B)}},
    {"SlaveMaskHidesTheCascadeRequest",
     {raise(8), out(M_CMD, READ_IRR), in(M_CMD, 0x00), in(S_CMD, 0x01), out(S_DATA, 0xFE), in(M_CMD, 0x04), ack(0x70)}},
    {"EdgeTriggeredRequestNeedsANewRisingEdge",
     {raise(1), ack(0x09), out(M_CMD, EOI), raise(1), idle(), lower(1), raise(1), ack(0x09)}},
    {"PulseStaysLatchedUntilAcknowledged", {raise(0), lower(0), in(M_CMD, 0x01), ack(0x08), in(M_CMD, 0x00)}},
    {"InitialisationSequenceReprogramsVectorsAndClearsMask",
     {raise(1), out(M_CMD, 0x11), out(M_DATA, 0x50), out(M_DATA, 0x04), out(M_DATA, 0x01), in(M_DATA, 0x00),
      in(M_CMD, 0x00), idle(), raise(0), raise(7), ack(0x50), out(M_CMD, EOI), ack(0x57)}},
    {"SingleModeWithoutIcw4GoesStraightToMaskWrites",
     {out(M_CMD, 0x12), out(M_DATA, 0x20), out(M_DATA, 0xFD), in(M_DATA, 0xFD), raise(1), raise(0), ack(0x21), idle()}},
    {"AutomaticEoiLeavesNothingInService",
     {out(M_CMD, 0x11), out(M_DATA, 0x08), out(M_DATA, 0x04), out(M_DATA, 0x03), raise(3), raise(4), ack(0x0B),
      out(M_CMD, READ_ISR), in(M_CMD, 0x00), ack(0x0C), idle()}},
    {"RotateOnEoiMakesTheServicedLevelLowest",
     {out(M_DATA, 0x00), raise(0), ack(0x08), out(M_CMD, 0xA0), lower(0), raise(0), raise(5), ack(0x0D),
      out(M_CMD, EOI), ack(0x08)}},
    {"SetPriorityRotatesWithoutEoi", {out(M_DATA, 0x00), out(M_CMD, 0xC4), raise(3), raise(6), ack(0x0E)}},
    {"SpecialMaskModeLetsLowerLevelsThroughAMaskedInServiceLevel",
     {out(M_DATA, 0x00), raise(3), ack(0x0B), raise(6), idle(), out(M_CMD, 0x68), out(M_DATA, 0x08), ack(0x0E),
      out(M_CMD, 0x48), raise(7), idle()}},
    {"PollCommandAnswersWithTheLevelAndAcceptsIt",
     {out(M_DATA, 0x00), out(M_CMD, 0x0C), in(M_CMD, 0x00), raise(5), out(M_CMD, 0x0C), in(M_CMD, 0x85),
      out(M_CMD, READ_ISR), in(M_CMD, 0x20), raise(6), idle()}},
};

// The lambda turns each script's name into the test's name, so two scripts must not share one.
INSTANTIATE_TEST_SUITE_P(Scripts, PicScript, ::testing::ValuesIn(SCRIPTS),
                         [](const auto& info) { return info.param.name; });

}  // namespace

// A missed notification would leave the callback's owner with an outdated pending answer, so
// raising, masking, unmasking and ending an interrupt are each checked.
TEST(InterruptController, NotifiesWheneverThePendingAnswerMayChange) {
    int notifications = 0;
    InterruptController pic([&] { ++notifications; });
    PortBus bus;
    pic.register_ports(bus);

    pic.raise_irq(1);
    EXPECT_EQ(notifications, 1);
    pic.raise_irq(1);  // no new edge, nothing changed
    EXPECT_EQ(notifications, 1);
    bus.out8(PIC_MASTER_DATA_PORT, 0xFA);
    EXPECT_EQ(notifications, 2);
    bus.out8(PIC_MASTER_DATA_PORT, 0xF8);
    EXPECT_EQ(notifications, 3);
    EXPECT_EQ(pic.acknowledge_interrupt(), 0x09);
    pic.raise_irq(0);
    // Counted afresh, as the test does not fix how often the acknowledge and the new request
    // notify; the EOI must add at least one.
    const int before_eoi = notifications;
    pic.end_of_interrupt(PicChip::Master);
    EXPECT_GT(notifications, before_eoi);
}

TEST(InterruptController, NativeEoiHelpersEndCascadedInterrupts) {
    InterruptController pic;
    // Unmasks the slave's lines, which start out masked, through write_port() with no bus
    // involved.
    pic.write_port(PIC_SLAVE_DATA_PORT, 0x00);
    pic.raise_irq(1);
    pic.raise_irq(12);
    EXPECT_EQ(pic.acknowledge_interrupt(), 0x09);
    EXPECT_FALSE(pic.interrupt_pending());  // the slave ranks below IRQ 1
    pic.end_of_interrupt(PicChip::Master);
    EXPECT_EQ(pic.acknowledge_interrupt(), 0x74);
    EXPECT_EQ(pic.in_service_register(PicChip::Master), 0x04);
    EXPECT_EQ(pic.in_service_register(PicChip::Slave), 0x10);
    // The level is the chip's own line number, 12 - 8 = 4, not the IRQ number. The master's
    // cascade line needs its own call, or IRQ 3 to 7 would stay blocked.
    pic.specific_end_of_interrupt(PicChip::Slave, 4);
    pic.specific_end_of_interrupt(PicChip::Master, PIC_CASCADE_LINE);
    EXPECT_EQ(pic.in_service_register(PicChip::Master), 0x00);
    EXPECT_EQ(pic.in_service_register(PicChip::Slave), 0x00);
}
