/*
 * Drives a parallel printer through its port's data, control and status registers, letting virtual
 * time pass while it waits. interrupt_17h picks a service from AH; the service looks up the port
 * base in the data area and gives no answer when that is 0, which leaves AH alone. The waits loop
 * over wait_step and check the clock themselves, since one step may end early or, with an
 * installed wait, late.
 */
#include "platform/bios/printer_bios.h"

#include <algorithm>

#include "platform/cpu/cpu.h"
#include "platform/devices/parallel_port.h"

namespace basrun::platform {

namespace {

// The status lines that reach AH, and those of them that are active low on the port.
constexpr uint8_t STATUS_LINES = 0xF8;
constexpr uint8_t ACTIVE_LOW_LINES = parallel_status::NOT_ACKNOWLEDGE | parallel_status::NOT_ERROR;
constexpr unsigned TIMEOUT_WRAP = 256;
// The longest single wait when nothing else is scheduled: the printer may have been given one.
constexpr Clocks IDLE_STEP = clocks_from_ms(1);

}  // namespace

PrinterBios::PrinterBios(BiosDataArea& data_area, PortBus& ports, Scheduler& scheduler)
    : m_data_area(data_area), m_ports(ports), m_scheduler(scheduler) {}

void PrinterBios::install(NativeCodeArea& code_area, Memory& memory) {
    // A vector takes four bytes, so 17h sits at 0000:005Ch. The handler captures this object,
    // which must outlive the binding.
    memory.write_far(0x0000, uint16_t(PRINTER_INTERRUPT * 4),
                     code_area.bind_interrupt("int 17h printer", [this](Cpu& cpu) { interrupt_17h(cpu.regs()); }));
}

uint16_t PrinterBios::base_of(uint16_t printer) const {
    return printer < PARALLEL_PORT_SLOTS ? m_data_area.parallel_port(printer) : 0;
}

uint8_t PrinterBios::read_status(uint16_t base) {
    // The XOR flips just the two active-low lines: D8h from the port, with neither asserted,
    // becomes 90h, not busy and selected.
    return uint8_t((m_ports.in8(uint16_t(base + PARALLEL_STATUS)) & STATUS_LINES) ^ ACTIVE_LOW_LINES);
}

void PrinterBios::wait_step(Clocks limit) {
    if (m_wait) {
        m_wait();
    } else {
        // Stops at the next event so that a device can change its status before the caller looks
        // again.
        m_scheduler.advance_to(std::min({m_scheduler.next_deadline(), m_scheduler.now() + IDLE_STEP, limit}));
    }
}

void PrinterBios::wait_until(Clocks when) {
    while (m_scheduler.now() < when) wait_step(when);
}

bool PrinterBios::wait_while_busy(uint16_t printer, uint16_t base) {
    const unsigned units = m_data_area.printer_timeout(printer);
    // The deadline is fixed once, so later steps cannot extend it; a time-out byte of 20 allows 20
    // * 65536 clocks.
    const Clocks deadline = m_scheduler.now() + (units == 0 ? TIMEOUT_WRAP : units) * PRINTER_TIMEOUT_UNIT;
    // Status is tested before the deadline, so a ready printer costs no time and one that gets
    // ready during the last step still counts.
    while (!(read_status(base) & printer_status::NOT_BUSY)) {
        if (m_scheduler.now() >= deadline) return false;
        wait_step(deadline);
    }
    return true;
}

std::optional<uint8_t> PrinterBios::print(uint16_t printer, uint8_t character) {
    const uint16_t base = base_of(printer);
    if (base == 0) return std::nullopt;
    m_ports.out8(uint16_t(base + PARALLEL_DATA), character);
    if (!wait_while_busy(printer, base)) return uint8_t(read_status(base) | printer_status::TIME_OUT);
    const uint16_t control = uint16_t(base + PARALLEL_CONTROL);
    // The other control lines are read back and written unchanged, so only the strobe pulses. The
    // data byte must already be on the port by then.
    const uint8_t lines = m_ports.in8(control) & parallel_control::WRITABLE;
    m_ports.out8(control, uint8_t(lines | parallel_control::STROBE));
    m_ports.out8(control, uint8_t(lines & ~parallel_control::STROBE));
    return read_status(base);
}

std::optional<uint8_t> PrinterBios::initialise(uint16_t printer) {
    const uint16_t base = base_of(printer);
    if (base == 0) return std::nullopt;
    const uint16_t control = uint16_t(base + PARALLEL_CONTROL);
    // Leaving out NOT_INITIALISE pulls the active-low reset line down; the second write, after the
    // pulse, releases it.
    m_ports.out8(control, parallel_control::SELECT_IN);
    wait_until(m_scheduler.now() + PRINTER_INIT_PULSE);
    m_ports.out8(control, parallel_control::SELECT_IN | parallel_control::NOT_INITIALISE);
    return read_status(base);
}

std::optional<uint8_t> PrinterBios::status(uint16_t printer) {
    const uint16_t base = base_of(printer);
    if (base == 0) return std::nullopt;
    return read_status(base);
}

void PrinterBios::interrupt_17h(Registers& regs) {
    std::optional<uint8_t> answer;
    switch (regs.ah()) {
        case PRINT_CHARACTER: answer = print(regs.dx(), regs.al()); break;
        case INITIALISE_PRINTER: answer = initialise(regs.dx()); break;
        case PRINTER_STATUS: answer = status(regs.dx()); break;
        default: break;
    }
    if (answer) regs.set_ah(*answer);
}

}  // namespace basrun::platform
