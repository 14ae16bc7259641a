#pragma once
// The battery-backed calendar clock, as the BIOS reads and sets it. It starts at the configured
// power-on time and advances with virtual time, whole seconds only; setting it keeps the
// fraction of the current second, so the seconds go on ticking in the same rhythm.

#include <cstdint>

#include "platform/bios/bios_config.h"
#include "platform/clock.h"

namespace basrun::platform {

constexpr uint32_t SECONDS_PER_DAY = 86400;

class RealTimeClock {
public:
    // The power-on time must be a valid calendar time.
    RealTimeClock(const Scheduler& scheduler, const CalendarTime& power_on);

    CalendarTime now() const;
    uint32_t seconds_since_midnight() const;

    // Both leave the clock unchanged and return false for a time or date that does not exist.
    bool set_time(uint8_t hour, uint8_t minute, uint8_t second);
    bool set_date(uint16_t year, uint8_t month, uint8_t day);

    static bool is_valid(const CalendarTime& time);

private:
    // Seconds since 1970-01-01 00:00:00 on the calendar, at virtual time m_base_clock.
    int64_t current_seconds() const;
    void move_to(int64_t seconds) { m_base_seconds += seconds - current_seconds(); }

    const Scheduler& m_scheduler;
    int64_t m_base_seconds;
    Clocks m_base_clock;
};

}  // namespace basrun::platform
