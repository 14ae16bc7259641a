// key_interrupt_hook on vector 09h, the trap control that event trapping uses, key_events_poll,
// and the keyboard and timer vectors over the program's life.
//
// The hook runs at interrupt time for every scan code. It shares only byte flags with the
// foreground, each written whole by one side and read or cleared by the other.

#include <array>

#include "abi/errors.h"
#include "console/keyboard.h"
#include "core/basic_error.h"
#include "core/runtime.h"
#include "platform/bios/bios.h"
#include "platform/bios/bios_data_area.h"
#include "platform/bios/keyboard_bios.h"
#include "platform/cpu/cpu.h"
#include "platform/devices/keyboard8042.h"
#include "platform/dos/dos_kernel.h"
#include "platform/machine.h"
#include "platform/ports.h"

namespace basrun::console {

namespace {

namespace kf = platform::keyboard_flags;

// Watches every scan code at interrupt time and turns the interesting ones into flags that the
// foreground collects later. The hook either swallows a code, acknowledging the hardware itself,
// or chains to the previous handler through the spare vector. On the other side trap_poll takes
// one event at a time out of those flags, and key_events_poll acts on them and holds the program
// during a pause. The vectors must be saved and copied before the hook goes in, and
// restore_vectors undoes this at the end. The trap control methods install the hook themselves if
// it isn't there yet.
constexpr uint8_t SPARE_KEYBOARD_VECTOR = 0xEF;
constexpr uint8_t SPARE_TIMER_VECTOR = 0xF0;
constexpr uint8_t TIMER_TICK_VECTOR = 0x1C;

constexpr uint16_t PIC_COMMAND_PORT = 0x20;
constexpr uint16_t PIC_MASK_PORT = 0x21;
constexpr uint8_t END_OF_INTERRUPT = 0x20;
constexpr uint8_t TIMER_LINE = 0x01;
constexpr uint8_t CASCADE_LINE = 0x04;
constexpr uint16_t SYSTEM_CONTROL_PORT = 0x61;
constexpr uint8_t KEYBOARD_ACKNOWLEDGE = 0x80;

constexpr uint8_t SCAN_E0 = 0xE0;
constexpr uint8_t SCAN_E1 = 0xE1;
constexpr uint8_t RELEASE = 0x80;
// Marks a code that followed an E0h or E1h prefix. The same bit in the BIOS flags is removed by
// TRAP_SHIFT_MASK, so the two can't be confused.
constexpr uint8_t EXTENDED_SHIFT = 0x80;
constexpr uint8_t SCAN_PRTSC = 0x37;
constexpr uint8_t SCAN_NUM_LOCK = 0x45;
constexpr uint8_t SCAN_SCROLL_LOCK = 0x46;
constexpr uint8_t SCAN_F11 = 0x57;
constexpr uint8_t SCAN_F12 = 0x58;
constexpr uint8_t KEY_F11 = 30;
constexpr uint8_t KEY_F12 = 31;
constexpr uint8_t FIRST_USER_KEY = 15;
constexpr uint8_t USER_KEY_COUNT = 11;

// The scan codes of keys 1-14: F1-F10 and the keypad's Up, Left, Right, Down.
constexpr std::array<uint8_t, 14> FIXED_KEY_SCANS = {0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41,
                                                     0x42, 0x43, 0x44, 0x48, 0x4B, 0x4D, 0x50};

// During a pause: the locks and Ins are swallowed and the pause goes on; Alt, Ctrl and the
// Shifts reach the BIOS so that its shift state stays right; any other key ends the pause.
enum class DuringPause : uint8_t { Swallow, PassOn };
struct PauseKey {
    uint8_t scan;
    DuringPause action;
};
constexpr std::array<PauseKey, 9> PAUSE_KEYS = {{
    {0x52, DuringPause::Swallow},  // Ins
    {0x3A, DuringPause::Swallow},  // Caps Lock
    {SCAN_NUM_LOCK, DuringPause::Swallow},
    {SCAN_SCROLL_LOCK, DuringPause::Swallow},
    {0x38, DuringPause::PassOn},  // Alt
    {0x1D, DuringPause::PassOn},  // Ctrl
    {0x2A, DuringPause::PassOn},  // left Shift
    {0x36, DuringPause::PassOn},  // right Shift
    {0xFD, DuringPause::PassOn},
}};

// The shift flags a trapped key is told apart by.
constexpr uint8_t TRAP_SHIFT_MASK =
    kf::RIGHT_SHIFT | kf::LEFT_SHIFT | kf::CTRL | kf::ALT | kf::NUM_LOCK | kf::CAPS_LOCK;

// Builds the shift byte that user keys are compared with. Either Shift counts as both, so left
// Shift alone, 02h, becomes 03h and a trap doesn't depend on which Shift is held.
uint8_t trap_shift_flags(uint8_t bios_flags, bool extended) {
    uint8_t shift = bios_flags & TRAP_SHIFT_MASK;
    if (extended) shift |= EXTENDED_SHIFT;
    if (shift & (kf::RIGHT_SHIFT | kf::LEFT_SHIFT)) shift |= kf::RIGHT_SHIFT | kf::LEFT_SHIFT;
    return shift;
}

}  // namespace

// --- vectors ---

void Keyboard::take_vectors() {
    // A second call would save the already changed spare vectors as if they were the originals.
    if (m_vectors_taken) return;
    auto& s = m_runtime.state();
    auto& dos = m_runtime.dos();
    s.set_saved_spare_keyboard_vector(dos.vector(SPARE_KEYBOARD_VECTOR));
    s.set_saved_spare_timer_vector(dos.vector(SPARE_TIMER_VECTOR));
    s.set_saved_timer_tick_vector(dos.vector(TIMER_TICK_VECTOR));
    // The spare vector must get the old keyboard handler before install_hook changes vector 09h.
    // In the other order the hook would chain to itself.
    dos.set_vector(SPARE_KEYBOARD_VECTOR, dos.vector(platform::KEYBOARD_INTERRUPT));
    dos.set_vector(SPARE_TIMER_VECTOR, dos.vector(platform::TIMER_INTERRUPT));
    // An AT's cascade line stays masked until someone opens it.
    if (m_runtime.memory().read8(platform::BIOS_SEGMENT, platform::BIOS_MODEL_OFFSET) == platform::BIOS_MODEL_AT) {
        auto& ports = m_runtime.machine().ports();
        // Only the cascade bit is cleared; the other lines keep their mask.
        ports.out8(PIC_MASK_PORT, ports.in8(PIC_MASK_PORT) & ~CASCADE_LINE);
    }
    m_vectors_taken = true;
}

void Keyboard::start_up() {
    take_vectors();
    // The fixed keys are marked as defined but not enabled, so they aren't trapped until
    // set_trapping turns them on. This also clears any earlier pending flag.
    for (uint8_t key = 1; key <= FIXED_KEY_SCANS.size(); ++key) set_key_flags(key, key_flag::DEFINED);
    set_key_flags(KEY_F11, key_flag::DEFINED);
    set_key_flags(KEY_F12, key_flag::DEFINED);
    // The first of these calls also installs the hook.
    for (const int16_t special : {key_event::BREAK, key_event::PAUSE_TOGGLE, key_event::ECHO_TOGGLE})
        set_trapping(special, true);
    set_trap_detection(true);
}

void Keyboard::restore_vectors() {
    if (!m_vectors_taken) return;
    auto& s = m_runtime.state();
    auto& dos = m_runtime.dos();
    auto& ports = m_runtime.machine().ports();
    const uint8_t mask = ports.in8(PIC_MASK_PORT);
    // The timer line is masked while its vectors change, so no tick runs through a half-restored
    // set. The mask read beforehand is put back afterwards.
    ports.out8(PIC_MASK_PORT, mask | TIMER_LINE);
    dos.set_vector(TIMER_TICK_VECTOR, s.saved_timer_tick_vector());
    // The old keyboard handler is still held in the spare vector, so it has to be copied back
    // before the next line overwrites that vector.
    dos.set_vector(platform::KEYBOARD_INTERRUPT, dos.vector(SPARE_KEYBOARD_VECTOR));
    dos.set_vector(SPARE_KEYBOARD_VECTOR, s.saved_spare_keyboard_vector());
    dos.set_vector(SPARE_TIMER_VECTOR, s.saved_spare_timer_vector());
    ports.out8(PIC_MASK_PORT, mask);
    // With this bit and m_vectors_taken cleared, a later install_hook does the whole job again.
    s.set_keyboard_status(uint8_t(s.keyboard_status() & ~keyboard_status::HOOK_INSTALLED));
    m_vectors_taken = false;
}

void Keyboard::install_hook() {
    auto& s = m_runtime.state();
    if (s.keyboard_status() & keyboard_status::HOOK_INSTALLED) return;
    take_vectors();
    // Native code runs with the machine's interrupts held, so the vector changes whole.
    m_runtime.dos().set_vector(platform::KEYBOARD_INTERRUPT, m_hook);
    s.set_keyboard_status(uint8_t(s.keyboard_status() | keyboard_status::HOOK_INSTALLED));
}

// --- trap control ---

uint8_t Keyboard::key_flags(uint8_t key) const {
    // Key numbers start at 1, so key 1 has the first byte of the table and key 31 the last.
    return m_runtime.state().byte_at(uint16_t(core::state::key_flags + key - 1));
}

void Keyboard::set_key_flags(uint8_t key, uint8_t flags) const {
    m_runtime.state().set_byte_at(uint16_t(core::state::key_flags + key - 1), flags);
}

void Keyboard::set_trap_detection(bool active) {
    install_hook();
    // This switches only the matching of numbered keys; the hook stays installed and goes on
    // handling Ctrl-Break, pause and Ctrl-PrtSc.
    m_runtime.state().set_key_trap_detection(active ? 1 : 0);
}

void Keyboard::set_trapping(int16_t key, bool enabled) {
    install_hook();
    auto& s = m_runtime.state();
    if (key < 0) {
        if (key < key_event::ECHO_TOGGLE) core::raise_error(m_runtime, abi::error::ILLEGAL_FUNCTION_CALL);
        // -1, -2 and -3 become bits 01h, 02h and 04h, which are the key_switch values: for -3 the
        // shift is 3 - 1 = 2.
        const uint8_t bit = uint8_t(1u << (-key - 1));
        s.set_key_switches(uint8_t(enabled ? s.key_switches() | bit : s.key_switches() & ~bit));
        return;
    }
    if (key == 0 || key > TRAP_KEY_COUNT) core::raise_error(m_runtime, abi::error::ILLEGAL_FUNCTION_CALL);
    const uint8_t flags = key_flags(uint8_t(key));
    // Turning a key off leaves its pending flag alone. trap_poll then passes over it and reports
    // the keystroke once the key is enabled again.
    set_key_flags(uint8_t(key), uint8_t(enabled ? flags | key_flag::ENABLED : flags & ~key_flag::ENABLED));
}

void Keyboard::define_user_key(int16_t key, uint8_t shift_flags, uint8_t scan) {
    install_hook();
    if (key < FIRST_USER_KEY || key >= FIRST_USER_KEY + USER_KEY_COUNT)
        core::raise_error(m_runtime, abi::error::ILLEGAL_FUNCTION_CALL);
    auto& s = m_runtime.state();
    // The same folding of the two Shifts as in trap_shift_flags; without it a key defined with one
    // Shift would never equal what the hook builds.
    if (shift_flags & (kf::RIGHT_SHIFT | kf::LEFT_SHIFT)) shift_flags |= kf::RIGHT_SHIFT | kf::LEFT_SHIFT;
    // Each user key has two bytes, the scan code and then the shift flags: key 17 starts at offset
    // 4. trapped_key reads them in this order.
    const uint16_t entry = uint16_t(core::state::user_key_table + 2 * (key - FIRST_USER_KEY));
    s.set_byte_at(entry, scan);
    s.set_byte_at(uint16_t(entry + 1), shift_flags);
    // The enabled flag is kept, so a key that was turned on before it was defined starts trapping
    // now.
    set_key_flags(uint8_t(key), uint8_t(key_flags(uint8_t(key)) | key_flag::DEFINED));
}

// Returns one event per call and clears its request, so callers repeat it until it gives NONE. The
// echo request comes first, then numbered keys from the lowest up, then pause and last break.
int16_t Keyboard::trap_poll() {
    install_hook();
    auto& s = m_runtime.state();
    if (s.key_echo_request()) {
        s.set_key_echo_request(0);
        return key_event::ECHO_TOGGLE;
    }
    constexpr uint8_t READY = key_flag::DEFINED | key_flag::ENABLED | key_flag::PENDING;
    for (uint8_t key = 1; key <= TRAP_KEY_COUNT; ++key) {
        // All three flags must be set: 07h is reported and goes back to 06h, still defined and
        // enabled for the next keystroke.
        if (key_flags(key) != READY) continue;
        set_key_flags(key, uint8_t(READY & ~key_flag::PENDING));
        return key;
    }
    if (s.key_pause_request()) {
        s.set_key_pause_request(0);
        // The hook's own pause flag changes here, in the foreground, and not when the key is
        // struck. Until this poll the hook treats keys as if the pause had not begun or ended.
        s.set_key_hook_paused(s.key_hook_paused() ? 0 : 1);
        return key_event::PAUSE_TOGGLE;
    }
    if (s.key_break_request()) {
        s.set_key_break_request(0);
        return key_event::BREAK;
    }
    return key_event::NONE;
}

void Keyboard::key_events_poll() {
    auto& s = m_runtime.state();
    for (;;) {
        // Every waiting event is handled before the pause is tested, so a pause that is switched
        // on and off again in one round doesn't stop the program.
        for (int16_t event = trap_poll(); event != key_event::NONE; event = trap_poll()) {
            switch (event) {
                case key_event::BREAK:
                    // The break is only recorded here, for the break check to act on. Clearing
                    // PAUSED lets the loop below return so that the check can be reached.
                    s.set_keyboard_status(
                        uint8_t((s.keyboard_status() | keyboard_status::BREAK_PENDING) & ~keyboard_status::PAUSED));
                    break;
                case key_event::PAUSE_TOGGLE:
                    s.set_keyboard_status(uint8_t(s.keyboard_status() ^ keyboard_status::PAUSED));
                    break;
                case key_event::ECHO_TOGGLE:
                    s.set_console_flags(uint8_t(s.console_flags() ^ core::console_flag::PRINTER_ECHO));
                    break;
                default:
                    // A key that traps reaches its ON KEY handler through event dispatch.
                    m_runtime.not_implemented("ON KEY event dispatch");
            }
        }
        s.set_key_something_pending(0);
        // The program stands still while the pause lasts.
        if (!(s.keyboard_status() & keyboard_status::PAUSED)) return;
        // While paused, the method sleeps until there is keyboard activity and then polls again;
        // the event that clears PAUSED ends the loop.
        m_runtime.machine().wait_for_key();
    }
}

// --- the hook ---

std::optional<uint8_t> Keyboard::trapped_key(uint8_t scan, uint8_t shift) const {
    // F11 and F12 match with or without a prefix and whatever the shift state, before the other
    // tables are tried.
    if (scan == SCAN_F11) return KEY_F11;
    if (scan == SCAN_F12) return KEY_F12;
    // A prefixed code is not a fixed key. The separate Up key sends E0h 48h and so isn't key 11,
    // but a user key defined with shift 80h and scan 48h matches it.
    if (!(shift & EXTENDED_SHIFT)) {
        for (uint8_t i = 0; i < FIXED_KEY_SCANS.size(); ++i)
            if (FIXED_KEY_SCANS[i] == scan) return uint8_t(i + 1);
    }
    const auto& s = m_runtime.state();
    for (uint8_t i = 0; i < USER_KEY_COUNT; ++i) {
        const uint16_t entry = uint16_t(core::state::user_key_table + 2 * i);
        // The shift byte must be equal in full, Num Lock and Caps Lock included, so a key defined
        // without Caps Lock doesn't trap while it is on.
        if (s.byte_at(entry) == scan && s.byte_at(uint16_t(entry + 1)) == shift) return uint8_t(FIRST_USER_KEY + i);
    }
    return std::nullopt;
}

// Ctrl-Num Lock and Ctrl-Break; true when the keystroke is swallowed.
bool Keyboard::special_key(uint8_t scan, uint8_t shift) {
    auto& s = m_runtime.state();
    if (!(shift & kf::CTRL)) return false;
    const bool alt = shift & kf::ALT;
    if (scan == SCAN_NUM_LOCK) {
        // Ctrl-Alt-Num Lock is swallowed without a request, even when the pause switch is off.
        if (alt) return true;
        if (!(s.key_switches() & key_switch::PAUSE)) return false;
        // Striking Ctrl-Num Lock again during a pause makes no request, so it doesn't end the
        // pause. The release of the keys that began it is also harmless for this reason.
        if (!s.key_hook_paused()) s.set_key_pause_request(1);
        return true;
    }
    if (scan == SCAN_SCROLL_LOCK) {
        // With Alt it would reach a network redirector; there is none.
        if (alt) return true;
        if (!(s.key_switches() & key_switch::CTRL_BREAK)) return false;
        // During a pause Ctrl-Break asks for the pause to end and not for a break; it has to be
        // struck again to break the program.
        if (s.key_hook_paused())
            s.set_key_pause_request(1);
        else
            s.set_key_break_request(1);
        return true;
    }
    return false;
}

bool Keyboard::passes_during_pause(uint8_t scan) {
    for (const PauseKey key : PAUSE_KEYS)
        if (key.scan == scan) return key.action == DuringPause::PassOn;
    // A key outside the table ends the pause and is itself swallowed, so the program doesn't
    // receive it as input.
    m_runtime.state().set_key_pause_request(1);
    return false;
}

void Keyboard::swallow(platform::Cpu& cpu) {
    auto& s = m_runtime.state();
    // Tells the foreground that there may be something to poll for; key_events_poll clears it once
    // the events are drained.
    s.set_key_something_pending(1);
    auto& ports = *cpu.port_bus();
    const uint8_t control = ports.in8(SYSTEM_CONTROL_PORT);
    // The previous handler won't see this code, so its hardware duties are done here. Bit 7 of
    // port 61h is raised and put back to acknowledge the keyboard, and then the interrupt
    // controller gets its end of interrupt; without that, it would hold back further keyboard
    // interrupts.
    ports.out8(SYSTEM_CONTROL_PORT, control | KEYBOARD_ACKNOWLEDGE);
    ports.out8(SYSTEM_CONTROL_PORT, control);
    ports.out8(PIC_COMMAND_PORT, END_OF_INTERRUPT);
}

void Keyboard::key_interrupt_hook(platform::Cpu& cpu) {
    auto& s = m_runtime.state();
    // Other interrupts, such as the timer, may come in while the hook works.
    cpu.regs().set(platform::flag::IF, true);
    const uint8_t code = cpu.port_bus()->in8(platform::KEYBOARD_DATA_PORT);
    const uint8_t bios_flags =
        m_runtime.memory().read8(platform::BIOS_DATA_SEGMENT, platform::BiosDataArea::KEYBOARD_FLAGS);
    const bool paused = s.key_hook_paused() != 0;
    bool swallowed = false;
    // A prefix is only remembered for the next code and is still passed on to the previous
    // handler.
    if (code == SCAN_E0 || code == SCAN_E1) {
        s.set_key_extended_prefix(EXTENDED_SHIFT);
    } else {
        const uint8_t shift = trap_shift_flags(bios_flags, s.key_extended_prefix() != 0);
        s.set_key_extended_prefix(0);
        s.set_key_last_scan(code);
        s.set_key_last_shift(shift);
        // A key press ends a SLEEP, limited or not; a release doesn't.
        if ((s.keyboard_status() & keyboard_status::WAITING) && !(code & RELEASE))
            s.set_keyboard_status(
                uint8_t(s.keyboard_status() & ~(keyboard_status::WAITING | keyboard_status::WAIT_LIMITED)));
        // During a pause a release is treated like its press: Ctrl going up, 9Dh, becomes 1Dh and
        // is passed on to the BIOS. Outside a pause the release bit stays, so releases don't match
        // the press codes in the tables.
        const uint8_t scan = paused ? uint8_t(code & ~RELEASE) : code;
        // The echo request alone doesn't swallow the key; the tests below still decide whether it
        // is passed on.
        if ((shift & kf::CTRL) && scan == SCAN_PRTSC && (s.key_switches() & key_switch::CTRL_PRTSC)) {
            s.set_key_echo_request(1);
            s.set_key_something_pending(1);
        }
        if (s.key_trap_detection()) {
            if (const auto key = trapped_key(scan, shift)) {
                const uint8_t flags = key_flags(*key);
                // PENDING is left out of the test, so repeats of a key not yet polled are
                // swallowed too and merge into one event.
                if ((flags & (key_flag::DEFINED | key_flag::ENABLED)) == (key_flag::DEFINED | key_flag::ENABLED)) {
                    set_key_flags(*key, uint8_t(flags | key_flag::PENDING));
                    swallowed = true;
                }
            }
        }
        // A trapped key takes precedence over the special keys, and these over the pause rules;
        // each test runs only if the ones before it left the code alone.
        if (!swallowed) swallowed = special_key(scan, shift);
        if (!swallowed && paused) swallowed = !passes_during_pause(scan);
    }
    if (swallowed) {
        swallow(cpu);
        return;
    }
    // The previous handler runs here and does its own acknowledging, so swallow must not be called
    // on this path.
    cpu.run_interrupt_nested(SPARE_KEYBOARD_VECTOR);
}

}  // namespace basrun::console
