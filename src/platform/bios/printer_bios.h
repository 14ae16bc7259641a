#pragma once
// The printer BIOS: INT 17h over the parallel ports the data area lists (0040:0008h).
//
//   INT 17h  DX = printer, 0 for LPT1 to 2 for LPT3
//            AH=00h  print the character in AL; AH = status
//            AH=01h  initialise the printer; AH = status
//            AH=02h  AH = status
//            other   nothing changed
//   A printer whose base address is 0, or DX above 2: nothing changed (AH keeps the function).
//
//   status  bit 7 not busy, 6 acknowledge, 5 paper out, 4 selected, 3 I/O error, 0 time-out:
//           the port's status lines with acknowledge and error made active-high, bits 2-1 clear
//
// Printing puts the byte on the data lines, waits while the printer is busy, and strobes it. The
// wait lasts at most the printer's time-out byte (0040:0078h + printer; 0 counts as 256) times
// PRINTER_TIMEOUT_UNIT of virtual time; then the byte is not strobed and the status has its
// time-out bit. Initialising holds the printer in reset for PRINTER_INIT_PULSE. The waits go
// through the wait the machine gives (set_wait): it lets time pass with interrupts enabled, as
// the BIOS enables them while it waits.

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/bios/bios_data_area.h"
#include "platform/clock.h"
#include "platform/cpu/native.h"
#include "platform/cpu/registers.h"
#include "platform/ports.h"

namespace basrun::platform {

constexpr uint8_t PRINTER_INTERRUPT = 0x17;
// One unit of a printer time-out: a timer tick, so the default 20 waits about a second.
constexpr Clocks PRINTER_TIMEOUT_UNIT = 0x10000;
constexpr Clocks PRINTER_INIT_PULSE = 60;  // about 50 microseconds

namespace printer_status {
constexpr uint8_t NOT_BUSY = 0x80;
constexpr uint8_t ACKNOWLEDGE = 0x40;
constexpr uint8_t PAPER_OUT = 0x20;
constexpr uint8_t SELECTED = 0x10;
constexpr uint8_t IO_ERROR = 0x08;
constexpr uint8_t TIME_OUT = 0x01;
}  // namespace printer_status

enum PrinterFunction : uint8_t {
    PRINT_CHARACTER = 0x00,
    INITIALISE_PRINTER = 0x01,
    PRINTER_STATUS = 0x02,
};

class PrinterBios {
public:
    PrinterBios(BiosDataArea& data_area, PortBus& ports, Scheduler& scheduler);

    void install(NativeCodeArea& code_area, Memory& memory);
    // How time passes while the BIOS waits; without one the scheduler moves on to its next event.
    void set_wait(std::function<void()> wait) { m_wait = std::move(wait); }

    // The services by printer number (0 = LPT1); each answers the status, or nothing for a
    // printer the data area does not list.
    std::optional<uint8_t> print(uint16_t printer, uint8_t character);
    std::optional<uint8_t> initialise(uint16_t printer);
    std::optional<uint8_t> status(uint16_t printer);

    void interrupt_17h(Registers& regs);

private:
    uint16_t base_of(uint16_t printer) const;
    uint8_t read_status(uint16_t base);
    // Waits until the printer is not busy; false when its time-out ran out first.
    bool wait_while_busy(uint16_t printer, uint16_t base);
    void wait_until(Clocks when);
    // Lets some time pass, not beyond `limit` unless the machine's wait does.
    void wait_step(Clocks limit);

    BiosDataArea& m_data_area;
    PortBus& m_ports;
    Scheduler& m_scheduler;
    std::function<void()> m_wait;
};

}  // namespace basrun::platform
