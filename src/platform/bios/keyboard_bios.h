#pragma once
// The keyboard BIOS: the INT 09h handler that turns the controller's scan codes into keyboard
// flags and key words in the buffer, and the INT 16h services that read them.
//
//   INT 09h  IRQ 1: one scan code from port 60h; EOI to the master controller. Shift, Ctrl, Alt
//            and the locks change the flags (keyboard_layout.h has the key words). Also:
//            Ctrl-Break (Ctrl-Scroll Lock, or the Break key)  buffer flushed, key word 0000h
//                stored, 0040:0071h bit 7 set, INT 1Bh called
//            Pause (Ctrl-Num Lock, or the Pause key)  0040:0018h bit 3 set; the handler waits,
//                interrupts enabled, until a key other than a modifier or lock is pressed; that
//                key is swallowed
//            PrtSc, and Shift-PrtSc  INT 05h called; Ctrl-PrtSc stores 7200h
//            Alt with digits on the keypad  the character of that number, stored at Alt's
//                release with scan code 0
//            Ctrl-Alt-Del  ignored: the machine does not restart
//   INT 16h  AH=00h  wait for a key, AX = key word (grey keys with character 00h; keys only the
//                    enhanced functions know are skipped)
//            AH=01h  ZF set: no key; else ZF clear, AX = the next key word, left in the buffer
//            AH=02h  AL = keyboard flags (0040:0017h)
//            AH=05h  store CX as a key word: AL = 00h, or 01h when the buffer is full
//            AH=10h  as 00h, every key, grey keys with character E0h
//            AH=11h  as 01h, every key
//            AH=12h  AL = keyboard flags, AH = bit 0 left Ctrl, 1 left Alt, 2 right Ctrl, 3 right
//                    Alt, 4 Scroll Lock, 5 Num Lock, 6 Caps Lock, 7 SysReq held down
//            other   nothing changed
//
// The data area reports an enhanced keyboard (0040:0096h bit 4). Waiting goes through the wait
// the machine gives (set_key_wait): it lets time pass with interrupts enabled, as the BIOS
// enables them while it waits, and ends the run when no key can come any more.

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/bios/bios_data_area.h"
#include "platform/bios/keyboard_buffer.h"
#include "platform/cpu/native.h"

namespace basrun::platform {

class Cpu;
class InterruptController;

constexpr uint8_t KEYBOARD_INTERRUPT = 0x09;
constexpr uint8_t KEYBOARD_SERVICES_INTERRUPT = 0x16;
constexpr uint8_t PRINT_SCREEN_INTERRUPT = 0x05;
constexpr uint8_t CTRL_BREAK_INTERRUPT = 0x1B;
// The key word Ctrl-Break leaves in the buffer.
constexpr uint16_t CTRL_BREAK_KEY = 0x0000;

namespace keyboard_flags {
constexpr uint8_t RIGHT_SHIFT = 0x01;
constexpr uint8_t LEFT_SHIFT = 0x02;
constexpr uint8_t CTRL = 0x04;
constexpr uint8_t ALT = 0x08;
constexpr uint8_t SCROLL_LOCK = 0x10;
constexpr uint8_t NUM_LOCK = 0x20;
constexpr uint8_t CAPS_LOCK = 0x40;
constexpr uint8_t INSERT = 0x80;
}  // namespace keyboard_flags
namespace keyboard_flags_2 {
constexpr uint8_t LEFT_CTRL = 0x01;
constexpr uint8_t LEFT_ALT = 0x02;
constexpr uint8_t SYSREQ = 0x04;
constexpr uint8_t PAUSE = 0x08;
constexpr uint8_t SCROLL_LOCK_DOWN = 0x10;
constexpr uint8_t NUM_LOCK_DOWN = 0x20;
constexpr uint8_t CAPS_LOCK_DOWN = 0x40;
constexpr uint8_t INSERT_DOWN = 0x80;
}  // namespace keyboard_flags_2
namespace keyboard_flags_3 {
constexpr uint8_t LAST_E1 = 0x01;
constexpr uint8_t LAST_E0 = 0x02;
constexpr uint8_t RIGHT_CTRL = 0x04;
constexpr uint8_t RIGHT_ALT = 0x08;
constexpr uint8_t ENHANCED_KEYBOARD = 0x10;
}  // namespace keyboard_flags_3
constexpr uint8_t BREAK_FLAG_SET = 0x80;

enum class KeyFunctions : uint8_t { Standard, Enhanced };

class KeyboardBios {
public:
    KeyboardBios(BiosDataArea& data_area, InterruptController& pic);
    KeyboardBios(const KeyboardBios&) = delete;
    KeyboardBios& operator=(const KeyboardBios&) = delete;

    // Points vectors 09h and 16h at the handlers and sets the keyboard's fields as POST does.
    void install(NativeCodeArea& code_area, Memory& memory);
    // Lets time pass while a service waits for a key; it may throw to end the run.
    void set_key_wait(std::function<void()> wait) { m_key_wait = std::move(wait); }

    KeyboardBuffer& buffer() { return m_buffer; }

    // INT 16h 00h/10h: waits while the buffer is empty.
    uint16_t read_key(KeyFunctions functions);
    // INT 16h 01h/11h: the next key word, left in the buffer (skipped keys are taken out).
    std::optional<uint16_t> peek_key(KeyFunctions functions);
    uint8_t shift_flags() const { return m_data_area.keyboard_flags(); }
    uint16_t extended_shift_flags() const;

    void interrupt_09h(Cpu& cpu);
    void interrupt_16h(Cpu& cpu);

private:
    enum class Outcome : uint8_t { Done, PauseBegins };
    // What INT 09h does with one scan code; `cpu` runs INT 1Bh and INT 05h.
    Outcome process(Cpu& cpu, uint8_t code);
    void hold_while_paused(Outcome outcome);
    bool modifier(uint8_t make, bool released, bool grey);
    bool lock(uint8_t make, bool released);
    void ctrl_break(Cpu& cpu);
    void translate(uint8_t make, bool grey);
    void set_bits(uint16_t field, uint8_t bits, bool on);
    void wait_for_key();

    BiosDataArea& m_data_area;
    InterruptController& m_pic;
    KeyboardBuffer m_buffer;
    std::function<void()> m_key_wait;
};

}  // namespace basrun::platform
