#pragma once
// The BIOS timer services: the tick count kept by the INT 08h handler, and INT 1Ah.
//
//   INT 1Ah  AH=00h  read ticks: CX:DX ticks since midnight, AL midnight flag (then cleared)
//            AH=01h  set ticks from CX:DX, midnight flag cleared
//            AH=02h  read clock time: CH hours, CL minutes, DH seconds (BCD), DL 0, CF clear
//            AH=03h  set clock time from CH, CL, DH (BCD); CF set if not a valid time
//            AH=04h  read clock date: CH century, CL year, DH month, DL day (BCD), CF clear
//            AH=05h  set clock date from CH, CL, DH, DL (BCD); CF set if not a valid date
//            other   CF set, nothing changed
//
// 1800B0h ticks make a day: 24 hours at 1,193,182 / 65536 Hz, as every PC BIOS counts them.

#include <cstdint>

#include "platform/bios/bios_data_area.h"
#include "platform/bios/real_time_clock.h"
#include "platform/cpu/registers.h"

namespace basrun::platform {

constexpr uint32_t TICKS_PER_DAY = 0x1800B0;
constexpr uint32_t CLOCKS_PER_TICK = 0x10000;

struct TickReading {
    uint32_t ticks;
    bool midnight_passed;
};

class TimeOfDayServices {
public:
    TimeOfDayServices(BiosDataArea& data_area, RealTimeClock& clock) : m_data_area(data_area), m_clock(clock) {}

    // Starts the tick count where the calendar clock says the day is, as POST does.
    void power_on();

    // One timer interrupt: counts the tick, wrapping to 0 with the midnight flag at 24 hours.
    void timer_tick();
    // Reading the ticks hands over the midnight flag: it is cleared.
    TickReading read_ticks();
    void set_ticks(uint32_t ticks);

    // INT 1Ah: decodes the registers and calls the functions above or the clock.
    void interrupt_1ah(Registers& regs);

private:
    void read_ticks_service(Registers& regs);
    void set_ticks_service(Registers& regs);
    void read_time_service(Registers& regs);
    void set_time_service(Registers& regs);
    void read_date_service(Registers& regs);
    void set_date_service(Registers& regs);

    struct Function {
        uint8_t number;
        void (TimeOfDayServices::*service)(Registers&);
    };
    static const Function FUNCTIONS[];

    BiosDataArea& m_data_area;
    RealTimeClock& m_clock;
};

}  // namespace basrun::platform
