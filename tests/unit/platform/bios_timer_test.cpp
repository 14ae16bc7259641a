/*
 * Drives the BIOS clock services without a CPU: INT 1Ah is called as a plain function on a
 * register set, and timer_tick() is called directly. Two clocks run side by side: a tick count in
 * the data area, which timer_tick() moves, and a calendar clock that follows the scheduler's
 * virtual time. Power-on derives the first from the second, and the closing test checks that they
 * stay in step over an hour.
 */
#include "platform/bios/time_of_day.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/devices/pic8259.h"
#include "platform/devices/pit8253.h"

using namespace basrun::platform;

namespace {

constexpr CalendarTime NEW_YEAR_2026 = {2026, 1, 1, 0, 0, 0};

struct TimeBench {
    explicit TimeBench(const CalendarTime& power_on = NEW_YEAR_2026) : clock(scheduler, power_on) {
        // Order matters: initialise() zeroes the data area, and power_on() then fills the tick
        // count from the calendar clock. The other way round the count would be lost.
        area.initialise(BiosConfig{});
        services.power_on();
    }
    Registers call(uint8_t ah, uint16_t cx = 0, uint16_t dx = 0) {
        Registers regs;
        regs.set_ah(ah);
        regs.cx() = cx;
        regs.dx() = dx;
        services.interrupt_1ah(regs);
        return regs;
    }
    void advance_ms(uint64_t ms) { scheduler.advance_by(clocks_from_ms(ms)); }

    Memory memory;
    Scheduler scheduler;
    BiosDataArea area{memory};
    RealTimeClock clock;
    TimeOfDayServices services{area, clock};
};

}  // namespace

TEST(BiosTimer, TicksCountInTheDataAreaAndRollOverAtMidnight) {
    TimeBench bench;
    bench.services.timer_tick();
    bench.services.timer_tick();
    EXPECT_EQ(bench.memory.read32(0x0040, 0x006C), 2u);

    // Two short of a day: one tick gives the last count, 0x1800AF, and the next wraps to 0 and
    // sets the midnight flag.
    bench.services.set_ticks(TICKS_PER_DAY - 2);
    bench.services.timer_tick();
    EXPECT_EQ(bench.memory.read32(0x0040, 0x006C), 0x1800AFu);
    EXPECT_EQ(bench.memory.read8(0x0040, 0x0070), 0);
    bench.services.timer_tick();
    EXPECT_EQ(bench.memory.read32(0x0040, 0x006C), 0u);
    EXPECT_EQ(bench.memory.read8(0x0040, 0x0070), 1);

    const TickReading reading = bench.services.read_ticks();
    EXPECT_EQ(reading.ticks, 0u);
    EXPECT_TRUE(reading.midnight_passed);
    // Reading clears the flag, so one midnight is reported once.
    EXPECT_FALSE(bench.services.read_ticks().midnight_passed);
}

namespace {

struct PowerOnCase {
    std::string name;
    CalendarTime power_on;
    uint32_t ticks;
    friend void PrintTo(const PowerOnCase& c, std::ostream* os) { *os << c.name; }
};

class BiosPowerOnTicks : public ::testing::TestWithParam<PowerOnCase> {};

TEST_P(BiosPowerOnTicks, AgreeWithTheCalendarClock) {
    TimeBench bench(GetParam().power_on);
    EXPECT_EQ(bench.area.tick_count(), GetParam().ticks);
    EXPECT_EQ(bench.area.midnight_flag(), 0);
}

// LastSecond is 86399 s * 1193182 / 65536 = 1573024.47, rounded down, which is still below the
// 1573040 ticks of a day.
const PowerOnCase POWER_ON_CASES[] = {
    {"Midnight", {2026, 1, 1, 0, 0, 0}, 0},
    {"Noon", {2026, 1, 1, 12, 0, 0}, 786521},  // 43200 s * 1193182 / 65536
    {"LastSecond", {2026, 1, 1, 23, 59, 59}, 1573024},
};

INSTANTIATE_TEST_SUITE_P(Times, BiosPowerOnTicks, ::testing::ValuesIn(POWER_ON_CASES),
                         [](const auto& info) { return info.param.name; });

}  // namespace

