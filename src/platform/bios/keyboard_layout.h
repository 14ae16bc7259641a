#pragma once
// The US keyboard as the BIOS translates it: for every XT scan code, the key word (scan code in
// the high byte, character in the low byte) it stores in the keyboard buffer, unshifted, with
// Shift, with Ctrl and with Alt; and the same for the grey keys that send the E0h prefix.
//
// Character E0h marks a grey key and F0h an Alt combination only the enhanced functions (10h,
// 11h) report; INT 16h 00h and 01h turn the first into 00h and drop the second, as they drop
// every key of scan code 85h and above.

#include <cstdint>
#include <optional>

namespace basrun::platform {

constexpr uint8_t SCAN_ESCAPE = 0x01;
constexpr uint8_t SCAN_BACKSPACE = 0x0E;
constexpr uint8_t SCAN_TAB = 0x0F;
constexpr uint8_t SCAN_ENTER = 0x1C;
constexpr uint8_t SCAN_CTRL = 0x1D;
constexpr uint8_t SCAN_LEFT_SHIFT = 0x2A;
constexpr uint8_t SCAN_RIGHT_SHIFT = 0x36;
constexpr uint8_t SCAN_KEYPAD_STAR = 0x37;  // PrtSc behind E0h
constexpr uint8_t SCAN_ALT = 0x38;
constexpr uint8_t SCAN_CAPS_LOCK = 0x3A;
constexpr uint8_t SCAN_F1 = 0x3B;
constexpr uint8_t SCAN_F10 = 0x44;
constexpr uint8_t SCAN_NUM_LOCK = 0x45;
constexpr uint8_t SCAN_SCROLL_LOCK = 0x46;  // Break behind E0h
constexpr uint8_t SCAN_HOME = 0x47;
constexpr uint8_t SCAN_UP = 0x48;
constexpr uint8_t SCAN_PAGE_UP = 0x49;
constexpr uint8_t SCAN_LEFT = 0x4B;
constexpr uint8_t SCAN_RIGHT = 0x4D;
constexpr uint8_t SCAN_END = 0x4F;
constexpr uint8_t SCAN_DOWN = 0x50;
constexpr uint8_t SCAN_PAGE_DOWN = 0x51;
constexpr uint8_t SCAN_INSERT = 0x52;
constexpr uint8_t SCAN_DELETE = 0x53;
constexpr uint8_t SCAN_F11 = 0x57;
constexpr uint8_t SCAN_F12 = 0x58;
constexpr uint8_t SCAN_RELEASE = 0x80;
constexpr uint8_t SCAN_EXTENDED_PREFIX = 0xE0;
constexpr uint8_t SCAN_PAUSE_PREFIX = 0xE1;

constexpr uint8_t GREY_KEY_CHARACTER = 0xE0;
constexpr uint8_t ENHANCED_ONLY_CHARACTER = 0xF0;

// How Caps Lock and Num Lock change a key: letters and the keypad's digits swap their unshifted
// and shifted words while the lock is on.
enum class KeyKind : uint8_t { Other, Letter, KeypadDigit };

struct KeyTranslation {
    uint16_t normal;
    uint16_t shift;
    uint16_t ctrl;
    uint16_t alt;  // 0: the combination stores nothing
    KeyKind kind;
};

// The translation of a make code (release bit clear); nothing for modifiers, locks and codes
// no key sends.
std::optional<KeyTranslation> key_translation(uint8_t scan_code, bool grey);

// A key that types a character: its scan code and whether Shift is held. Nothing for characters
// no key of the main block types alone or with Shift (control characters besides Tab, Enter,
// Backspace and Esc; everything above 7Eh).
struct CharacterKey {
    uint8_t scan_code;
    bool shift;
};
std::optional<CharacterKey> key_for_character(uint8_t character);

}  // namespace basrun::platform
