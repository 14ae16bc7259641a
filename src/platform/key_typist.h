#pragma once
// Whoever types on the machine's keyboard from the host: a key script, the terminal. Keystrokes
// wait in a queue and go to the keyboard controller one at a time, each once the controller has
// sent the previous one's bytes and the BIOS buffer has room for one more key, and at least the
// typing interval after the previous one: typing ahead never overflows the buffer.

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "platform/clock.h"

namespace basrun::platform {

class KeyboardBuffer;
class KeyboardController;

// A scripted typist's pace; a terminal's keys go as soon as they can.
constexpr Clocks TYPING_INTERVAL = clocks_from_ms(20);
// How soon a keystroke held back by a full buffer looks again.
constexpr Clocks TYPING_RETRY = clocks_from_ms(5);
// A byte left this long in the controller is never going to be read (IRQ 1 masked, a handler
// that ignores port 60h): the keys behind it cannot come.
constexpr Clocks KEYBOARD_STUCK = clocks_from_ms(1000);

namespace key_modifier {
constexpr uint8_t SHIFT = 0x01;
constexpr uint8_t CTRL = 0x02;
constexpr uint8_t ALT = 0x04;
}  // namespace key_modifier

// One key pressed and released with the modifiers held around it.
struct Keystroke {
    uint8_t scan_code;  // the XT make code
    bool grey = false;  // sent behind the E0h prefix
    uint8_t modifiers = 0;
    friend bool operator==(const Keystroke&, const Keystroke&) = default;
};

// The bytes the keyboard sends: modifiers pressed, the key pressed and released, the modifiers
// released in reverse order.
std::vector<uint8_t> keystroke_scan_codes(const Keystroke& keystroke);

class KeyTypist {
public:
    KeyTypist(Scheduler& scheduler, KeyboardController& controller, const KeyboardBuffer& buffer);
    ~KeyTypist();
    KeyTypist(const KeyTypist&) = delete;
    KeyTypist& operator=(const KeyTypist&) = delete;

    void set_interval(Clocks interval) { m_interval = interval; }
    void type(const Keystroke& keystroke) { type_scan_codes(keystroke_scan_codes(keystroke)); }
    void type_scan_codes(std::vector<uint8_t> scan_codes);
    // Lets `duration` pass before the next keystroke.
    void pause(Clocks duration);
    // A source that may type at any time, however long it was silent (a terminal).
    void set_live(bool live) { m_live = live; }

    // Whether a key can still come: keystrokes queued or being sent (unless the controller is
    // stuck), a pause still running, or a live source.
    bool may_type() const;

private:
    struct Item {
        std::vector<uint8_t> scan_codes;  // empty: a pause
        Clocks pause = 0;
    };
    void step();
    void step_in(Clocks delay);

    Scheduler& m_scheduler;
    KeyboardController& m_controller;
    const KeyboardBuffer& m_buffer;
    std::deque<Item> m_queue;
    std::optional<Scheduler::EventId> m_step_event;
    Clocks m_interval = TYPING_INTERVAL;
    Clocks m_earliest = 0;  // the next keystroke goes no sooner
    bool m_live = false;
};

}  // namespace basrun::platform
