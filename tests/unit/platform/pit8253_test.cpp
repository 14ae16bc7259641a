/*
 * Drives the interval timer through its I/O ports on a virtual clock and checks counts, output
 * levels and interrupt times to the exact clock. A bench joins scheduler, interrupt controller,
 * port bus and timer; a test writes a control word, then the count bytes, then moves the clock.
 * The clock stands still between moves, so several port reads in a row see the same instant. A
 * table of cases covers the counting modes, and separate tests cover latching, reprogramming, the
 * gate and teardown.
 */
#include "platform/devices/pit8253.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/devices/pic8259.h"

using namespace basrun::platform;

namespace {

constexpr uint16_t CONTROL = PIT_CONTROL_PORT;

uint16_t channel_port(int channel) { return uint16_t(PIT_CHANNEL_0_PORT + channel); }

// Timer and interrupt controller on a bus; interrupts are taken as a CPU with IF set would,
// each one acknowledged and ended at once.
struct TimerBench {
    // Member order matters: the timer takes references to the scheduler and the controller, so
    // both must be built before it and destroyed after it, when it cancels its pending event.
    Scheduler scheduler;
    InterruptController pic;
    PortBus bus;
    IntervalTimer pit{scheduler, pic};
    std::vector<Clocks> irq0_times;

    TimerBench() {
        pic.register_ports(bus);
        pit.register_ports(bus);
    }

    // Stops at each deadline in turn, because an interrupt is stamped with the current time; one
    // jump to the end would stamp the ticks in between too late.
    void run_until(Clocks until) {
        while (scheduler.next_deadline() <= until) {
            scheduler.advance_to(scheduler.next_deadline());
            take_interrupts();
        }
        scheduler.advance_to(until);
        take_interrupts();
    }
    // Vectors other than the master's first are acknowledged and ended but not recorded. Without
    // the end of interrupt the controller would hold back the next IRQ 0.
    void take_interrupts() {
        while (pic.interrupt_pending()) {
            if (pic.acknowledge_interrupt() == PIC_MASTER_VECTOR_BASE) {
                irq0_times.push_back(scheduler.now());
            }
            pic.end_of_interrupt(PicChip::Master);
        }
    }
    void program(uint8_t control, std::vector<uint8_t> count) {
        bus.out8(CONTROL, control);
        for (uint8_t byte : count) bus.out8(channel_port(control >> 6), byte);
    }
    // Reads the count the way the channel's access mode says.
    uint16_t read(int channel, uint8_t control) {
        // Bits 4-5 are the access mode: 1 is low byte only, 2 high byte only, 3 low then high. A
        // single high byte comes back in the upper half with zeros below it.
        switch ((control >> 4) & 3) {
            case 1: return bus.in8(channel_port(channel));
            case 2: return uint16_t(bus.in8(channel_port(channel)) << 8);
            default: {
                // Read in a statement of its own, since C++ does not fix the order in which the
                // operands of | are evaluated.
                const uint8_t low = bus.in8(channel_port(channel));
                return uint16_t(low | bus.in8(channel_port(channel)) << 8);
            }
        }
    }
    // Access bits of zero make the control word a latch command, 0x80 for channel 2. Both bytes
    // are then read, so the channel must be programmed for low-then-high access.
    uint16_t latch_and_read(int channel) {
        bus.out8(CONTROL, uint8_t(channel << 6));
        return read(channel, 0x30);
    }
};

}  // namespace

TEST(IntervalTimer, SystemTimerRaisesIrq0At18Point2HzOverAVirtualMinute) {
    TimerBench bench;
    bench.run_until(60 * TIMER_INPUT_HZ);
    // 60 s of 1,193,182 Hz is 71,590,920 clocks: 1092 full periods of 65536.
    EXPECT_EQ(bench.irq0_times.size(), 60 * TIMER_INPUT_HZ / 65536);
    EXPECT_EQ(bench.irq0_times.size(), 1092u);
    ASSERT_FALSE(bench.irq0_times.empty());
    EXPECT_EQ(bench.irq0_times.front(), 65536u);
    for (size_t i = 1; i < bench.irq0_times.size(); ++i) {
        ASSERT_EQ(bench.irq0_times[i] - bench.irq0_times[i - 1], 65536u) << "tick " << i;
    }
}