TEST(BiosTimer, Int1AhReadsAndSetsTheTickCount) {
    TimeBench bench;
    bench.call(0x01, 0x0012, 0x3456);
    EXPECT_EQ(bench.area.tick_count(), 0x00123456u);

    bench.area.set_midnight_flag(1);
    Registers regs = bench.call(0x00);
    EXPECT_EQ(regs.cx(), 0x0012);
    EXPECT_EQ(regs.dx(), 0x3456);
    EXPECT_EQ(regs.al(), 1);
    EXPECT_EQ(bench.call(0x00).al(), 0);  // reading handed the flag over

    bench.area.set_midnight_flag(1);
    // Setting the count also drops a midnight that has not been read yet.
    bench.call(0x01, 0, 0);
    EXPECT_EQ(bench.area.midnight_flag(), 0);
}

TEST(BiosTimer, Int1AhClockTimeAndDateAdvanceWithVirtualTime) {
    TimeBench bench;
    bench.advance_ms(3'723'500);  // 1 h 2 min 3.5 s
    Registers time = bench.call(0x02);
    // Values are BCD and the half second is dropped: 3723.5 s reads as 01:02:03.
    EXPECT_EQ(time.ch(), 0x01);
    EXPECT_EQ(time.cl(), 0x02);
    EXPECT_EQ(time.dh(), 0x03);
    EXPECT_EQ(time.dl(), 0x00);
    EXPECT_FALSE(time.test(flag::CF));

    Registers date = bench.call(0x04);
    EXPECT_EQ(date.ch(), 0x20);
    EXPECT_EQ(date.cl(), 0x26);
    EXPECT_EQ(date.dh(), 0x01);
    EXPECT_EQ(date.dl(), 0x01);
    EXPECT_FALSE(date.test(flag::CF));
}

