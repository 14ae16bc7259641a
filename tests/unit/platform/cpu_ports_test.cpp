/*
 * Runs small programs on the fixture's CPU to check port input and output and the two-byte jump.
 * The port test maps handlers on a bus, hands it to the CPU, and compares memory and a log of
 * writes with what the program should have moved. The jump tests work through labels, which may be
 * bound after their use.
 */
#include <gtest/gtest.h>

#include <vector>

#include "cpu_test_fixture.h"
#include "platform/ports.h"

namespace basrun::platform::testing {
namespace {

class CpuPorts : public CpuFixture {};

TEST_F(CpuPorts, InAndOutReachThePortBus) {
    PortBus bus;
    std::vector<std::pair<uint16_t, uint16_t>> writes;
    bus.map_read8(0x201, [](uint16_t) { return uint8_t(0xF0); });
    bus.map_write8(0x43, [&](uint16_t port, uint8_t v) { writes.emplace_back(port, v); });
    bus.map_write16(0x3C4, [&](uint16_t port, uint16_t v) { writes.emplace_back(port, v); });
    // Passed by pointer, so the bus has to live until the run is over.
    cpu.set_port_bus(&bus);
    auto a = code();
    a.push(0x201).in8().st16_abs(0x10);  // a mapped port
    a.push(0x300).in8().st16_abs(0x12);  // an unmapped port reads FFh
    a.push(0x300).in16().st16_abs(0x14);
    // The port is pushed first and the value on top; 1B6h arrives as B6h.
    a.push(0x43).push(0x1B6).out8();  // only the low byte goes out
    a.push(0x3C4).push(0x0F02).out16();
    a.hlt();
    run(a);
    EXPECT_EQ(memory.read16(DATA, 0x10), 0x00F0);
    EXPECT_EQ(memory.read16(DATA, 0x12), 0x00FF);
    EXPECT_EQ(memory.read16(DATA, 0x14), 0xFFFF);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0], std::make_pair(uint16_t(0x43), uint16_t(0xB6)));
    EXPECT_EQ(writes[1], std::make_pair(uint16_t(0x3C4), uint16_t(0x0F02)));
    EXPECT_EQ(cpu.regs().sp(), STACK_TOP);
}

TEST_F(CpuPorts, ShortJumpsBothWays) {
    auto a = code();
    auto forward = a.new_label(), back = a.new_label(), done = a.new_label();
    a.jmps(forward);
    // Runs second, reached by the backward jump, so both stores happen only if both directions
    // work.
    a.bind(back).push(2).st16_abs(0x20).jmps(done);
    a.bind(forward).push(1).st16_abs(0x22).jmps(back);
    a.bind(done).hlt();
    EXPECT_EQ(a.finish()[0], uint8_t(Opcode::JMPS));
    EXPECT_EQ(instruction_size(Opcode::JMPS), 2);
    run(a);
    EXPECT_EQ(memory.read16(DATA, 0x20), 2);
    EXPECT_EQ(memory.read16(DATA, 0x22), 1);
}

TEST_F(CpuPorts, ShortJumpOutOfReachIsRefusedByTheAssembler) {
    auto a = code();
    auto far_away = a.new_label();
    a.jmps(far_away);
    // A one-byte displacement reaches 127 bytes forward at most, and these take 200.
    for (int i = 0; i < 200; ++i) a.nop();
    a.bind(far_away).hlt();
    EXPECT_THROW(a.finish(), std::logic_error);
}

}  // namespace
}  // namespace basrun::platform::testing