TEST(IntervalTimer, LatchHoldsTheCountUntilBothBytesAreRead) {
    TimerBench bench;
    bench.run_until(1000);
    bench.bus.out8(CONTROL, 0x00);  // latch channel 0
    bench.run_until(1500);
    bench.bus.out8(CONTROL, 0x00);  // ignored: the first latch is still unread
    // Mode 3 counts down by two: 65536 - 2 * 1000.
    EXPECT_EQ(bench.read(0, 0x30), 63536);
    EXPECT_EQ(bench.read(0, 0x30), 65536 - 2 * 1500);

    // A latch read half-way keeps the rest of the latched value.
    bench.bus.out8(CONTROL, 0x00);
    // The latch holds 62536, 0xF448. At clock 1600 the live count is 62336, 0xF380, so a live high
    // byte would give 0xF3 instead of 0xF4.
    const uint8_t low = bench.bus.in8(channel_port(0));
    bench.run_until(1600);
    const uint8_t high = bench.bus.in8(channel_port(0));
    EXPECT_EQ(uint16_t(low | high << 8), 65536 - 2 * 1500);
}

namespace {

struct CountCase {
    std::string name;
    uint8_t control;  // channel 0
    std::vector<uint8_t> count;
    Clocks elapsed;
    uint16_t port_value;
    SignalLevel output;
    friend void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }
};

class TimerCount : public ::testing::TestWithParam<CountCase> {};

TEST_P(TimerCount, ReadsBackWhatTheModeCounts) {
    const CountCase& c = GetParam();
    TimerBench bench;
    // A start away from clock 0 shows that counting begins at the write, not at the clock's
    // origin.
    bench.run_until(12345);
    bench.program(c.control, c.count);
    bench.run_until(12345 + c.elapsed);
    EXPECT_EQ(bench.pit.output(0), c.output);
    EXPECT_EQ(bench.read(0, c.control), c.port_value);
}

constexpr auto LOW = SignalLevel::Low;
constexpr auto HIGH = SignalLevel::High;

// Mode 3 steps by two and reloads for each half: 1000 after 250 clocks is 500, and 250 clocks into
// the low half it is 500 again. An odd count of 5 runs 4, 2, 0 while high and starts the low half
// at 4 on clock 3. Mode 0 goes on past zero, so 500 - 600 wraps to 65436. In BCD 1234 less 34 is
// 1200, read as 0x1200. With high byte only, 0x01 means 256, and six clocks later 250 has a high
// byte of 0.
const CountCase COUNT_CASES[] = {
    {"Mode0Counting", 0x30, {0xF4, 0x01}, 100, 400, LOW},
    {"Mode0AtTerminalCount", 0x30, {0xF4, 0x01}, 500, 0, HIGH},
    {"Mode0WrapsAndStaysHigh", 0x30, {0xF4, 0x01}, 600, 65436, HIGH},
    {"Mode2Counting", 0x34, {0xE8, 0x03}, 250, 750, HIGH},
    {"Mode2LowForOneClock", 0x34, {0xE8, 0x03}, 999, 1, LOW},
    {"Mode2Reloads", 0x34, {0xE8, 0x03}, 1000, 1000, HIGH},
    {"Mode3HighHalf", 0x36, {0xE8, 0x03}, 250, 500, HIGH},
    {"Mode3LowHalf", 0x36, {0xE8, 0x03}, 750, 500, LOW},
    {"Mode3SecondPeriod", 0x36, {0xE8, 0x03}, 1000, 1000, HIGH},
    {"Mode3OddCountHighHalfIsLonger", 0x36, {0x05, 0x00}, 2, 0, HIGH},
    {"Mode3OddCountLowHalf", 0x36, {0x05, 0x00}, 3, 4, LOW},
    {"Mode3CountZeroIs65536", 0x36, {0x00, 0x00}, 1, 65534, HIGH},
    {"Mode4BeforeStrobe", 0x38, {0x64, 0x00}, 99, 1, HIGH},
    {"Mode4Strobe", 0x38, {0x64, 0x00}, 100, 0, LOW},
    {"Mode4AfterStrobe", 0x38, {0x64, 0x00}, 101, 65535, HIGH},
    {"Mode6IsMode2", 0x3C, {0xE8, 0x03}, 999, 1, LOW},
    {"BcdCountsInDecimal", 0x31, {0x34, 0x12}, 34, 0x1200, LOW},
    {"BcdCountZeroIs10000", 0x31, {0x00, 0x00}, 1, 0x9999, LOW},
    {"LowByteOnly", 0x10, {0x50}, 30, 50, LOW},
    {"HighByteOnly", 0x20, {0x01}, 6, 0x0000, LOW},
    {"HighByteOnlyReadsHighByte", 0x20, {0x02}, 6, 0x0100, LOW},
};

