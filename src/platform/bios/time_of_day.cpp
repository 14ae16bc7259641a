/*
 * Keeps the BIOS tick count and midnight flag in the data area and serves INT 1Ah from them and
 * from the calendar clock. power_on derives the count from the clock once; after that timer_tick
 * advances it separately, so setting one does not move the other. interrupt_1ah finds the service
 * for AH in FUNCTIONS, and the services convert between registers and plain values.
 */
#include "platform/bios/time_of_day.h"

#include <algorithm>
#include <iterator>

#include "platform/devices/bcd.h"

namespace basrun::platform {

const TimeOfDayServices::Function TimeOfDayServices::FUNCTIONS[] = {
    {0x00, &TimeOfDayServices::read_ticks_service}, {0x01, &TimeOfDayServices::set_ticks_service},
    {0x02, &TimeOfDayServices::read_time_service},  {0x03, &TimeOfDayServices::set_time_service},
    {0x04, &TimeOfDayServices::read_date_service},  {0x05, &TimeOfDayServices::set_date_service},
};

void TimeOfDayServices::power_on() {
    // The product needs 64 bits late in the day. Multiplying before dividing keeps the fractional
    // ticks per second, about 18.2 rather than 18.
    m_data_area.set_tick_count(uint32_t(uint64_t(m_clock.seconds_since_midnight()) * TIMER_INPUT_HZ / CLOCKS_PER_TICK));
    m_data_area.set_midnight_flag(0);
}

void TimeOfDayServices::timer_tick() {
    const uint32_t ticks = m_data_area.tick_count() + 1;
    // Tests for at least a full day because set_ticks stores any count unchecked; one beyond the
    // limit wraps at the next tick.
    if (ticks >= TICKS_PER_DAY) {
        m_data_area.set_tick_count(0);
        // This is a flag, not a counter: two midnights without a read in between report as one.
        m_data_area.set_midnight_flag(1);
    } else {
        m_data_area.set_tick_count(ticks);
    }
}

TickReading TimeOfDayServices::read_ticks() {
    const TickReading reading{m_data_area.tick_count(), m_data_area.midnight_flag() != 0};
    // Reading consumes the flag, so it is copied into the reading first and each midnight is
    // reported to one caller only.
    m_data_area.set_midnight_flag(0);
    return reading;
}

void TimeOfDayServices::set_ticks(uint32_t ticks) {
    m_data_area.set_tick_count(ticks);
    m_data_area.set_midnight_flag(0);
}

void TimeOfDayServices::interrupt_1ah(Registers& regs) {
    const auto* function = std::find_if(std::begin(FUNCTIONS), std::end(FUNCTIONS),
                                        [&](const Function& f) { return f.number == regs.ah(); });
    if (function == std::end(FUNCTIONS)) {
        regs.set_carry(true);
        return;
    }
    (this->*function->service)(regs);
}

void TimeOfDayServices::read_ticks_service(Registers& regs) {
    const TickReading reading = read_ticks();
    // A count of 001800B0h comes back as CX = 0018h and DX = 00B0h.
    regs.cx() = uint16_t(reading.ticks >> 16);
    regs.dx() = uint16_t(reading.ticks);
    regs.set_al(reading.midnight_passed ? 1 : 0);
}

void TimeOfDayServices::set_ticks_service(Registers& regs) { set_ticks(uint32_t(regs.cx()) << 16 | regs.dx()); }

void TimeOfDayServices::read_time_service(Registers& regs) {
    const CalendarTime now = m_clock.now();
    regs.set_ch(to_bcd(now.hour));
    regs.set_cl(to_bcd(now.minute));
    regs.set_dh(to_bcd(now.second));
    regs.set_dl(0);  // no daylight saving
    regs.set_carry(false);
}

void TimeOfDayServices::set_time_service(Registers& regs) {
    const bool digits = is_bcd(regs.ch()) && is_bcd(regs.cl()) && is_bcd(regs.dh());
    // The digit test short-circuits, so a value such as 1Ah never reaches the clock; 24h passes it
    // but set_time refuses it as an hour.
    const bool ok = digits && m_clock.set_time(from_bcd(regs.ch()), from_bcd(regs.cl()), from_bcd(regs.dh()));
    regs.set_carry(!ok);
}

void TimeOfDayServices::read_date_service(Registers& regs) {
    const CalendarTime now = m_clock.now();
    regs.set_ch(to_bcd(uint8_t(now.year / 100)));
    regs.set_cl(to_bcd(uint8_t(now.year % 100)));
    regs.set_dh(to_bcd(now.month));
    regs.set_dl(to_bcd(now.day));
    regs.set_carry(false);
}

void TimeOfDayServices::set_date_service(Registers& regs) {
    const bool digits = is_bcd(regs.ch()) && is_bcd(regs.cl()) && is_bcd(regs.dh()) && is_bcd(regs.dl());
    // CH = 20h and CL = 24h give 20 * 100 + 24 = 2024. The result is used only when all digits are
    // valid.
    const uint16_t year = uint16_t(from_bcd(regs.ch()) * 100 + from_bcd(regs.cl()));
    const bool ok = digits && m_clock.set_date(year, from_bcd(regs.dh()), from_bcd(regs.dl()));
    regs.set_carry(!ok);
}

}  // namespace basrun::platform
