#pragma once
// The keyboard: keys read through the BIOS and translated into KeyCodes, the function-key
// strings that replace F1-F12, INKEY$, KEY n, string, the KYBD: device routines, and the
// replacement hardware-keyboard handler with the trap control that event trapping uses.
//
// key_interrupt_hook sits on vector 09h and reaches the handler that was there before through
// vector EFh, which start-up points at it (with F0h for the timer). It only sets byte flags in
// the RuntimeState; the foreground learns of them at its polling points, key_events_poll.
//
// Everything an interrupt handler or PEEK can reach lives in the RuntimeState: the strings'
// descriptors, the trap flags and switches, the user keys, the request flags, the peeked key
// and the string being delivered.

#include <cstdint>
#include <optional>
#include <string>

#include "console/key_codes.h"
#include "platform/memory.h"

namespace basrun::core {
class CtrlBreak;
class ProgramEnd;
class Runtime;
}  // namespace basrun::core

namespace basrun::platform {
class Cpu;
}

namespace basrun::strings {
class Strings;
class TemporaryPool;
}  // namespace basrun::strings

namespace basrun::console {

class TextScreen;

constexpr uint8_t FUNCTION_KEY_COUNT = 12;
constexpr uint8_t FUNCTION_KEY_TEXT_MAX = 15;
constexpr uint8_t TRAP_KEY_COUNT = 31;

// KeyboardStatus bits.
namespace keyboard_status {
constexpr uint8_t WAITING = 0x01;  // SLEEP
constexpr uint8_t WAIT_LIMITED = 0x02;
constexpr uint8_t PAUSED = 0x04;
constexpr uint8_t BREAK_PENDING = 0x08;
constexpr uint8_t HOOK_INSTALLED = 0x20;
}  // namespace keyboard_status

// The special-key switches.
namespace key_switch {
constexpr uint8_t CTRL_BREAK = 0x01;
constexpr uint8_t PAUSE = 0x02;
constexpr uint8_t CTRL_PRTSC = 0x04;
constexpr uint8_t ALL = CTRL_BREAK | PAUSE | CTRL_PRTSC;
}  // namespace key_switch

// A key number's flag bits.
namespace key_flag {
constexpr uint8_t PENDING = 0x01;
constexpr uint8_t ENABLED = 0x02;
constexpr uint8_t DEFINED = 0x04;
}  // namespace key_flag

// What the trap poll reports beside key numbers, and the special keys trap control names.
namespace key_event {
constexpr int16_t NONE = 0;
constexpr int16_t BREAK = -1;
constexpr int16_t PAUSE_TOGGLE = -2;
constexpr int16_t ECHO_TOGGLE = -3;
}  // namespace key_event

enum class KeyWait : uint8_t { No, Yes };
enum class KeyEvents : uint8_t { Ignore, Process };

class Keyboard {
public:
    Keyboard(core::Runtime& runtime, core::ProgramEnd& program_end, core::CtrlBreak& ctrl_break,
             strings::Strings& strings, strings::TemporaryPool& temporaries, TextScreen& screen);
    void bind_routines();
    void fill_hook_slots();

    // Start-up: the keyboard and timer vectors moved to EFh and F0h, every special key's
    // detection on and trap detection active, which installs the hook. Termination undoes it.
    void start_up();
    void restore_vectors();

    std::optional<KeyCode> key_read(KeyWait wait);
    bool key_available();
    KeyCode key_fetch(KeyEvents events);
    // Waits until a key is available; with events processed, polls them and honours a break
    // between the tests.
    void wait_for_key(KeyEvents events);

    // Ctrl-C at the line editor: the program ends as a Ctrl-Break ends it.
    void break_program();

    // A byte of redirected standard input, as it is or as the key that types it; nothing at its
    // end.
    std::optional<uint8_t> standard_input_byte();
    std::optional<KeyCode> standard_input_key();

    // The text of function key `index` (0-11: F1-F10, F11, F12).
    std::string function_key_text(uint8_t index) const;

    uint16_t inkey();
    void key_define(int16_t key, uint16_t descriptor);

    // The KYBD: device routines.
    uint8_t kybd_read_character();
    void kybd_push_back(uint8_t byte);
    [[noreturn]] void kybd_not_offered();

    // Trap control.
    void set_trap_detection(bool active);
    // Key 1-31, or a special key: -1 Ctrl-Break, -2 pause, -3 Ctrl-PrtSc.
    void set_trapping(int16_t key, bool enabled);
    int16_t trap_poll();
    // User key 15-25 from its (shift flags, scan code) characters.
    void define_user_key(int16_t key, uint8_t shift_flags, uint8_t scan);
    void key_events_poll();

    void key_interrupt_hook(platform::Cpu& cpu);
    // The BIOS found a 101-key keyboard: F11 and F12 exist.
    bool enhanced_keyboard() const;

private:
    uint16_t key_descriptor(uint8_t index) const;
    uint8_t key_flags(uint8_t key) const;
    void set_key_flags(uint8_t key, uint8_t flags) const;
    void install_hook();
    void take_vectors();
    // The parts of the hook.
    std::optional<uint8_t> trapped_key(uint8_t scan, uint8_t shift) const;
    bool special_key(uint8_t scan, uint8_t shift);
    bool passes_during_pause(uint8_t scan);
    void swallow(platform::Cpu& cpu);

    core::Runtime& m_runtime;
    core::ProgramEnd& m_program_end;
    core::CtrlBreak& m_ctrl_break;
    strings::Strings& m_strings;
    strings::TemporaryPool& m_temporaries;
    TextScreen& m_screen;
    platform::FarAddress m_hook, m_start_up, m_events_poll;
    bool m_vectors_taken = false;
};

}  // namespace basrun::console
