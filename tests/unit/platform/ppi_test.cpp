/*
 * Checks the system control port at its I/O address together with timer channel 2, whose gate it
 * drives and whose output it reports. A board joins scheduler, bus, timer and port. Tests program
 * the channel, open the gate through the port and move the clock, then read the status bits or the
 * speaker state derived from both devices.
 */
#include "platform/devices/ppi8255.h"

#include <gtest/gtest.h>

#include "platform/devices/pic8259.h"
#include "platform/devices/pit8253.h"

using namespace basrun::platform;

namespace {

struct SystemBoard {
    Scheduler scheduler;
    InterruptController pic;
    PortBus bus;
    IntervalTimer pit{scheduler, pic};
    SystemControlPort control{pit};

    SystemBoard() {
        pit.register_ports(bus);
        control.register_ports(bus);
    }
    // 0xB6 selects channel 2, low byte then high, mode 3; the count must follow in that byte
    // order.
    void program_speaker(uint16_t count) {
        bus.out8(PIT_CONTROL_PORT, 0xB6);
        bus.out8(0x42, uint8_t(count));
        bus.out8(0x42, uint8_t(count >> 8));
    }
};

// Masked out where only the stored bits matter: one changes with each read and the other follows
// the timer.
constexpr uint8_t STATUS_BITS = SYSTEM_CONTROL_REFRESH_TOGGLE | SYSTEM_CONTROL_TIMER_2_OUTPUT;

}  // namespace

TEST(SystemControlPort, LowBitsReadBackAndHighBitsAreStatus) {
    SystemBoard board;
    board.bus.out8(SYSTEM_CONTROL_PORT, 0xFC);  // bits 4-7 are not writable
    EXPECT_EQ(board.bus.in8(SYSTEM_CONTROL_PORT) & ~STATUS_BITS, 0x0C);
    board.bus.out8(SYSTEM_CONTROL_PORT, 0x03);
    EXPECT_EQ(board.bus.in8(SYSTEM_CONTROL_PORT) & ~STATUS_BITS, 0x03);
}

TEST(SystemControlPort, RefreshBitTogglesOnEveryRead) {
    SystemBoard board;
    const uint8_t first = board.bus.in8(SYSTEM_CONTROL_PORT) & SYSTEM_CONTROL_REFRESH_TOGGLE;
    for (int read = 1; read <= 4; ++read) {
        const uint8_t bit = board.bus.in8(SYSTEM_CONTROL_PORT) & SYSTEM_CONTROL_REFRESH_TOGGLE;
        EXPECT_EQ(bit, read % 2 ? first ^ SYSTEM_CONTROL_REFRESH_TOGGLE : first) << read;
    }
}

TEST(SystemControlPort, Bit0GatesTimer2AndBit5ShowsItsOutput) {
    SystemBoard board;
    board.program_speaker(100);
    board.scheduler.advance_to(1000);
    board.bus.out8(SYSTEM_CONTROL_PORT, SYSTEM_CONTROL_TIMER_2_GATE);
    const auto output = [&] { return (board.bus.in8(SYSTEM_CONTROL_PORT) & SYSTEM_CONTROL_TIMER_2_OUTPUT) != 0; };
    // The gate opens at 1000 with a period of 100: high from 1000, low from 1050, high from 1100,
    // low from 1150.
    board.scheduler.advance_to(1010);
    EXPECT_TRUE(output());
    board.scheduler.advance_to(1060);
    EXPECT_FALSE(output());
    board.scheduler.advance_to(1110);
    EXPECT_TRUE(output());

    // Gate off in the low half: the square wave stops with its output high.
    board.scheduler.advance_to(1160);
    EXPECT_FALSE(output());
    board.bus.out8(SYSTEM_CONTROL_PORT, 0x00);
    EXPECT_TRUE(output());
    board.scheduler.advance_to(1190);
    EXPECT_TRUE(output());
}

TEST(SystemControlPort, SpeakerStateFollowsPort61AndChannel2) {
    SystemBoard board;
    SpeakerState state = board.control.speaker_state();
    EXPECT_FALSE(state.gate);
    EXPECT_FALSE(state.data_enabled);

    board.program_speaker(1193);
    board.bus.out8(SYSTEM_CONTROL_PORT, SYSTEM_CONTROL_TIMER_2_GATE | SYSTEM_CONTROL_SPEAKER_DATA);
    state = board.control.speaker_state();
    EXPECT_TRUE(state.gate);
    EXPECT_TRUE(state.data_enabled);
    EXPECT_EQ(state.mode, 3);
    EXPECT_EQ(state.period, 1193u);
    // 1,193,182,000 / 1193 is 1,000,152.56, so cutting off instead of rounding would give
    // 1,000,152.
    EXPECT_EQ(state.frequency_millihertz(), 1'000'153u);  // 1,193,182 / 1193 Hz, rounded

    board.bus.out8(SYSTEM_CONTROL_PORT, SYSTEM_CONTROL_TIMER_2_GATE);
    EXPECT_FALSE(board.control.speaker_state().data_enabled);
}
