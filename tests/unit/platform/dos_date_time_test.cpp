/*
 * Checks the DOS date and time calls against the BIOS data area, which holds the clock they depend
 * on. The date starts at a fixed boot date and moves on when the midnight flag is found set; the
 * time is computed from the tick count, and setting it writes that count. Tests go through `call`
 * for the INT 21h registers or to `dos` directly, and change `data_area` to move the clock, since
 * both work on the same `memory`.
 */
#include <gtest/gtest.h>

#include "platform/bios/bios_data_area.h"
#include "platform/bios/time_of_day.h"
#include "platform/dos/dos_kernel.h"

using namespace basrun::platform;

namespace {

class DosDateTime : public ::testing::Test {
protected:
    DosDateTime() : dos(memory, natives, config()) { dos.install(); }

    static DosConfig config() {
        DosConfig c;
        // The last day of a year, so one midnight changes day, month and year at once.
        c.boot_date = {2024, 12, 31, 23, 59, 0};
        return c;
    }

    Registers call(uint16_t ax, uint16_t cx = 0, uint16_t dx = 0) {
        Registers regs;
        regs.ax() = ax;
        regs.cx() = cx;
        regs.dx() = dx;
        dos.dispatch(regs);
        return regs;
    }

    Memory memory;
    NativeTable natives;
    DosKernel dos;
    BiosDataArea data_area{memory};
};

TEST_F(DosDateTime, TheDateIsTheBootDateUntilTheBiosCountsAMidnight) {
    Registers regs = call(0x2A00);
    EXPECT_EQ(regs.cx(), 2024);
    EXPECT_EQ(regs.dh(), 12);
    EXPECT_EQ(regs.dl(), 31);
    EXPECT_EQ(regs.al(), 2);  // a Tuesday
    data_area.set_midnight_flag(1);
    regs = call(0x2A00);
    EXPECT_EQ(regs.cx(), 2025);
    EXPECT_EQ(regs.dh(), 1);
    EXPECT_EQ(regs.dl(), 1);
    // Reading the date uses the flag up; if it stayed set, the next read would add another day.
    EXPECT_EQ(data_area.midnight_flag(), 0);
}

TEST_F(DosDateTime, SettingTheDateChecksItExists) {
    struct Case {
        uint16_t year;
        uint8_t month, day;
        bool accepted;
    } cases[] = {
        {2024, 2, 29, true}, {2023, 2, 29, false}, {1979, 12, 31, false}, {1980, 1, 1, true},  {2099, 12, 31, true},
        {2100, 1, 1, false}, {1990, 13, 1, false}, {1990, 4, 31, false},  {1990, 4, 0, false},
    };
    for (const auto& c : cases) {
        const Registers regs = call(0x2B00, c.year, uint16_t(c.month << 8 | c.day));
        EXPECT_EQ(regs.al(), c.accepted ? 0 : 0xFF) << c.year << "-" << int(c.month) << "-" << int(c.day);
        if (c.accepted) {
            // The weekday is taken from the answer itself, so this compares the other three
            // fields.
            EXPECT_EQ(dos.date(), (DosDate{c.year, c.month, c.day, dos.date().weekday}));
        }
    }
    // The four refused dates after 2099-12-31 have left it in place. Weekdays count from Sunday as
    // 0, so 4 is a Thursday.
    EXPECT_EQ(dos.date(), (DosDate{2099, 12, 31, 4}));
}

TEST_F(DosDateTime, TheTimeIsTheTickCountAndSetsItBack) {
    data_area.set_tick_count(0);
    EXPECT_EQ(dos.time(), (DosTime{0, 0, 0, 0}));
    // 18.2 ticks a second: 1 tick is 5 hundredths.
    data_area.set_tick_count(1);
    EXPECT_EQ(dos.time(), (DosTime{0, 0, 0, 5}));
    for (const DosTime t : {DosTime{1, 2, 3, 0}, DosTime{23, 59, 59, 50}, DosTime{10, 15, 29, 50}}) {
        ASSERT_TRUE(dos.set_time(t.hour, t.minute, t.second, t.hundredths));
        const DosTime back = dos.time();
        EXPECT_EQ((DosTime{back.hour, back.minute, back.second, 0}), (DosTime{t.hour, t.minute, t.second, 0}));
        EXPECT_GE(back.hundredths, t.hundredths);
        // A tick lasts about 5.5 hundredths, so a time set to the tick at or after it reads back
        // less than 6 hundredths late.
        EXPECT_LT(back.hundredths, t.hundredths + 6);
    }
    const Registers refused = call(0x2D00, 24 << 8, 0);
    EXPECT_EQ(refused.al(), 0xFF);
    const Registers got = call(0x2C00);
    EXPECT_EQ(got.ch(), 10);
    EXPECT_EQ(got.cl(), 15);
    // The BIOS day of 1800B0h ticks ends a sixth of a second early.
    ASSERT_TRUE(dos.set_time(23, 59, 59, 99));
    EXPECT_EQ(data_area.tick_count(), TICKS_PER_DAY - 1);
}

}  // namespace
