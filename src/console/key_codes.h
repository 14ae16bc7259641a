#pragma once
// KeyCode, the 16-bit value the keyboard reader hands to INKEY$, the line editor and KYBD:; the
// translation of BIOS key words into it and of it into INKEY$ text, and the line editor's
// control table. The class is the high byte:
//
//   00h c      an ordinary character c (never 00h; FEh is the pass-through marker below)
//   00h FEh    an extended key passed through; its scan code travels beside the code
//   80h 20h-31h  F1-F12, Shift/Ctrl/Alt-F11 and -F12; 80h 41h-5Ah Alt-A to Alt-Z; 8080h the
//              character 80h
//   FFh e      an editing key (e the line editor's command code); FF10h the character FEh,
//              FFFFh the character FFh; FF03h Ctrl-Break found in the BIOS buffer

#include <cstdint>
#include <optional>
#include <string>

namespace basrun::console {

namespace key_class {
constexpr uint8_t CHARACTER = 0x00;
constexpr uint8_t FUNCTION = 0x80;
constexpr uint8_t EDITING = 0xFF;
}  // namespace key_class

namespace key_code {
constexpr uint16_t PASS_THROUGH = 0x00FE;
constexpr uint16_t CHARACTER_80 = 0x8080;
constexpr uint16_t CHARACTER_FE = 0xFF10;
constexpr uint16_t CHARACTER_FF = 0xFFFF;
constexpr uint16_t CTRL_BREAK = 0xFF03;
constexpr uint8_t F1 = 0x20;
constexpr uint8_t F12 = 0x2B;
}  // namespace key_code

struct KeyCode {
    uint16_t code = 0;
    uint8_t scan = 0;  // the pass-through form's scan code; 0 otherwise

    uint8_t key_class() const { return uint8_t(code >> 8); }
    uint8_t low() const { return uint8_t(code); }
    // Class 80h or FFh, or Ctrl-Break.
    bool special() const { return key_class() != key_class::CHARACTER; }
    // F1 to F12: the keys a function-key string can replace; 0-11, or nothing.
    std::optional<uint8_t> function_key_index() const;
    friend bool operator==(const KeyCode&, const KeyCode&) = default;
};

constexpr KeyCode character_key(uint8_t character) { return {uint16_t(character), 0}; }

// The KeyCode of a BIOS key word (character, scan code); nothing for a key the translation does
// not know, which the reader drops. `enhanced`: the BIOS reports an enhanced keyboard, so that
// E0h and F0h also mark extended keys.
std::optional<KeyCode> translate_key_word(uint16_t key_word, bool enhanced);

// The INKEY$ text of a key: 0, 1 or 2 characters (an empty text means the key yields nothing).
std::string key_to_text(KeyCode key);

// The line editor's control table: the command code a control character 0-31 stands for, or
// nothing when it is an ordinary character.
std::optional<uint8_t> line_editor_command(uint8_t character);

}  // namespace basrun::console
