#pragma once
// A parallel printer port and the printer on its cable.
//
//   port    dir  bit  meaning
//   base+0  RW        data latch: the byte on the cable's data lines, read back as written
//   base+1  R    7    not busy (the printer takes a byte)
//                6    not acknowledge (0 while the printer acknowledges a byte)
//                5    paper out
//                4    selected (on line)
//                3    not error (0 while the printer reports an error)
//                2-0  always 1
//   base+2  RW   0    strobe: the printer takes the data byte at the end of the pulse (1 then 0)
//                1    automatic line feed: kept, the printer's line feeds are its host's business
//                2    not initialise (0 holds the printer in reset; busy until it rises)
//                3    select in: kept, every printer here is on line whenever it is there
//                4    interrupt enable: the end of each acknowledge pulses the port's IRQ
//                7-5  read as 1
//
// Bases: 378h and 3BCh use IRQ 7, 278h IRQ 5. A byte taken makes the printer busy for
// PRINTER_BUSY_TIME, then it acknowledges for PRINTER_ACK_TIME; a strobe while busy is lost, as
// a real printer would miss it. With nothing on the cable the port reads busy and error and never
// acknowledges: a BIOS waiting for it times out.

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/clock.h"
#include "platform/ports.h"

namespace basrun::platform {

class InterruptController;

constexpr uint16_t PARALLEL_PORT_378 = 0x378;
constexpr uint16_t PARALLEL_PORT_278 = 0x278;
constexpr uint16_t PARALLEL_PORT_3BC = 0x3BC;
constexpr uint16_t PARALLEL_DATA = 0;
constexpr uint16_t PARALLEL_STATUS = 1;
constexpr uint16_t PARALLEL_CONTROL = 2;

namespace parallel_status {
constexpr uint8_t NOT_BUSY = 0x80;
constexpr uint8_t NOT_ACKNOWLEDGE = 0x40;
constexpr uint8_t PAPER_OUT = 0x20;
constexpr uint8_t SELECTED = 0x10;
constexpr uint8_t NOT_ERROR = 0x08;
constexpr uint8_t UNUSED_ONES = 0x07;
}  // namespace parallel_status

namespace parallel_control {
constexpr uint8_t STROBE = 0x01;
constexpr uint8_t AUTO_LINE_FEED = 0x02;
constexpr uint8_t NOT_INITIALISE = 0x04;
constexpr uint8_t SELECT_IN = 0x08;
constexpr uint8_t INTERRUPT_ENABLE = 0x10;
constexpr uint8_t WRITABLE = 0x1F;
constexpr uint8_t UNUSED_ONES = 0xE0;
}  // namespace parallel_control

// About what a dot-matrix printer's buffer takes per byte: short beside a BIOS time-out.
constexpr Clocks PRINTER_BUSY_TIME = 12;  // about 10 microseconds
constexpr Clocks PRINTER_ACK_TIME = 6;    // about 5 microseconds

enum class PrinterCondition : uint8_t {
    Ready,     // takes bytes
    PaperOut,  // takes nothing until paper comes: paper out, error, off line
    Fault,     // takes nothing: error, off line
};

// What stands at the end of a port's cable (host/printer_sinks.h: a file, standard error).
class PrinterSink {
public:
    virtual ~PrinterSink() = default;
    virtual PrinterCondition condition() const = 0;
    // A byte strobed while the printer was ready.
    virtual void print(uint8_t byte) = 0;
};

// The IRQ line a port at this base uses.
int parallel_port_irq(uint16_t base);

class ParallelPort {
public:
    ParallelPort(uint16_t base, Scheduler& scheduler, InterruptController& pic);
    ~ParallelPort();
    ParallelPort(const ParallelPort&) = delete;
    ParallelPort& operator=(const ParallelPort&) = delete;

    void register_ports(PortBus& bus);
    uint8_t read_port(uint16_t port);
    void write_port(uint16_t port, uint8_t value);

    uint16_t base() const { return m_base; }
    // Null: nothing on the cable.
    void attach(std::shared_ptr<PrinterSink> printer) { m_printer = std::move(printer); }
    PrinterSink* printer() const { return m_printer.get(); }

    uint8_t status() const;
    uint8_t control() const { return uint8_t(m_control | parallel_control::UNUSED_ONES); }

private:
    enum class Handshake : uint8_t { Idle, Busy, Acknowledging };
    void write_control(uint8_t value);
    void take_byte();
    void advance_handshake();

    uint16_t m_base;
    int m_irq;
    Scheduler& m_scheduler;
    InterruptController& m_pic;
    std::shared_ptr<PrinterSink> m_printer;
    uint8_t m_data = 0;
    // As the BIOS leaves it: not initialising, selected.
    uint8_t m_control = parallel_control::NOT_INITIALISE | parallel_control::SELECT_IN;
    Handshake m_handshake = Handshake::Idle;
    std::optional<Scheduler::EventId> m_handshake_event;
};

}  // namespace basrun::platform
