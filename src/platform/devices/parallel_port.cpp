/*
 * Carries bytes from a guest's port writes to the attached PrinterSink and plays the printer's
 * side of the handshake. A byte is latched in m_data, taken when write_control sees the strobe
 * end, and passed on by take_byte. Scheduled calls to advance_handshake then step from Busy
 * through Acknowledging to Idle. The status register is not stored: each read works it out from
 * the sink's condition, the handshake and the control bits.
 */
#include "platform/devices/parallel_port.h"

#include "platform/devices/pic8259.h"

namespace basrun::platform {

namespace {

constexpr int IRQ_LPT_378 = 7;
constexpr int IRQ_LPT_278 = 5;

// The status lines that follow from the printer's condition alone; status() adds the two that
// depend on the handshake.
struct ConditionLines {
    PrinterCondition condition;
    uint8_t lines;  // besides busy and acknowledge
};
constexpr ConditionLines CONDITION_LINES[] = {
    {PrinterCondition::Ready, parallel_status::SELECTED | parallel_status::NOT_ERROR},
    {PrinterCondition::PaperOut, parallel_status::PAPER_OUT},
    {PrinterCondition::Fault, 0},
};

}  // namespace

int parallel_port_irq(uint16_t base) { return base == PARALLEL_PORT_278 ? IRQ_LPT_278 : IRQ_LPT_378; }

ParallelPort::ParallelPort(uint16_t base, Scheduler& scheduler, InterruptController& pic)
    : m_base(base), m_irq(parallel_port_irq(base)), m_scheduler(scheduler), m_pic(pic) {}

ParallelPort::~ParallelPort() {
    // The pending callback captures this, so it must not run after destruction.
    if (m_handshake_event) m_scheduler.cancel(*m_handshake_event);
}

void ParallelPort::register_ports(PortBus& bus) {
    for (const uint16_t offset : {PARALLEL_DATA, PARALLEL_STATUS, PARALLEL_CONTROL}) {
        bus.map_read8(uint16_t(m_base + offset), [this](uint16_t port) { return read_port(port); });
        bus.map_write8(uint16_t(m_base + offset), [this](uint16_t port, uint8_t value) { write_port(port, value); });
    }
}

uint8_t ParallelPort::read_port(uint16_t port) {
    switch (uint16_t(port - m_base)) {
        case PARALLEL_DATA: return m_data;
        case PARALLEL_STATUS: return status();
        default: return control();
    }
}

void ParallelPort::write_port(uint16_t port, uint8_t value) {
    switch (uint16_t(port - m_base)) {
        case PARALLEL_DATA: m_data = value; break;
        case PARALLEL_STATUS: break;  // input lines only
        default: write_control(value); break;
    }
}

uint8_t ParallelPort::status() const {
    // Nothing on the cable: busy, error, never an acknowledge.
    if (!m_printer) return parallel_status::NOT_ACKNOWLEDGE | parallel_status::UNUSED_ONES;
    // A ready, idle printer out of reset reads DFh (07h, 18h, 80h and 40h together); the same
    // printer reads 5Fh while busy and 1Fh while acknowledging.
    uint8_t value = parallel_status::UNUSED_ONES;
    const PrinterCondition condition = m_printer->condition();
    for (const ConditionLines& entry : CONDITION_LINES) {
        if (entry.condition == condition) value |= entry.lines;
    }
    const bool initialising = !(m_control & parallel_control::NOT_INITIALISE);
    if (!initialising && m_handshake == Handshake::Idle) value |= parallel_status::NOT_BUSY;
    if (m_handshake != Handshake::Acknowledging) value |= parallel_status::NOT_ACKNOWLEDGE;
    return value;
}

void ParallelPort::write_control(uint8_t value) {
    // The old value is needed to find the falling edge: writing 0Dh and then 0Ch takes one byte,
    // while repeating 0Ch takes none.
    const uint8_t before = m_control;
    m_control = value & parallel_control::WRITABLE;
    if (!(m_control & parallel_control::NOT_INITIALISE)) {
        // Reset: whatever the printer was doing with a byte is dropped.
        if (m_handshake_event) m_scheduler.cancel(*m_handshake_event);
        m_handshake_event.reset();
        m_handshake = Handshake::Idle;
        return;
    }
    const bool strobe_ended = (before & parallel_control::STROBE) && !(m_control & parallel_control::STROBE);
    if (strobe_ended) take_byte();
}

void ParallelPort::take_byte() {
    if (!m_printer || m_handshake != Handshake::Idle || m_printer->condition() != PrinterCondition::Ready) return;
    // The sink gets the byte at once, with the latch as it stands when the strobe ends; the busy
    // time is only for the guest to see.
    m_printer->print(m_data);
    m_handshake = Handshake::Busy;
    m_handshake_event = m_scheduler.schedule_in(
        PRINTER_BUSY_TIME, [this] { advance_handshake(); }, "printer busy");
}

// Runs once at the end of each phase, so a byte taken leads to two calls unless a reset
// intervenes.
void ParallelPort::advance_handshake() {
    if (m_handshake == Handshake::Busy) {
        m_handshake = Handshake::Acknowledging;
        m_handshake_event = m_scheduler.schedule_in(
            PRINTER_ACK_TIME, [this] { advance_handshake(); }, "printer acknowledge");
        return;
    }
    // Idle before the interrupt is raised, so a handler that reads the status finds the printer no
    // longer busy. The enable bit counts as it stands now, not as it was at the strobe.
    m_handshake = Handshake::Idle;
    m_handshake_event.reset();
    if (m_control & parallel_control::INTERRUPT_ENABLE) {
        m_pic.raise_irq(m_irq);
        m_pic.lower_irq(m_irq);
    }
}

}  // namespace basrun::platform
