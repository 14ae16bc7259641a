/*
 * Feeds the guest bytes from two queues, the controller's replies and the typed scan codes,
 * through a one-byte output buffer. Typing, commands and reads call fill_output_soon, which
 * schedules at most one event; that event runs fill_output, which moves a byte into the buffer and
 * may pulse the IRQ. Nothing more moves until the guest reads the data port, which empties the
 * buffer and schedules the next byte.
 */
#include "platform/devices/keyboard8042.h"

#include "platform/devices/pic8259.h"

namespace basrun::platform {

namespace {

constexpr uint8_t READ_COMMAND_BYTE = 0x20;
constexpr uint8_t WRITE_COMMAND_BYTE = 0x60;
constexpr uint8_t SELF_TEST = 0xAA;
constexpr uint8_t INTERFACE_TEST = 0xAB;
constexpr uint8_t DISABLE_KEYBOARD = 0xAD;
constexpr uint8_t ENABLE_KEYBOARD = 0xAE;

constexpr uint8_t SELF_TEST_PASSED = 0x55;
constexpr uint8_t INTERFACE_TEST_PASSED = 0x00;
constexpr uint8_t KEYBOARD_ACKNOWLEDGE = 0xFA;
constexpr uint8_t KEYBOARD_RESET = 0xFF;
// The same value as the SELF_TEST command, but travelling the other way, as a reply on the data
// port.
constexpr uint8_t KEYBOARD_SELF_TEST_PASSED = 0xAA;

}  // namespace

KeyboardController::KeyboardController(Scheduler& scheduler, InterruptController& pic)
    : m_scheduler(scheduler), m_pic(pic) {}

KeyboardController::~KeyboardController() {
    // The scheduled callback captures this, so it must not outlive the object.
    if (m_fill_event) m_scheduler.cancel(*m_fill_event);
}

void KeyboardController::register_ports(PortBus& bus) {
    for (const uint16_t port : {KEYBOARD_DATA_PORT, KEYBOARD_STATUS_PORT}) {
        bus.map_read8(port, [this](uint16_t p) { return read_port(p); });
        bus.map_write8(port, [this](uint16_t p, uint8_t value) { write_port(p, value); });
    }
}

uint8_t KeyboardController::read_port(uint16_t port) {
    if (port == KEYBOARD_STATUS_PORT) {
        // The system flag is bit 2 in both the command byte and the status, so masking carries it
        // over without a shift.
        uint8_t status = m_command_byte & keyboard_command_byte::SYSTEM_FLAG;
        if (m_output) status |= keyboard_status::OUTPUT_FULL;
        if (!(m_command_byte & keyboard_command_byte::KEYBOARD_DISABLED)) status |= keyboard_status::NOT_INHIBITED;
        return status;
    }
    // An empty buffer reads as the last byte it held, as the latch does.
    if (!m_output) return m_last_read;
    const uint8_t byte = *m_output;
    // Emptied before fill_output_soon, which returns at once while the buffer is full.
    m_output.reset();
    m_last_read = byte;
    fill_output_soon();
    return byte;
}

void KeyboardController::write_port(uint16_t port, uint8_t value) {
    if (port == KEYBOARD_DATA_PORT) {
        if (m_expect_command_byte) {
            m_expect_command_byte = false;
            m_command_byte = value;
            // The new command byte may have enabled the keyboard, so scan codes held back until
            // now can start.
            fill_output_soon();
            return;
        }
        answer(KEYBOARD_ACKNOWLEDGE);
        // A reset is answered with two bytes, FAh and then AAh; the second waits until the first
        // is read.
        if (value == KEYBOARD_RESET) answer(KEYBOARD_SELF_TEST_PASSED);
        return;
    }
    switch (value) {
        case READ_COMMAND_BYTE: answer(m_command_byte); break;
        case WRITE_COMMAND_BYTE: m_expect_command_byte = true; break;
        case SELF_TEST: answer(SELF_TEST_PASSED); break;
        case INTERFACE_TEST: answer(INTERFACE_TEST_PASSED); break;
        // Typed codes stay queued while disabled, and replies still get through.
        case DISABLE_KEYBOARD: m_command_byte |= keyboard_command_byte::KEYBOARD_DISABLED; break;
        case ENABLE_KEYBOARD:
            m_command_byte &= uint8_t(~keyboard_command_byte::KEYBOARD_DISABLED);
            fill_output_soon();
            break;
        default: break;  // the rest (output port, A20, reset pulse) has nothing to act on here
    }
}

void KeyboardController::type(std::span<const uint8_t> scan_codes) {
    m_queue.insert(m_queue.end(), scan_codes.begin(), scan_codes.end());
    fill_output_soon();
}

void KeyboardController::answer(uint8_t byte) {
    m_answers.push_back(byte);
    fill_output_soon();
}

void KeyboardController::fill_output_soon() {
    if (m_output || m_fill_event) return;
    const bool keyboard_sends = !m_queue.empty() && !(m_command_byte & keyboard_command_byte::KEYBOARD_DISABLED);
    if (m_answers.empty() && !keyboard_sends) return;
    m_fill_event = m_scheduler.schedule_in(
        KEYBOARD_BYTE_TIME,
        [this] {
        // The event has fired, so its id is spent; left set, it would make fill_output_soon refuse
        // every later byte.
        m_fill_event.reset();
        fill_output();
        },
        "keyboard byte");
}

void KeyboardController::fill_output() {
    if (m_output) return;
    if (!m_answers.empty()) {
        m_output = m_answers.front();
        // Tested again here because the guest may have disabled the keyboard during the byte time.
        m_answers.pop_front();
    } else if (!m_queue.empty() && !(m_command_byte & keyboard_command_byte::KEYBOARD_DISABLED)) {
        m_output = m_queue.front();
        m_queue.pop_front();
    } else {
        return;
    }
    m_output_since = m_scheduler.now();
    if (m_command_byte & keyboard_command_byte::IRQ_ENABLED) {
        m_pic.raise_irq(KEYBOARD_IRQ);
        // Lowered at once so that the next byte makes a new rising edge; raise_irq ignores a line
        // already high.
        m_pic.lower_irq(KEYBOARD_IRQ);
    }
}

}  // namespace basrun::platform
