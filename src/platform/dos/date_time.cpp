// The date and time functions. DOS keeps the date itself, from the calendar clock's at start,
// and takes the time of day from the BIOS tick count (1,193,182 / 65536 ticks a second), so the
// clock runs with virtual time and setting it touches nothing outside the machine.
//
//   AH   function   in                                   out
//   2Ah  get date                                        CX year, DH month, DL day, AL weekday
//   2Bh  set date   CX year, DH month, DL day            AL 0, or FFh: refused
//   2Ch  get time                                        CH hour, CL minute, DH second,
//                                                        DL hundredths
//   2Dh  set time   CH hour, CL minute, DH second,       AL 0, or FFh: refused
//                   DL hundredths

#include <algorithm>

#include "platform/bios/bios_data_area.h"
#include "platform/bios/time_of_day.h"
#include "platform/dos/dos_kernel.h"

namespace basrun::platform {

namespace {

constexpr uint16_t FIRST_YEAR = 1980;
constexpr uint16_t LAST_YEAR = 2099;
constexpr uint8_t REFUSED = 0xFF;
// Hundredths of a second per tick, as a fraction: 65536 * 100 / 1,193,182.
constexpr uint64_t HUNDREDTHS_NUMERATOR = uint64_t(CLOCKS_PER_TICK) * 100;
constexpr uint64_t HUNDREDTHS_PER_DAY = 8'640'000;

bool is_leap(uint16_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

uint8_t days_in(uint16_t year, uint8_t month) {
    constexpr uint8_t DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap(year) ? 29 : DAYS[month - 1];
}

// Zeller's congruence, Sunday 0.
uint8_t weekday(uint16_t year, uint8_t month, uint8_t day) {
    int y = year, m = month;
    if (m < 3) {
        m += 12;
        --y;
    }
    const int h = (day + 13 * (m + 1) / 5 + y + y / 4 - y / 100 + y / 400) % 7;  // 0 Saturday
    return uint8_t((h + 6) % 7);
}

}  // namespace

void DosKernel::take_midnight() {
    BiosDataArea data_area(m_memory);
    if (data_area.midnight_flag() == 0) return;
    data_area.set_midnight_flag(0);
    if (++m_day <= days_in(m_year, m_month)) return;
    m_day = 1;
    if (++m_month <= 12) return;
    m_month = 1;
    if (m_year < LAST_YEAR) ++m_year;
}

DosDate DosKernel::date() {
    take_midnight();
    return {m_year, m_month, m_day, weekday(m_year, m_month, m_day)};
}

bool DosKernel::set_date(uint16_t year, uint8_t month, uint8_t day) {
    if (year < FIRST_YEAR || year > LAST_YEAR || month < 1 || month > 12 || day < 1 || day > days_in(year, month))
        return false;
    take_midnight();
    m_year = year;
    m_month = month;
    m_day = day;
    return true;
}

DosTime DosKernel::time() {
    take_midnight();
    const uint64_t ticks = BiosDataArea(m_memory).tick_count();
    const uint64_t hundredths = ticks * HUNDREDTHS_NUMERATOR / TIMER_INPUT_HZ % HUNDREDTHS_PER_DAY;
    return {uint8_t(hundredths / 360'000), uint8_t(hundredths / 6000 % 60), uint8_t(hundredths / 100 % 60),
            uint8_t(hundredths % 100)};
}

bool DosKernel::set_time(uint8_t hour, uint8_t minute, uint8_t second, uint8_t hundredths) {
    if (hour > 23 || minute > 59 || second > 59 || hundredths > 99) return false;
    take_midnight();
    const uint64_t wanted = ((uint64_t(hour) * 60 + minute) * 60 + second) * 100 + hundredths;
    // The first tick at or after the time asked for, so that reading it back gives that time;
    // the last hundredths of the day have no tick of their own.
    const uint64_t ticks = (wanted * TIMER_INPUT_HZ + HUNDREDTHS_NUMERATOR - 1) / HUNDREDTHS_NUMERATOR;
    BiosDataArea(m_memory).set_tick_count(uint32_t(std::min<uint64_t>(ticks, TICKS_PER_DAY - 1)));
    return true;
}

void DosKernel::get_date(Registers& regs) {
    const DosDate today = date();
    regs.cx() = today.year;
    regs.set_dh(today.month);
    regs.set_dl(today.day);
    regs.set_al(today.weekday);
}

void DosKernel::set_date_service(Registers& regs) {
    regs.set_al(set_date(regs.cx(), regs.dh(), regs.dl()) ? 0 : REFUSED);
}

void DosKernel::get_time(Registers& regs) {
    const DosTime now = time();
    regs.set_ch(now.hour);
    regs.set_cl(now.minute);
    regs.set_dh(now.second);
    regs.set_dl(now.hundredths);
}

void DosKernel::set_time_service(Registers& regs) {
    regs.set_al(set_time(regs.ch(), regs.cl(), regs.dh(), regs.dl()) ? 0 : REFUSED);
}

}  // namespace basrun::platform
