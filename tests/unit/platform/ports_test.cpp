/*
 * Checks how the port bus routes byte and word accesses: to a mapped handler, to two byte accesses
 * where no word handler exists, or to the floating value FF.
 */
#include "platform/ports.h"

#include <gtest/gtest.h>

#include <vector>

using namespace basrun::platform;

TEST(PortBus, UnmappedPortsReadFFAndIgnoreWrites) {
    PortBus bus;
    bus.out8(0x300, 0x12);
    EXPECT_EQ(bus.in8(0x300), 0xFF);
    EXPECT_EQ(bus.in16(0x300), 0xFFFF);
}

TEST(PortBus, WordAccessWithoutWordHandlerIsTwoByteAccessesLowFirst) {
    PortBus bus;
    std::vector<std::pair<uint16_t, uint8_t>> writes;
    for (uint16_t p : {uint16_t(0x3D4), uint16_t(0x3D5)}) {
        bus.map_write8(p, [&](uint16_t port, uint8_t v) { writes.emplace_back(port, v); });
        bus.map_read8(p, [](uint16_t port) { return uint8_t(port & 0xFF); });
    }
    // 0x0A0E splits into 0x0E for port 0x3D4 and 0x0A for 0x3D5, so one word write can set an
    // index register and its data.
    bus.out16(0x3D4, 0x0A0E);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0], std::make_pair(uint16_t(0x3D4), uint8_t(0x0E)));
    EXPECT_EQ(writes[1], std::make_pair(uint16_t(0x3D5), uint8_t(0x0A)));
    EXPECT_EQ(bus.in16(0x3D4), 0xD5D4);
}

TEST(PortBus, WordHandlerTakesPrecedenceAndUnmapRestoresFloatingBus) {
    PortBus bus;
    bus.map_read16(0x1F0, [](uint16_t) { return uint16_t(0xCAFE); });
    bus.map_read8(0x1F0, [](uint16_t) { return uint8_t(0x01); });
    EXPECT_EQ(bus.in16(0x1F0), 0xCAFE);
    EXPECT_EQ(bus.in8(0x1F0), 0x01);
    // One call drops the byte and the word handler together.
    bus.unmap(0x1F0);
    EXPECT_EQ(bus.in8(0x1F0), 0xFF);
    EXPECT_EQ(bus.in16(0x1F0), 0xFFFF);
}
