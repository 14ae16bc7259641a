// The key reader, the function-key strings, INKEY$, KEY n, string and the KYBD: routines.

#include "console/keyboard.h"

#include <algorithm>
#include <array>

#include "abi/conventions.h"
#include "abi/errors.h"
#include "abi/routines.h"
#include "console/text_screen.h"
#include "core/basic_error.h"
#include "core/ctrl_break.h"
#include "core/program_end.h"
#include "core/runtime.h"
#include "platform/bios/bios_data_area.h"
#include "platform/bios/keyboard_bios.h"
#include "platform/cpu/native_call.h"
#include "platform/dos/dos_kernel.h"
#include "platform/machine.h"
#include "strings/string_descriptor.h"
#include "strings/strings_component.h"
#include "strings/temporaries.h"

namespace basrun::console {

namespace {

// Turns keystrokes into characters for a BASIC program. Key words come from the BIOS through
// key_read, key_available parks one translated key in the runtime state, and key_fetch takes it
// out or, for a function key with a string, hands out that string one character per call. INKEY$
// and KYBD: input both draw on key_fetch, so they share the parked key and any string half
// delivered. KEY n stores the strings that key_fetch later replays, or passes a user key on to
// trap control.
constexpr uint16_t STANDARD_INPUT = 0;
constexpr uint8_t BYTE_FE = 0xFE;

// KEY n: 1-10 are F1-F10, 30 and 31 F11 and F12; 15-25 the user keys.
constexpr int16_t LAST_NUMBERED_FUNCTION_KEY = 10;
constexpr int16_t FIRST_USER_KEY = 15;
constexpr int16_t LAST_USER_KEY = 25;
constexpr int16_t KEY_F11 = 30;
constexpr int16_t KEY_F12 = 31;
constexpr uint16_t USER_KEY_STRING_LENGTH = 2;

// Maps 1-10 to indexes 0-9 and 30 and 31 to 10 and 11: key 31 gives 31 - 30 + 10 = 11. Other
// numbers give nothing, which sends key_define on to its user-key test.
std::optional<uint8_t> function_key_of_key_number(int16_t key) {
    if (key >= 1 && key <= LAST_NUMBERED_FUNCTION_KEY) return uint8_t(key - 1);
    if (key == KEY_F11 || key == KEY_F12) return uint8_t(key - KEY_F11 + LAST_NUMBERED_FUNCTION_KEY);
    return std::nullopt;
}

}  // namespace

Keyboard::Keyboard(core::Runtime& runtime, core::ProgramEnd& program_end, core::CtrlBreak& ctrl_break,
                   strings::Strings& strings, strings::TemporaryPool& temporaries, TextScreen& screen)
    : m_runtime(runtime),
      m_program_end(program_end),
      m_ctrl_break(ctrl_break),
      m_strings(strings),
      m_temporaries(temporaries),
      m_screen(screen) {}

// Must run before fill_hook_slots, which stores the start-up and poll addresses obtained here.
// install_hook likewise needs m_hook.
void Keyboard::bind_routines() {
    using platform::far_routine;
    namespace routine = abi::routine;
    auto& rt = m_runtime;
    rt.bind(routine::INKEY, far_routine([this]() -> uint16_t { return inkey(); }));
    rt.bind(routine::KEY_DEFINE,
            far_routine([this](int16_t key, uint16_t descriptor) { key_define(key, descriptor); }));
    m_hook =
        rt.bind_interrupt_routine("keyboard interrupt hook", [this](platform::Cpu& cpu) { key_interrupt_hook(cpu); });
    m_start_up = rt.bind_direct_routine("keyboard start-up", [this] { start_up(); });
    m_events_poll = rt.bind_direct_routine("key events poll", [this] { key_events_poll(); });
}

void Keyboard::fill_hook_slots() {
    auto& s = m_runtime.state();
    // Every program gets the hook, so that Ctrl-Break ends INPUT and a traced program whatever
    // its module flags say.
    s.set_far_at(core::hook_slot(core::HookSlot::StartupBreakChecking), m_start_up);
    s.set_key_events_poll(m_events_poll);
    // The soft-key strings survive CLEAR.
    m_strings.set_soft_key_strings(core::state::function_key_strings,
                                   uint16_t(core::state::function_key_strings + 4 * FUNCTION_KEY_COUNT));
}

// --- the reader ---

bool Keyboard::enhanced_keyboard() const {
    return m_runtime.memory().read8(platform::BIOS_DATA_SEGMENT, platform::BiosDataArea::KEYBOARD_FLAGS_3) &
           platform::keyboard_flags_3::ENHANCED_KEYBOARD;
}

std::optional<KeyCode> Keyboard::key_read(KeyWait wait) {
    auto& bios = m_runtime.machine().keyboard_bios();
    const bool enhanced = enhanced_keyboard();
    // Peek and read must use the same function set, so it is chosen once for the whole call.
    const auto functions = enhanced ? platform::KeyFunctions::Enhanced : platform::KeyFunctions::Standard;
    for (;;) {
        // The BIOS is asked to read only after a peek has found a key, so KeyWait::No returns
        // instead of blocking.
        if (!bios.peek_key(functions)) {
            if (wait == KeyWait::No) return std::nullopt;
            m_runtime.machine().wait_for_key();
            continue;
        }
        // A key word that translates to nothing is consumed and the loop tries the next one.
        if (const auto key = translate_key_word(bios.read_key(functions), enhanced)) return key;
    }
}

// A true result can have a side effect: the key has left the BIOS buffer and sits in the peeked
// slot until key_fetch takes it. Repeated calls then return early and don't read a second key over
// it.
bool Keyboard::key_available() {
    auto& s = m_runtime.state();
    if (s.key_expansion_left() != 0 || s.peeked_key_waiting()) return true;
    const auto key = key_read(KeyWait::No);
    if (!key) return false;
    s.set_peeked_key_code(key->code);
    s.set_peeked_key_scan(key->scan);
    s.set_peeked_key_waiting(1);
    return true;
}

void Keyboard::wait_for_key(KeyEvents events) {
    while (!key_available()) {
        // The break check comes before each sleep, so a break already pending is dealt with
        // without another keystroke.
        if (events == KeyEvents::Process) m_ctrl_break.break_check();
        m_runtime.machine().wait_for_key();
    }
}

KeyCode Keyboard::key_fetch(KeyEvents events) {
    auto& s = m_runtime.state();
    auto& memory = m_runtime.memory();
    for (;;) {
        wait_for_key(events);
        // The rest of a function-key string goes out before any newer key is looked at.
        if (s.key_expansion_left() != 0) {
            // The descriptor is read afresh for each character, because the program can assign a
            // new string between two calls.
            const strings::StringDescriptor text(memory, s.segment(), key_descriptor(s.key_expansion_key()));
            const uint8_t position = s.key_expansion_position();
            // A string changed while it was being delivered ends where the new one ends.
            if (position >= text.length()) {
                s.set_key_expansion_left(0);
                continue;
            }
            const uint8_t character = memory.read8(s.segment(), uint16_t(text.address() + position));
            s.set_key_expansion_position(uint8_t(position + 1));
            s.set_key_expansion_left(uint8_t(s.key_expansion_left() - 1));
            // FEh has a key code of its own here, as it does for redirected input, so that it
            // isn't taken for the pass-through marker.
            return character == BYTE_FE ? KeyCode{key_code::CHARACTER_FE, 0} : character_key(character);
        }
        const KeyCode key{s.peeked_key_code(), s.peeked_key_scan()};
        s.set_peeked_key_waiting(0);
        const auto index = key.function_key_index();
        if (!index) return key;
        const uint16_t length = strings::StringDescriptor(memory, s.segment(), key_descriptor(*index)).length();
        // A function key whose string is empty is returned as the key itself, so the caller sees a
        // special key and not text.
        if (length == 0) return key;
        s.set_key_expansion_key(*index);
        s.set_key_expansion_position(0);
        // Only the delivery state is set here; the next turn of the loop returns the first
        // character. A string of 3 starts with 3 left at position 0 and, after three fetches,
        // stands at position 3 with 0 left.
        s.set_key_expansion_left(uint8_t(std::min<uint16_t>(length, FUNCTION_KEY_TEXT_MAX)));
    }
}

void Keyboard::break_program() {
    auto& s = m_runtime.state();
    s.set_keyboard_status(uint8_t(s.keyboard_status() | keyboard_status::BREAK_PENDING));
    m_ctrl_break.break_check();
}

std::optional<uint8_t> Keyboard::standard_input_byte() {
    uint8_t byte = 0;
    const auto read = m_runtime.dos().read(STANDARD_INPUT, std::span(&byte, 1));
    // A failed read and a read of zero bytes both count as the end of input.
    if (!read || read.value() == 0) return std::nullopt;
    return byte;
}

std::optional<KeyCode> Keyboard::standard_input_key() {
    const auto byte = standard_input_byte();
    if (!byte) return std::nullopt;
    // FEh would be the pass-through marker without a scan code: it stays the character.
    return *byte == BYTE_FE ? KeyCode{key_code::CHARACTER_FE, 0} : character_key(*byte);
}

// --- the function-key strings ---

uint16_t Keyboard::key_descriptor(uint8_t index) const {
    // Descriptors are 4 bytes apart, so index 10 (F11) lies 40 bytes into the table. An index
    // above 11 is held to 11 and can't address memory past the table.
    return uint16_t(core::state::function_key_strings + 4 * std::min<uint8_t>(index, FUNCTION_KEY_COUNT - 1));
}

std::string Keyboard::function_key_text(uint8_t index) const {
    auto& s = m_runtime.state();
    const strings::StringDescriptor text(m_runtime.memory(), s.segment(), key_descriptor(index));
    std::string characters(std::min<uint16_t>(text.length(), FUNCTION_KEY_TEXT_MAX), '\0');
    for (size_t i = 0; i < characters.size(); ++i)
        characters[i] = char(m_runtime.memory().read8(s.segment(), uint16_t(text.address() + i)));
    return characters;
}

// --- INKEY$ and KEY n, string ---

uint16_t Keyboard::inkey() {
    // An empty text stands for no key. With console input, keys that have no text are skipped
    // until one has some or no key is left.
    std::string text;
    if (m_runtime.state().console_flags() & core::console_flag::STDIN_REDIRECTED) {
        const auto key = standard_input_key();
        // End of redirected input ends the program normally; otherwise a loop waiting on INKEY$
        // would never finish.
        if (!key) m_program_end.end_program(abi::EXIT_NORMAL);
        text = key_to_text(*key);
    } else {
        while (text.empty() && key_available()) text = key_to_text(key_fetch(KeyEvents::Ignore));
    }
    // With no key the fixed empty descriptor is returned and no temporary is used up.
    if (text.empty()) return core::state::empty_descriptor;
    const auto made = m_temporaries.temp_alloc(uint16_t(text.size()));
    m_runtime.memory().write_bytes(m_runtime.state().segment(), made.characters,
                                   {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
    return made.descriptor;
}

void Keyboard::key_define(int16_t key, uint16_t descriptor) {
    auto& s = m_runtime.state();
    auto& memory = m_runtime.memory();
    const strings::StringDescriptor text(memory, s.segment(), descriptor);
    if (const auto index = function_key_of_key_number(key)) {
        const uint16_t kept = std::min<uint16_t>(text.length(), FUNCTION_KEY_TEXT_MAX);
        // A string of up to 15 characters is assigned directly; only a longer one needs a
        // temporary substring, so 20 characters become the first 15.
        const uint16_t source = kept == text.length() ? descriptor : m_temporaries.substring(descriptor, 0, kept);
        m_strings.string_assign(source, key_descriptor(*index));
        // The key line shows these strings, so it is redrawn if it is on.
        if (s.key_line_on() != 0) m_screen.key_line_show();
        return;
    }
    // Anything that is neither a function key nor 15-25 with exactly two characters is an error,
    // so 11-14 are refused here.
    if (key < FIRST_USER_KEY || key > LAST_USER_KEY || text.length() != USER_KEY_STRING_LENGTH)
        core::raise_error(m_runtime, abi::error::ILLEGAL_FUNCTION_CALL);
    const uint8_t shift = memory.read8(s.segment(), text.address());
    const uint8_t scan = memory.read8(s.segment(), uint16_t(text.address() + 1));
    // Both characters have to be read before this, since freeing a temporary gives up its text.
    m_temporaries.free_if_temporary(descriptor);
    define_user_key(key, shift, scan);
}

// --- KYBD: ---

uint8_t Keyboard::kybd_read_character() {
    auto& s = m_runtime.state();
    // Zero marks the push-back slot as empty. A pushed byte comes back before any new key is
    // fetched.
    if (const uint8_t pushed = s.pushed_key(); pushed != 0) {
        s.set_pushed_key(0);
        return pushed;
    }
    for (;;) {
        const KeyCode key = key_fetch(KeyEvents::Ignore);
        switch (key.code) {
            // For these three codes the character is taken from the key's text and not from the
            // low byte of the code.
            case key_code::CHARACTER_80:
            case key_code::CHARACTER_FE:
            case key_code::CHARACTER_FF: return uint8_t(key_to_text(key)[0]);
            default: break;
        }
        // Special keys and pass-through keys have no single character to give a device reader, so
        // they are dropped and the loop waits for the next key.
        if (!key.special() && key.code != key_code::PASS_THROUGH) return key.low();
    }
}

// There is one slot, so a second push-back before a read replaces the first.
void Keyboard::kybd_push_back(uint8_t byte) { m_runtime.state().set_pushed_key(byte); }

void Keyboard::kybd_not_offered() { core::raise_error(m_runtime, abi::error::ILLEGAL_FUNCTION_CALL); }

}  // namespace basrun::console
