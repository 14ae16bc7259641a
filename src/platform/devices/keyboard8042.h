#pragma once
// The AT's 8042 keyboard controller with its keyboard, translating to XT scan codes.
//
//   port  dir  meaning
//   60h   R    output buffer: the next byte from the keyboard (reading it empties the buffer)
//   60h   W    a byte for the keyboard (answered FAh), or the command byte after command 60h
//   64h   R    status: bit 0 output buffer full, bit 2 system flag, bit 4 keyboard not inhibited
//   64h   W    controller command: 20h read the command byte, 60h write it, AAh self test (55h),
//              ABh keyboard interface test (00h), ADh disable the keyboard, AEh enable it
//
//   command byte  bit 0 IRQ 1 when the output buffer fills, bit 2 system flag, bit 4 keyboard
//                 disabled, bit 6 translation to XT codes (the only codes this keyboard sends)
//
// Keys typed by the host wait in the keyboard's own queue. Each byte enters the output buffer a
// byte time after the buffer was emptied, and pulses IRQ 1; a byte nobody reads holds back the
// rest, as on the hardware.

#include <cstdint>
#include <deque>
#include <optional>
#include <span>

#include "platform/clock.h"
#include "platform/ports.h"

namespace basrun::platform {

class InterruptController;

constexpr uint16_t KEYBOARD_DATA_PORT = 0x60;
constexpr uint16_t KEYBOARD_STATUS_PORT = 0x64;
constexpr int KEYBOARD_IRQ = 1;
// The keyboard's serial line sends a byte in about a millisecond.
constexpr Clocks KEYBOARD_BYTE_TIME = clocks_from_ms(1);

namespace keyboard_status {
constexpr uint8_t OUTPUT_FULL = 0x01;
constexpr uint8_t SYSTEM_FLAG = 0x04;
constexpr uint8_t NOT_INHIBITED = 0x10;
}  // namespace keyboard_status

namespace keyboard_command_byte {
constexpr uint8_t IRQ_ENABLED = 0x01;
constexpr uint8_t SYSTEM_FLAG = 0x04;
constexpr uint8_t KEYBOARD_DISABLED = 0x10;
constexpr uint8_t TRANSLATE = 0x40;
}  // namespace keyboard_command_byte

class KeyboardController {
public:
    KeyboardController(Scheduler& scheduler, InterruptController& pic);
    ~KeyboardController();
    KeyboardController(const KeyboardController&) = delete;
    KeyboardController& operator=(const KeyboardController&) = delete;

    void register_ports(PortBus& bus);
    uint8_t read_port(uint16_t port);
    void write_port(uint16_t port, uint8_t value);

    // The host presses and releases keys: scan codes in the order the keyboard sends them.
    void type(std::span<const uint8_t> scan_codes);
    // Whether every byte typed has been read from the output buffer.
    bool drained() const { return m_queue.empty() && !m_output; }
    // When the byte in the output buffer arrived; nothing while the buffer is empty.
    std::optional<Clocks> output_full_since() const {
        return m_output ? std::optional<Clocks>(m_output_since) : std::nullopt;
    }

private:
    void fill_output_soon();
    void fill_output();
    void answer(uint8_t byte);

    Scheduler& m_scheduler;
    InterruptController& m_pic;
    std::deque<uint8_t> m_queue;      // from the keyboard, not yet in the output buffer
    std::deque<uint8_t> m_answers;    // the controller's own replies, ahead of the keyboard's
    std::optional<uint8_t> m_output;  // the output buffer
    Clocks m_output_since = 0;
    std::optional<Scheduler::EventId> m_fill_event;
    uint8_t m_command_byte =
        keyboard_command_byte::IRQ_ENABLED | keyboard_command_byte::SYSTEM_FLAG | keyboard_command_byte::TRANSLATE;
    uint8_t m_last_read = 0;
    bool m_expect_command_byte = false;
};

}  // namespace basrun::platform
