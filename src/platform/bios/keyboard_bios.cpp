/*
 * Turns scan codes from the keyboard port into key words in the BIOS buffer and hands them to
 * programs through interrupt 16h. Interrupt 09h passes one byte at a time to process, which
 * updates the shift, lock and pause state and sends what remains to translate, which stores the
 * word. Interrupt 16h takes words from the same buffer and converts them to the standard or
 * enhanced form on the way out. Prefixes, held keys and the pause live in the data area's flag
 * bytes between calls, so programs can see and change them. Both blocking paths, an empty buffer
 * and a pause, go through wait_for_key.
 */
#include "platform/bios/keyboard_bios.h"

#include <algorithm>
#include <iterator>

#include "platform/bios/keyboard_layout.h"
#include "platform/cpu/cpu.h"
#include "platform/cpu/traps.h"
#include "platform/devices/keyboard8042.h"
#include "platform/devices/pic8259.h"
#include "platform/ports.h"

namespace basrun::platform {

namespace {

// The interrupt frame at SS:SP while an interrupt stub's handler runs: IP, CS, FLAGS.
constexpr uint16_t FRAME_FLAGS = 4;
constexpr uint8_t SCAN_SYSREQ = 0x54;
constexpr uint8_t STORED = 0x00;
constexpr uint8_t BUFFER_FULL = 0x01;
// Keypad Enter and keypad slash are both stored with this scan byte; the character byte tells them
// apart.
constexpr uint8_t KEYPAD_ENTER_SCAN = 0xE0;
constexpr uint8_t KEYPAD_SLASH = 0x2F;
constexpr uint8_t SCAN_KEYPAD_SLASH = 0x35;
constexpr uint8_t FIRST_ENHANCED_SCAN = 0x85;
constexpr uint16_t CTRL_PRTSC_KEY = 0x7200;
constexpr uint8_t KEYPAD_DIGIT_BASE = 10;
constexpr uint16_t FLAGS = BiosDataArea::KEYBOARD_FLAGS;
constexpr uint16_t FLAGS_2 = BiosDataArea::KEYBOARD_FLAGS_2;
constexpr uint16_t FLAGS_3 = BiosDataArea::KEYBOARD_FLAGS_3;

// A zero in flags_3_bit or flags_2_bit means the key has no left or right bit of its own, and
// modifier skips that write.
struct Modifier {
    uint8_t scan_code;
    bool grey;
    uint8_t flags_3_bit;  // right-hand keys: held in flags 3
    uint8_t flags_2_bit;  // left-hand keys: held in flags 2
    uint8_t flags_bit;    // the shift state, flags
};

// Ctrl and Alt appear twice because left and right send the same scan code and differ only in the
// E0h prefix, held here as grey.
constexpr Modifier MODIFIERS[] = {
    {SCAN_LEFT_SHIFT, false, 0, 0, keyboard_flags::LEFT_SHIFT},
    {SCAN_RIGHT_SHIFT, false, 0, 0, keyboard_flags::RIGHT_SHIFT},
    {SCAN_CTRL, false, 0, keyboard_flags_2::LEFT_CTRL, keyboard_flags::CTRL},
    {SCAN_CTRL, true, keyboard_flags_3::RIGHT_CTRL, 0, keyboard_flags::CTRL},
    {SCAN_ALT, false, 0, keyboard_flags_2::LEFT_ALT, keyboard_flags::ALT},
    {SCAN_ALT, true, keyboard_flags_3::RIGHT_ALT, 0, keyboard_flags::ALT},
};

// The down bit marks a key still held, so that its automatic repeats do not flip the toggle again.
struct Lock {
    uint8_t scan_code;
    uint8_t toggle;  // flags
    uint8_t down;    // flags 2
    uint8_t led;
};

constexpr Lock LOCKS[] = {
    {SCAN_SCROLL_LOCK, keyboard_flags::SCROLL_LOCK, keyboard_flags_2::SCROLL_LOCK_DOWN, 0x01},
    {SCAN_NUM_LOCK, keyboard_flags::NUM_LOCK, keyboard_flags_2::NUM_LOCK_DOWN, 0x02},
    {SCAN_CAPS_LOCK, keyboard_flags::CAPS_LOCK, keyboard_flags_2::CAPS_LOCK_DOWN, 0x04},
};

// The keypad's digits for Alt entry, by scan code from 47h.
constexpr int8_t KEYPAD_DIGITS[] = {7, 8, 9, -1, 4, 5, 6, -1, 1, 2, 3, 0};

// The -1 entries are the keypad's minus and plus, which are no digits. Code 4Bh is index 4 and
// gives 4; codes outside the table give nothing.
std::optional<int> keypad_digit(uint8_t make) {
    if (make < SCAN_HOME || make >= SCAN_HOME + std::size(KEYPAD_DIGITS)) return std::nullopt;
    const int digit = KEYPAD_DIGITS[make - SCAN_HOME];
    if (digit < 0) return std::nullopt;
    return digit;
}

// The key word as the standard functions (00h, 01h) report it; nothing for a key they skip.
std::optional<uint16_t> standard_form(uint16_t key) {
    uint8_t scan = uint8_t(key >> 8);
    uint8_t character = uint8_t(key);
    // This has to come before the range test below, which would discard E0h as an enhanced scan
    // code. E02Fh becomes 352Fh.
    if (scan == KEYPAD_ENTER_SCAN) scan = character == KEYPAD_SLASH ? SCAN_KEYPAD_SLASH : SCAN_ENTER;
    // Scan code 0 is exempt: words typed as digits with Alt held carry only a character, which may
    // equal one of the marker values.
    if (scan != 0 && (character == ENHANCED_ONLY_CHARACTER || scan >= FIRST_ENHANCED_SCAN)) return std::nullopt;
    if (scan != 0 && character == GREY_KEY_CHARACTER) character = 0;
    return uint16_t(scan << 8 | character);
}

// Clears the marker character of enhanced-only keys but leaves the grey-key marker, by which
// programs tell the grey keys from the keypad. A word with scan code 0 is passed on unchanged.
uint16_t enhanced_form(uint16_t key) {
    const bool marked = uint8_t(key) == ENHANCED_ONLY_CHARACTER && (key >> 8) != 0;
    return marked ? uint16_t(key & 0xFF00) : key;
}

// Gives the caller its answer in the zero flag. IP and CS take the first four bytes of the frame,
// and the offset is cut to 16 bits so that it wraps within the stack segment.
void answer_zero_flag(Cpu& cpu, bool set) {
    Registers& regs = cpu.regs();
    // IRET reloads FLAGS from the frame, so the answer goes there.
    const uint16_t at = uint16_t(regs.sp() + FRAME_FLAGS);
    const uint16_t frame_flags = cpu.memory().read16(regs.ss(), at);
    cpu.memory().write16(regs.ss(), at, uint16_t(set ? frame_flags | flag::ZF : frame_flags & ~flag::ZF));
}

}  // namespace

KeyboardBios::KeyboardBios(BiosDataArea& data_area, InterruptController& pic)
    : m_data_area(data_area), m_pic(pic), m_buffer(data_area) {}

// Resets the keyboard state and points both vectors at native handlers. The handlers capture this,
// so the object must stay alive and in place for as long as they can be called.
void KeyboardBios::install(NativeCodeArea& code_area, Memory& memory) {
    m_data_area.set_keyboard_flags(0);
    m_data_area.set_keyboard_flags_2(0);
    m_data_area.set_keyboard_flags_3(keyboard_flags_3::ENHANCED_KEYBOARD);
    m_data_area.set_keyboard_leds(0);
    const auto set_vector = [&memory](uint8_t vector, FarAddress handler) {
        // Each vector is a four-byte far address in segment 0, so interrupt 09h is at offset 24h
        // and 16h at 58h.
        memory.write_far(0x0000, uint16_t(vector * 4), handler);
    };
    set_vector(KEYBOARD_INTERRUPT,
               code_area.bind_interrupt("int 09h keyboard", [this](Cpu& cpu) { interrupt_09h(cpu); }));
    set_vector(KEYBOARD_SERVICES_INTERRUPT,
               code_area.bind_interrupt("int 16h keyboard services", [this](Cpu& cpu) { interrupt_16h(cpu); }));
}

void KeyboardBios::interrupt_09h(Cpu& cpu) {
    PortBus* ports = cpu.port_bus();
    const uint8_t code = ports ? ports->in8(KEYBOARD_DATA_PORT) : 0;
    const Outcome outcome = process(cpu, code);
    // This must precede the pause loop: while the interrupt is still in service, the controller
    // holds back the keystroke that would end the pause.
    m_pic.end_of_interrupt(PicChip::Master);
    hold_while_paused(outcome);
}

// The next keystroke comes in through the handler again, nested, and ends the pause.
void KeyboardBios::hold_while_paused(Outcome outcome) {
    if (outcome != Outcome::PauseBegins) return;
    while (m_data_area.keyboard_flags_2() & keyboard_flags_2::PAUSE) wait_for_key();
}

// Handles one byte of the scan code stream. The order of the tests matters: prefixes, then
// modifiers and releases, then the keys that act during a pause, and last the keys that produce a
// word. PauseBegins is returned only by the byte that sets the pause bit, so nested calls do not
// start a second wait loop.
KeyboardBios::Outcome KeyboardBios::process(Cpu& cpu, uint8_t code) {
    const uint8_t flags_3 = m_data_area.keyboard_flags_3();
    if (code == SCAN_EXTENDED_PREFIX || code == SCAN_PAUSE_PREFIX) {
        set_bits(FLAGS_3, code == SCAN_EXTENDED_PREFIX ? keyboard_flags_3::LAST_E0 : keyboard_flags_3::LAST_E1, true);
        return Outcome::Done;
    }
    const bool released = (code & SCAN_RELEASE) != 0;
    const uint8_t make = code & uint8_t(~SCAN_RELEASE);
    if (flags_3 & keyboard_flags_3::LAST_E1) {
        // The Pause key: E1h 1Dh 45h, then its release E1h 9Dh C5h; Ctrl in it is no Ctrl.
        if (make == SCAN_CTRL) return Outcome::Done;
        // The Ctrl byte before this one left the mark set, so 45h is still taken as Pause and not
        // as Num Lock. Any byte that gets here ends the sequence.
        set_bits(FLAGS_3, keyboard_flags_3::LAST_E1, false);
        if (make != SCAN_NUM_LOCK || released) return Outcome::Done;
        if (m_data_area.keyboard_flags_2() & keyboard_flags_2::PAUSE) return Outcome::Done;  // already held
        set_bits(FLAGS_2, keyboard_flags_2::PAUSE, true);
        return Outcome::PauseBegins;
    }
    const bool grey = (flags_3 & keyboard_flags_3::LAST_E0) != 0;
    // The prefix covers a single byte; grey was taken from the copy read on entry, so the bit can
    // be cleared now.
    set_bits(FLAGS_3, keyboard_flags_3::LAST_E0, false);
    // The shifts the keyboard sends around a grey key so that it reads as unshifted.
    if (grey && (make == SCAN_LEFT_SHIFT || make == SCAN_RIGHT_SHIFT)) return Outcome::Done;

    // Modifiers are handled before the pause test, so pressing Shift, Ctrl or Alt does not end a
    // pause. The flags are read afterwards and include the change.
    if (modifier(make, released, grey)) return Outcome::Done;
    const uint8_t flags = m_data_area.keyboard_flags();
    const bool ctrl = flags & keyboard_flags::CTRL;
    const bool alt = flags & keyboard_flags::ALT;
    if (make == SCAN_SYSREQ) {
        set_bits(FLAGS_2, keyboard_flags_2::SYSREQ, !released);
        return Outcome::Done;
    }
    // Releases only clear held-down bits; they store no word and do not end a pause.
    if (released) {
        if (make == SCAN_INSERT) set_bits(FLAGS_2, keyboard_flags_2::INSERT_DOWN, false);
        lock(make, true);
        return Outcome::Done;
    }

    const bool paused = m_data_area.keyboard_flags_2() & keyboard_flags_2::PAUSE;
    if (ctrl && make == SCAN_SCROLL_LOCK) {
        // Ctrl-Break, from Ctrl-Scroll Lock or the Break key (Ctrl with Pause sends E0h 46h).
        set_bits(FLAGS_2, keyboard_flags_2::PAUSE, false);
        // The pause bit is already clear here, so the nested handler runs unpaused and an outer
        // hold_while_paused loop ends once control returns to it.
        ctrl_break(cpu);
        return Outcome::Done;
    }
    // Tested before lock, which would toggle Num Lock. During a pause the key is ignored, so its
    // own repeats do not end the pause it began.
    if (!grey && make == SCAN_NUM_LOCK && ctrl) {
        if (paused) return Outcome::Done;
        set_bits(FLAGS_2, keyboard_flags_2::PAUSE, true);
        return Outcome::PauseBegins;
    }
    if (!grey && lock(make, false)) return Outcome::Done;
    // The key that ends a pause is used up and does not reach the buffer.
    if (paused) {
        set_bits(FLAGS_2, keyboard_flags_2::PAUSE, false);
        return Outcome::Done;
    }
    if (make == SCAN_DELETE && ctrl && alt) return Outcome::Done;
    // Print Screen arrives as the grey star. Ctrl stores a key word, even with Alt also down; Alt
    // alone does nothing.
    if (grey && make == SCAN_KEYPAD_STAR) {
        if (ctrl) {
            m_buffer.store(CTRL_PRTSC_KEY);
        } else if (!alt) {
            cpu.run_interrupt_nested(PRINT_SCREEN_INTERRUPT);
        }
        return Outcome::Done;
    }
    if (!grey && alt && !ctrl) {
        if (const auto digit = keypad_digit(make)) {
            // Builds a decimal number modulo 256: 6 then 5 gives 65, while 3, 0, 0 gives 300 - 256
            // = 44. The modifier method stores it when Alt is released.
            m_data_area.set_alt_keypad_entry(uint8_t(m_data_area.alt_keypad_entry() * KEYPAD_DIGIT_BASE + *digit));
            return Outcome::Done;
        }
    }
    const bool shift_held = (flags & (keyboard_flags::LEFT_SHIFT | keyboard_flags::RIGHT_SHIFT)) != 0;
    // Shift reverses Num Lock, so the keypad gives digits when exactly one of the two is active.
    const bool digits = ((flags & keyboard_flags::NUM_LOCK) != 0) != shift_held;
    if (make == SCAN_INSERT && (grey || !digits) && !alt) {
        // Repeats of a held Insert leave the insert state alone, but every press still goes on to
        // translate.
        if (!(m_data_area.keyboard_flags_2() & keyboard_flags_2::INSERT_DOWN)) {
            set_bits(FLAGS, keyboard_flags::INSERT, !(flags & keyboard_flags::INSERT));
            set_bits(FLAGS_2, keyboard_flags_2::INSERT_DOWN, true);
        }
    }
    translate(make, grey);
    return Outcome::Done;
}

// Shift, Ctrl and Alt, pressed or released; false for any other key.
bool KeyboardBios::modifier(uint8_t make, bool released, bool grey) {
    const auto* key =
        std::ranges::find_if(MODIFIERS, [&](const Modifier& m) { return m.scan_code == make && m.grey == grey; });
    if (key == std::end(MODIFIERS)) return false;
    if (key->flags_2_bit) set_bits(FLAGS_2, key->flags_2_bit, !released);
    if (key->flags_3_bit) set_bits(FLAGS_3, key->flags_3_bit, !released);
    // Read back after the update, since Ctrl and Alt count as down while either side is held:
    // releasing left Ctrl with right Ctrl still down keeps the CTRL bit.
    const uint8_t held_2 = m_data_area.keyboard_flags_2();
    const uint8_t held_3 = m_data_area.keyboard_flags_3();
    switch (key->flags_bit) {
        case keyboard_flags::CTRL:
            set_bits(FLAGS, keyboard_flags::CTRL,
                     (held_2 & keyboard_flags_2::LEFT_CTRL) || (held_3 & keyboard_flags_3::RIGHT_CTRL));
            break;
        case keyboard_flags::ALT: {
            const bool down = (held_2 & keyboard_flags_2::LEFT_ALT) || (held_3 & keyboard_flags_3::RIGHT_ALT);
            set_bits(FLAGS, keyboard_flags::ALT, down);
            // A press starts a new number at 0. It is stored when the last Alt key comes up, with
            // scan code 0; a total of 0 stores nothing.
            if (!released) {
                m_data_area.set_alt_keypad_entry(0);
            } else if (!down && m_data_area.alt_keypad_entry() != 0) {
                m_buffer.store(m_data_area.alt_keypad_entry());
                m_data_area.set_alt_keypad_entry(0);
            }
            break;
        }
        default: set_bits(FLAGS, key->flags_bit, !released); break;
    }
    return true;
}

// Caps Lock, Num Lock and Scroll Lock toggle once per press, however long they are held.
bool KeyboardBios::lock(uint8_t make, bool released) {
    const auto* key = std::ranges::find(LOCKS, make, &Lock::scan_code);
    if (key == std::end(LOCKS)) return false;
    if (released) {
        set_bits(FLAGS_2, key->down, false);
        return true;
    }
    // A repeat still returns true, so the caller treats the key as handled and does not translate
    // it.
    if (m_data_area.keyboard_flags_2() & key->down) return true;
    set_bits(FLAGS_2, key->down, true);
    const bool on = !(m_data_area.keyboard_flags() & key->toggle);
    set_bits(FLAGS, key->toggle, on);
    const uint8_t leds = m_data_area.keyboard_leds();
    m_data_area.set_keyboard_leds(on ? uint8_t(leds | key->led) : uint8_t(leds & ~key->led));
    return true;
}

// Flushing first discards pending keys and makes the break word the only one in the buffer. The
// word and the break flag are set before the nested interrupt, so its handler finds both.
void KeyboardBios::ctrl_break(Cpu& cpu) {
    m_buffer.flush();
    m_buffer.store(CTRL_BREAK_KEY);
    m_data_area.set_break_flag(uint8_t(m_data_area.break_flag() | BREAK_FLAG_SET));
    cpu.run_interrupt_nested(CTRL_BREAK_INTERRUPT);
}

// Alt takes precedence over Ctrl, and Ctrl over Shift. A table word of 0 means the combination
// produces no key.
void KeyboardBios::translate(uint8_t make, bool grey) {
    const std::optional<KeyTranslation> key = key_translation(make, grey);
    if (!key) return;
    const uint8_t flags = m_data_area.keyboard_flags();
    uint16_t word = 0;
    if (flags & keyboard_flags::ALT) {
        word = key->alt;
    } else if (flags & keyboard_flags::CTRL) {
        word = key->ctrl;
    } else {
        bool shifted = (flags & (keyboard_flags::LEFT_SHIFT | keyboard_flags::RIGHT_SHIFT)) != 0;
        // Shift and an active lock cancel out: with Caps Lock on, a shifted letter gives the
        // normal word. Caps Lock affects only letters and Num Lock only keypad digits.
        if (key->kind == KeyKind::Letter && (flags & keyboard_flags::CAPS_LOCK)) shifted = !shifted;
        if (key->kind == KeyKind::KeypadDigit && (flags & keyboard_flags::NUM_LOCK)) shifted = !shifted;
        word = shifted ? key->shift : key->normal;
    }
    // A full buffer loses the key; the PC would beep.
    if (word != 0) m_buffer.store(word);
}

// peek_key leaves the word it reports at the head, so drop removes that same word. The loop checks
// again after each wait, because the wait may have brought only a modifier or a release.
uint16_t KeyboardBios::read_key(KeyFunctions functions) {
    for (;;) {
        if (const auto key = peek_key(functions)) {
            m_buffer.drop();
            return *key;
        }
        wait_for_key();
    }
}

// In standard mode, words with no standard form are removed for good, even when the caller only
// asks whether a key is ready; left at the head they would block the keys behind them.
std::optional<uint16_t> KeyboardBios::peek_key(KeyFunctions functions) {
    while (const auto key = m_buffer.peek()) {
        if (functions == KeyFunctions::Enhanced) return enhanced_form(*key);
        if (const auto standard = standard_form(*key)) return standard;
        m_buffer.drop();
    }
    return std::nullopt;
}

// Pause and Insert-held are left out of the high byte because bits 3 and 7 report right Alt and
// SysReq there. Both Ctrl keys held give 05h in that byte.
uint16_t KeyboardBios::extended_shift_flags() const {
    const uint8_t flags_2 = m_data_area.keyboard_flags_2();
    const uint8_t flags_3 = m_data_area.keyboard_flags_3();
    uint8_t high = flags_2 & (keyboard_flags_2::LEFT_CTRL | keyboard_flags_2::LEFT_ALT);
    if (flags_3 & keyboard_flags_3::RIGHT_CTRL) high |= 0x04;
    if (flags_3 & keyboard_flags_3::RIGHT_ALT) high |= 0x08;
    high |= flags_2 &
            (keyboard_flags_2::SCROLL_LOCK_DOWN | keyboard_flags_2::NUM_LOCK_DOWN | keyboard_flags_2::CAPS_LOCK_DOWN);
    if (flags_2 & keyboard_flags_2::SYSREQ) high |= 0x80;
    return uint16_t(high << 8 | shift_flags());
}

void KeyboardBios::interrupt_16h(Cpu& cpu) {
    Registers& regs = cpu.regs();
    // Bit 4 of AH separates the enhanced functions from their standard twins: 10h is 00h with the
    // enhanced form.
    const KeyFunctions functions = regs.ah() & 0x10 ? KeyFunctions::Enhanced : KeyFunctions::Standard;
    switch (regs.ah()) {
        case 0x00:
        case 0x10: regs.ax() = read_key(functions); break;
        case 0x01:
        case 0x11: {
            const std::optional<uint16_t> key = peek_key(functions);
            if (key) regs.ax() = *key;
            // Zero flag set means no key is waiting, and AX then keeps the caller's value.
            answer_zero_flag(cpu, !key.has_value());
            break;
        }
        case 0x02: regs.set_al(shift_flags()); break;
        case 0x12: regs.ax() = extended_shift_flags(); break;
        case 0x05: regs.set_al(m_buffer.store(regs.cx()) ? STORED : BUFFER_FULL); break;
        default: break;
    }
}

void KeyboardBios::set_bits(uint16_t field, uint8_t bits, bool on) {
    m_data_area.set_keyboard_flag_bits(field, bits, on);
}

// With no wait callback, a program that needs a key would loop forever, so the exception ends the
// wait. It leaves through read_key or hold_while_paused, and in the second case the pause bit
// stays set.
void KeyboardBios::wait_for_key() {
    if (!m_key_wait) throw KeyboardExhausted{};
    m_key_wait();
}

}  // namespace basrun::platform
