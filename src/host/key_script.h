#pragma once
// Key scripts (--keys, --keys-file): what a headless run types on the emulated keyboard.
//
//   abc             characters type themselves, with Shift where the US keyboard needs it;
//                   a line break in a file is Enter, a tab Tab; characters of code page 437
//                   that no key types are typed as Alt and their number on the keypad
//   {Enter} {Esc} {Tab} {Backspace} {Space} {Up} {Down} {Left} {Right} {Home} {End} {PgUp}
//   {PgDn} {Ins} {Del} {F1}...{F12} {Pause}      named keys; the cursor keys are the grey ones
//   {Ctrl+Left} {Alt+X} {Shift+F11} {Ctrl+Alt+Del}   modifiers, in any order and case, before
//                   a named key or a single character (a letter names its key: {Alt+X} is Alt
//                   with the X key, no Shift)
//   {Ctrl+Break}    Ctrl-Break
//   {Wait N}        N milliseconds of emulated time pass before the next key
//   {{ }}           literal braces

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/key_typist.h"

namespace basrun::host {

// One step of typing: a keystroke's scan codes, or a pause.
struct KeyEvent {
    std::vector<uint8_t> scan_codes;  // empty: a pause of wait_ms
    uint64_t wait_ms = 0;
    friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

// What the Pause key sends, pressed and released: it has no make and break of its own.
constexpr uint8_t PAUSE_KEY_CODES[] = {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5};

// The longest {Wait N}: an hour.
constexpr uint64_t KEY_SCRIPT_MAX_WAIT_MS = 3'600'000;

// The script's steps; nothing, and `error` saying where and why, for a script that is not one.
std::optional<std::vector<KeyEvent>> parse_key_script(std::string_view script, std::string& error);

// The scan codes that type a character of code page 437: its key, or Alt and its number on the
// keypad. Nothing for NUL.
std::optional<std::vector<uint8_t>> character_scan_codes(uint8_t character);

// A key by its name in a script ("Enter", "F11", "PgUp"), any case; nothing for other names.
std::optional<platform::Keystroke> named_key(std::string_view name);

// Hands the steps to the typist.
void type_key_events(platform::KeyTypist& typist, const std::vector<KeyEvent>& events);

}  // namespace basrun::host