TEST(BiosTimer, SetClockRollsOverDaysMonthsAndYears) {
    TimeBench bench;
    // CX is hour and minute, DH the second, all BCD: 23:59:58 plus 3 s ends at 00:00:01 on the
    // next day.
    Registers regs = bench.call(0x03, 0x2359, 0x5800);
    EXPECT_FALSE(regs.test(flag::CF));
    bench.advance_ms(3'000);
    EXPECT_EQ(bench.clock.now(), (CalendarTime{2026, 1, 2, 0, 0, 1}));

    EXPECT_FALSE(bench.call(0x05, 0x2024, 0x0229).test(flag::CF));  // a leap day
    Registers date = bench.call(0x04);
    EXPECT_EQ(date.cx(), 0x2024);
    EXPECT_EQ(date.dx(), 0x0229);

    bench.call(0x05, 0x1999, 0x1231);
    bench.call(0x03, 0x2359, 0x5900);
    bench.advance_ms(1'000);
    EXPECT_EQ(bench.clock.now(), (CalendarTime{2000, 1, 1, 0, 0, 0}));
}

TEST(BiosTimer, SettingTheClockKeepsTheFractionOfTheSecond) {
    TimeBench bench;
    bench.advance_ms(500);
    bench.call(0x03, 0x1000, 0x0000);
    // The 0.5 s already run carries over: 10:00:00.5 + 0.6 s = 10:00:01.1. If setting the time
    // restarted the second, the clock would still show 10:00:00.
    bench.advance_ms(600);
    EXPECT_EQ(bench.clock.now(), (CalendarTime{2026, 1, 1, 10, 0, 1}));
}

namespace {

struct RejectCase {
    std::string name;
    uint8_t ah;
    uint16_t cx;
    uint16_t dx;
    friend void PrintTo(const RejectCase& c, std::ostream* os) { *os << c.name; }
};

class BiosClockRejects : public ::testing::TestWithParam<RejectCase> {};

TEST_P(BiosClockRejects, SetsCarryAndChangesNothing) {
    const RejectCase& c = GetParam();
    TimeBench bench;
    // Moves the clock off its power-on value, so a rejected call that reset it or stored part of
    // its input would show up.
    bench.advance_ms(61'000);
    Registers regs = bench.call(c.ah, c.cx, c.dx);
    EXPECT_TRUE(regs.test(flag::CF));
    EXPECT_EQ(regs.cx(), c.cx);
    EXPECT_EQ(regs.dx(), c.dx);
    EXPECT_EQ(bench.clock.now(), (CalendarTime{2026, 1, 1, 0, 1, 1}));
}

// Covers out-of-range fields, BCD digits above 9 and days the month lacks, such as 29 February in
// a common year. Unknown functions are refused with carry in the same way.
const RejectCase REJECT_CASES[] = {
    {"Hour24", 0x03, 0x2400, 0x0000},
    {"Minute60", 0x03, 0x1260, 0x0000},
    {"SecondNotBcd", 0x03, 0x1200, 0x3A00},
    {"MinuteNotBcd", 0x03, 0x125A, 0x0000},
    {"NotALeapYear", 0x05, 0x2023, 0x0229},
    {"Month13", 0x05, 0x2026, 0x1301},
    {"Day0", 0x05, 0x2026, 0x0100},
    {"April31", 0x05, 0x2026, 0x0431},
    {"DayNotBcd", 0x05, 0x2026, 0x011F},
    {"UnknownFunction", 0x06, 0x1234, 0x5678},
    {"UnknownHighFunction", 0x80, 0x1234, 0x5678},
};

INSTANTIATE_TEST_SUITE_P(Inputs, BiosClockRejects, ::testing::ValuesIn(REJECT_CASES),
                         [](const auto& info) { return info.param.name; });

}  // namespace

// The timer hardware and the tick counter together: what the INT 08h handler sees over an hour.
TEST(BiosTimer, TimerInterruptsKeepTheTickCountInStepWithTheCalendarClock) {
    TimeBench bench({2026, 3, 14, 8, 30, 0});
    InterruptController pic;
    IntervalTimer pit(bench.scheduler, pic);
    const uint32_t start = bench.area.tick_count();

    const Clocks hour = 3600 * TIMER_INPUT_HZ;
    while (bench.scheduler.next_deadline() <= hour) {
        bench.scheduler.advance_to(bench.scheduler.next_deadline());
        while (pic.interrupt_pending()) {
            ASSERT_EQ(pic.acknowledge_interrupt(), PIC_MASTER_VECTOR_BASE);
            bench.services.timer_tick();
            // IRQ 0 stays in service until this, and the controller would hold back later ticks.
            pic.end_of_interrupt(PicChip::Master);
        }
    }
    // The last tick falls before the full hour; this carries the calendar on to 09:30:00 exactly.
    bench.scheduler.advance_to(hour);
    EXPECT_EQ(bench.area.tick_count() - start, 65543u);  // 3600 s * 1193182 / 65536
    EXPECT_EQ(bench.clock.now(), (CalendarTime{2026, 3, 14, 9, 30, 0}));
    // The product needs 64 bits: 34200 s * 1193182 does not fit in 32.
    const uint32_t from_clock = uint32_t(uint64_t(bench.clock.seconds_since_midnight()) * TIMER_INPUT_HZ / 65536);
    // Subtracts the smaller from the larger because an unsigned difference would wrap. One tick of
    // difference is allowed since the starting count and the hour's ticks are rounded down
    // separately.
    EXPECT_LE(bench.area.tick_count() > from_clock ? bench.area.tick_count() - from_clock
                                                   : from_clock - bench.area.tick_count(),
              1u);
}
