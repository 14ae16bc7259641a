#pragma once
// The window's keys as the emulated PC keyboard sends them: SDL's scancodes (the position of a
// key, whatever the host's layout) turned into XT make and break codes.
//
//   key                      pressed                 released
//   main block, F1-F12,      its make code           make | 80h
//   keypad, left modifiers
//   grey keys                E0h, make code          E0h, make | 80h
//   (cursor block, right Ctrl and Alt, keypad / and Enter, Windows and menu keys)
//   Pause                    E1h 1Dh 45h E1h 9Dh C5h nothing (the key has no break of its own)
//   Ctrl with Pause, Ctrl-C  E0h 46h                 E0h C6h   (Ctrl-Break)
//   Print Screen             E0h 2Ah E0h 37h         E0h B7h E0h AAh
//     with Shift or Ctrl     E0h 37h                 E0h B7h
//     with Alt (SysRq)       54h                     D4h
// A key held down repeats its make code (the typematic). Ctrl-C is Ctrl-Break, as on the terminal
// front-end: the key a person presses to stop a program. Alt with Enter switches the window to
// and from fullscreen and reaches the PC as nothing but the Alt key.

#include <SDL_scancode.h>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace basrun::host {

// How a key's codes are sent.
enum class KeyClass : uint8_t { Plain, Grey, Pause, PrintScreen };

struct XtKey {
    uint8_t make;
    KeyClass kind = KeyClass::Plain;
};

// The PC key at an SDL scancode; nothing for scancodes no PC keyboard has.
std::optional<XtKey> xt_key(SDL_Scancode scancode);

// One key event of the window.
struct WindowKeyEvent {
    SDL_Scancode scancode;
    bool pressed;  // a press of a key already down is the host's key repeat
};

// What one key event does.
struct KeyAction {
    std::vector<uint8_t> scan_codes;  // for the keyboard controller; empty: nothing
    bool toggle_fullscreen = false;
    friend bool operator==(const KeyAction&, const KeyAction&) = default;
};

// Follows which keys are down, so that every make has its break, a release the PC never saw
// pressed sends nothing, and modifiers are the ones the PC itself holds.
class WindowKeyboard {
public:
    KeyAction handle(const WindowKeyEvent& event);
    // The window lost the keyboard: the breaks of every key still down, so none stays held.
    std::vector<uint8_t> release_all();

private:
    bool held(SDL_Scancode left, SDL_Scancode right) const;
    // The codes a press sends and those its release will send, as the modifiers now are.
    struct Codes {
        std::vector<uint8_t> make;
        std::vector<uint8_t> release;
        bool repeats = true;
    };
    Codes codes_for(SDL_Scancode scancode, const XtKey& key) const;

    std::map<SDL_Scancode, Codes> m_down;
};

}  // namespace basrun::host
