/*
 * Derives calendar time from a base in seconds since 1970 plus the whole seconds of virtual time
 * elapsed since construction. Nothing has to tick: now() splits that sum into a day number and a
 * time of day. The setters take now(), replace one half, validate the result and shift only the
 * base seconds, while the base clock stays put.
 */
#include "platform/bios/real_time_clock.h"

#include <cassert>
#include <chrono>

namespace basrun::platform {

namespace {

std::chrono::year_month_day calendar_date(uint16_t year, uint8_t month, uint8_t day) {
    return std::chrono::year_month_day{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day}};
}

int64_t days_since_epoch(const std::chrono::year_month_day& date) {
    return std::chrono::sys_days{date}.time_since_epoch().count();
}

int64_t seconds_of(const CalendarTime& time) {
    const int64_t days = days_since_epoch(calendar_date(time.year, time.month, time.day));
    return days * SECONDS_PER_DAY + time.hour * 3600 + time.minute * 60 + time.second;
}

// Floor division, so that dates before 1970 land on the right day.
int64_t whole_days(int64_t seconds) {
    // Division truncates towards zero: -1 gives quotient 0 and remainder -1, which is corrected to
    // day -1, the last second of 31 December 1969.
    const int64_t days = seconds / SECONDS_PER_DAY;
    return seconds % SECONDS_PER_DAY < 0 ? days - 1 : days;
}

constexpr uint16_t LAST_YEAR = 9999;  // four BCD digits of century and year

}  // namespace

RealTimeClock::RealTimeClock(const Scheduler& scheduler, const CalendarTime& power_on)
    : m_scheduler(scheduler), m_base_seconds(seconds_of(power_on)), m_base_clock(scheduler.now()) {
    assert(is_valid(power_on));
}

bool RealTimeClock::is_valid(const CalendarTime& time) {
    // ok() knows month lengths and leap years, so 29 February 2023 is refused.
    return time.year <= LAST_YEAR && calendar_date(time.year, time.month, time.day).ok() && time.hour < 24 &&
           time.minute < 60 && time.second < 60;
}

int64_t RealTimeClock::current_seconds() const {
    return m_base_seconds + int64_t((m_scheduler.now() - m_base_clock) / TIMER_INPUT_HZ);
}

uint32_t RealTimeClock::seconds_since_midnight() const {
    const int64_t seconds = current_seconds();
    return uint32_t(seconds - whole_days(seconds) * SECONDS_PER_DAY);
}

CalendarTime RealTimeClock::now() const {
    const int64_t seconds = current_seconds();
    const std::chrono::year_month_day date{std::chrono::sys_days{std::chrono::days{whole_days(seconds)}}};
    const uint32_t of_day = seconds_since_midnight();
    return {uint16_t(int(date.year())), uint8_t(unsigned(date.month())), uint8_t(unsigned(date.day())),
            uint8_t(of_day / 3600),     uint8_t(of_day / 60 % 60),       uint8_t(of_day % 60)};
}

bool RealTimeClock::set_time(uint8_t hour, uint8_t minute, uint8_t second) {
    CalendarTime target = now();
    target.hour = hour;
    target.minute = minute;
    target.second = second;
    // Must come before seconds_of, which does no checking of its own.
    if (!is_valid(target)) return false;
    move_to(seconds_of(target));
    return true;
}

bool RealTimeClock::set_date(uint16_t year, uint8_t month, uint8_t day) {
    // Keeps the time of day and replaces the date as a whole, so a change from 31 January to 28
    // February never passes through an invalid mixture.
    CalendarTime target = now();
    target.year = year;
    target.month = month;
    target.day = day;
    if (!is_valid(target)) return false;
    move_to(seconds_of(target));
    return true;
}

}  // namespace basrun::platform