INSTANTIATE_TEST_SUITE_P(Modes, TimerCount, ::testing::ValuesIn(COUNT_CASES),
                         [](const auto& info) { return info.param.name; });

}  // namespace

TEST(IntervalTimer, ReprogrammingChannel0ReschedulesIrq0) {
    TimerBench bench;
    bench.run_until(100'000);  // one tick at 65536 so far
    ASSERT_EQ(bench.irq0_times.size(), 1u);

    bench.program(0x36, {0xA9, 0x04});  // count 1193: about 1000 Hz
    bench.run_until(100'000 + TIMER_INPUT_HZ);
    EXPECT_EQ(bench.irq0_times.size(), 1 + TIMER_INPUT_HZ / 1193);
    // The new period runs from the write at 100,000; the old one would have ended at 131,072.
    EXPECT_EQ(bench.irq0_times[1], 100'000u + 1193);

    // A count written without a control word waits for the end of the running period.
    const Clocks last = bench.irq0_times.back();
    // The clock is 182 into a period of 1193, which still runs to its end; only then does 0x0952,
    // 2386, take over.
    bench.bus.out8(channel_port(0), 0x52);
    bench.bus.out8(channel_port(0), 0x09);  // 2386
    bench.run_until(last + 1193 + 2 * 2386);
    const std::vector<Clocks> after(bench.irq0_times.end() - 3, bench.irq0_times.end());
    EXPECT_EQ(after, (std::vector<Clocks>{last + 1193, last + 1193 + 2386, last + 1193 + 4772}));
}

TEST(IntervalTimer, Mode0RaisesIrq0OnceAtTerminalCount) {
    TimerBench bench;
    bench.program(0x30, {0xF4, 0x01});
    bench.run_until(TIMER_INPUT_HZ);
    // 0x01F4 is 500. The count wraps many times in the second but the output stays high, so no
    // second interrupt follows.
    EXPECT_EQ(bench.irq0_times, std::vector<Clocks>{500});
}

TEST(IntervalTimer, Channel2GateStopsAndRestartsTheSquareWave) {
    TimerBench bench;
    bench.program(0xB6, {100, 0});
    bench.run_until(1000);
    // Gate low after POST: not counting, output high.
    EXPECT_EQ(bench.pit.output(PIT_SPEAKER), HIGH);
    EXPECT_FALSE(bench.pit.settings(PIT_SPEAKER).counting);

    // The rising gate loads the count at clock 1000, so the high half of 50 clocks ends at 1050.
    bench.pit.set_gate(PIT_SPEAKER, HIGH);
    bench.run_until(1049);
    EXPECT_EQ(bench.pit.output(PIT_SPEAKER), HIGH);
    bench.run_until(1050);
    EXPECT_EQ(bench.pit.output(PIT_SPEAKER), LOW);
    EXPECT_EQ(bench.latch_and_read(PIT_SPEAKER), 100);

    // Closing the gate in the low half raises the output at once, not at 1100, and the count still
    // reads 100 after 25 clocks.
    bench.pit.set_gate(PIT_SPEAKER, SignalLevel::Low);
    bench.run_until(1075);
    EXPECT_EQ(bench.pit.output(PIT_SPEAKER), HIGH);
    EXPECT_EQ(bench.latch_and_read(PIT_SPEAKER), 100);
    // Channel 2 never interrupts.
    EXPECT_EQ(bench.irq0_times.size(), 0u);
}

TEST(IntervalTimer, Mode1OneShotIsStartedAndRestartedByTheGate) {
    TimerBench bench;
    bench.program(0x92, {10});  // channel 2, low byte, mode 1
    bench.run_until(100);
    EXPECT_EQ(bench.pit.output(PIT_SPEAKER), HIGH);
    bench.pit.set_gate(PIT_SPEAKER, HIGH);
    bench.run_until(105);
    EXPECT_EQ(bench.pit.output(PIT_SPEAKER), LOW);
    bench.pit.set_gate(PIT_SPEAKER, SignalLevel::Low);
    bench.pit.set_gate(PIT_SPEAKER, HIGH);  // retrigger: ten more clocks from here
    // The first pulse would have ended at 110; the retrigger at 105 moves the end to 115.
    bench.run_until(114);
    EXPECT_EQ(bench.pit.output(PIT_SPEAKER), LOW);
    bench.run_until(115);
    EXPECT_EQ(bench.pit.output(PIT_SPEAKER), HIGH);
}

TEST(IntervalTimer, Mode0GateLowPausesTheCount) {
    TimerBench bench;
    bench.pit.set_gate(PIT_SPEAKER, HIGH);
    bench.program(0x90, {100});  // channel 2, low byte, mode 0
    bench.run_until(30);
    bench.pit.set_gate(PIT_SPEAKER, SignalLevel::Low);
    // 30 clocks are counted before the gate closes, leaving 70. They resume at 80, so the output
    // rises at 150.
    bench.run_until(80);
    EXPECT_EQ(bench.pit.count(PIT_SPEAKER), 70u);
    bench.pit.set_gate(PIT_SPEAKER, HIGH);
    bench.run_until(149);
    EXPECT_EQ(bench.pit.output(PIT_SPEAKER), LOW);
    bench.run_until(150);
    EXPECT_EQ(bench.pit.output(PIT_SPEAKER), HIGH);
}

TEST(IntervalTimer, ControlWordHoldsTheChannelUntilTheCountIsWritten) {
    TimerBench bench;
    // The control word also stops POST's running period; otherwise five ticks would arrive in the
    // wait below.
    bench.bus.out8(CONTROL, 0x36);
    bench.bus.out8(channel_port(0), 0x00);  // only the low byte so far
    bench.run_until(5 * 65536);
    EXPECT_TRUE(bench.irq0_times.empty());
    EXPECT_FALSE(bench.pit.settings(0).counting);
    bench.bus.out8(channel_port(0), 0x10);  // 4096
    bench.run_until(5 * 65536 + 4096);
    EXPECT_EQ(bench.irq0_times, std::vector<Clocks>{5 * 65536 + 4096});
}

TEST(IntervalTimer, PostStateAndControlPortIsWriteOnly) {
    TimerBench bench;
    EXPECT_EQ(bench.bus.in8(CONTROL), 0xFF);
    const TimerChannelSettings refresh = bench.pit.settings(PIT_REFRESH);
    EXPECT_EQ(refresh.mode, 2);
    EXPECT_EQ(refresh.reload, 18u);
    EXPECT_TRUE(refresh.counting);
    const TimerChannelSettings system = bench.pit.settings(PIT_SYSTEM_TIMER);
    EXPECT_EQ(system.mode, 3);
    EXPECT_EQ(system.reload, 65536u);
}

TEST(IntervalTimer, DestroyingTheTimerCancelsItsEvent) {
    // Both outlive the timer in the inner block. An event left behind would fire in the advance
    // below, after its timer is gone.
    Scheduler scheduler;
    InterruptController pic;
    {
        IntervalTimer pit(scheduler, pic);
        EXPECT_EQ(scheduler.pending_count(), 1u);
    }
    EXPECT_EQ(scheduler.pending_count(), 0u);
    scheduler.advance_to(10 * 65536);
    EXPECT_FALSE(pic.interrupt_pending());
}
