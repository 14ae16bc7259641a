/*
 * Turns presses and releases of SDL scancodes into XT scan code bytes. For a new press handle()
 * finds the key through xt_key(), has codes_for() work out its make and release codes together,
 * and keeps them in m_down. The release sends what was stored then, whatever the modifiers have
 * become since. m_down is also where the modifier state is read from, so what a press sends
 * depends on the presses handled before it.
 */
#include "host/window_keys.h"

#include <algorithm>
#include <iterator>

#include "host/key_script.h"
#include "platform/bios/keyboard_layout.h"

namespace basrun::host {

namespace {

using platform::SCAN_EXTENDED_PREFIX;
using platform::SCAN_RELEASE;

// The table is searched by scancode, so two scancodes may share one make code, as the two rows
// with 2Bh do.
struct KeyPosition {
    SDL_Scancode scancode;
    XtKey key;
};

// The prefix alone tells some of these from an older key: Home is grey(0x47), and keypad 7 is a
// plain 47h.
constexpr XtKey grey(uint8_t make) { return {make, KeyClass::Grey}; }

// Every key of the 102-key keyboard, with the 104-key keyboard's Windows and menu keys.
constexpr KeyPosition KEY_POSITIONS[] = {
    {SDL_SCANCODE_ESCAPE, {0x01}},
    {SDL_SCANCODE_1, {0x02}},
    {SDL_SCANCODE_2, {0x03}},
    {SDL_SCANCODE_3, {0x04}},
    {SDL_SCANCODE_4, {0x05}},
    {SDL_SCANCODE_5, {0x06}},
    {SDL_SCANCODE_6, {0x07}},
    {SDL_SCANCODE_7, {0x08}},
    {SDL_SCANCODE_8, {0x09}},
    {SDL_SCANCODE_9, {0x0A}},
    {SDL_SCANCODE_0, {0x0B}},
    {SDL_SCANCODE_MINUS, {0x0C}},
    {SDL_SCANCODE_EQUALS, {0x0D}},
    {SDL_SCANCODE_BACKSPACE, {0x0E}},
    {SDL_SCANCODE_TAB, {0x0F}},
    {SDL_SCANCODE_Q, {0x10}},
    {SDL_SCANCODE_W, {0x11}},
    {SDL_SCANCODE_E, {0x12}},
    {SDL_SCANCODE_R, {0x13}},
    {SDL_SCANCODE_T, {0x14}},
    {SDL_SCANCODE_Y, {0x15}},
    {SDL_SCANCODE_U, {0x16}},
    {SDL_SCANCODE_I, {0x17}},
    {SDL_SCANCODE_O, {0x18}},
    {SDL_SCANCODE_P, {0x19}},
    {SDL_SCANCODE_LEFTBRACKET, {0x1A}},
    {SDL_SCANCODE_RIGHTBRACKET, {0x1B}},
    {SDL_SCANCODE_RETURN, {0x1C}},
    {SDL_SCANCODE_LCTRL, {0x1D}},
    {SDL_SCANCODE_A, {0x1E}},
    {SDL_SCANCODE_S, {0x1F}},
    {SDL_SCANCODE_D, {0x20}},
    {SDL_SCANCODE_F, {0x21}},
    {SDL_SCANCODE_G, {0x22}},
    {SDL_SCANCODE_H, {0x23}},
    {SDL_SCANCODE_J, {0x24}},
    {SDL_SCANCODE_K, {0x25}},
    {SDL_SCANCODE_L, {0x26}},
    {SDL_SCANCODE_SEMICOLON, {0x27}},
    {SDL_SCANCODE_APOSTROPHE, {0x28}},
    {SDL_SCANCODE_GRAVE, {0x29}},
    {SDL_SCANCODE_LSHIFT, {0x2A}},
    {SDL_SCANCODE_BACKSLASH, {0x2B}},
    {SDL_SCANCODE_NONUSHASH, {0x2B}},  // the same position on a 102-key keyboard
    {SDL_SCANCODE_Z, {0x2C}},
    {SDL_SCANCODE_X, {0x2D}},
    {SDL_SCANCODE_C, {0x2E}},
    {SDL_SCANCODE_V, {0x2F}},
    {SDL_SCANCODE_B, {0x30}},
    {SDL_SCANCODE_N, {0x31}},
    {SDL_SCANCODE_M, {0x32}},
    {SDL_SCANCODE_COMMA, {0x33}},
    {SDL_SCANCODE_PERIOD, {0x34}},
    {SDL_SCANCODE_SLASH, {0x35}},
    {SDL_SCANCODE_RSHIFT, {0x36}},
    {SDL_SCANCODE_KP_MULTIPLY, {0x37}},
    {SDL_SCANCODE_LALT, {0x38}},
    {SDL_SCANCODE_SPACE, {0x39}},
    {SDL_SCANCODE_CAPSLOCK, {0x3A}},
    {SDL_SCANCODE_F1, {0x3B}},
    {SDL_SCANCODE_F2, {0x3C}},
    {SDL_SCANCODE_F3, {0x3D}},
    {SDL_SCANCODE_F4, {0x3E}},
    {SDL_SCANCODE_F5, {0x3F}},
    {SDL_SCANCODE_F6, {0x40}},
    {SDL_SCANCODE_F7, {0x41}},
    {SDL_SCANCODE_F8, {0x42}},
    {SDL_SCANCODE_F9, {0x43}},
    {SDL_SCANCODE_F10, {0x44}},
    {SDL_SCANCODE_NUMLOCKCLEAR, {0x45}},
    {SDL_SCANCODE_SCROLLLOCK, {0x46}},
    {SDL_SCANCODE_KP_7, {0x47}},
    {SDL_SCANCODE_KP_8, {0x48}},
    {SDL_SCANCODE_KP_9, {0x49}},
    {SDL_SCANCODE_KP_MINUS, {0x4A}},
    {SDL_SCANCODE_KP_4, {0x4B}},
    {SDL_SCANCODE_KP_5, {0x4C}},
    {SDL_SCANCODE_KP_6, {0x4D}},
    {SDL_SCANCODE_KP_PLUS, {0x4E}},
    {SDL_SCANCODE_KP_1, {0x4F}},
    {SDL_SCANCODE_KP_2, {0x50}},
    {SDL_SCANCODE_KP_3, {0x51}},
    {SDL_SCANCODE_KP_0, {0x52}},
    {SDL_SCANCODE_KP_PERIOD, {0x53}},
    {SDL_SCANCODE_SYSREQ, {0x54}},
    {SDL_SCANCODE_NONUSBACKSLASH, {0x56}},
    {SDL_SCANCODE_F11, {0x57}},
    {SDL_SCANCODE_F12, {0x58}},
    {SDL_SCANCODE_KP_ENTER, grey(0x1C)},
    {SDL_SCANCODE_RCTRL, grey(0x1D)},
    {SDL_SCANCODE_KP_DIVIDE, grey(0x35)},
    {SDL_SCANCODE_RALT, grey(0x38)},
    {SDL_SCANCODE_HOME, grey(0x47)},
    {SDL_SCANCODE_UP, grey(0x48)},
    {SDL_SCANCODE_PAGEUP, grey(0x49)},
    {SDL_SCANCODE_LEFT, grey(0x4B)},
    {SDL_SCANCODE_RIGHT, grey(0x4D)},
    {SDL_SCANCODE_END, grey(0x4F)},
    {SDL_SCANCODE_DOWN, grey(0x50)},
    {SDL_SCANCODE_PAGEDOWN, grey(0x51)},
    {SDL_SCANCODE_INSERT, grey(0x52)},
    {SDL_SCANCODE_DELETE, grey(0x53)},
    {SDL_SCANCODE_LGUI, grey(0x5B)},
    {SDL_SCANCODE_RGUI, grey(0x5C)},
    {SDL_SCANCODE_APPLICATION, grey(0x5D)},
    {SDL_SCANCODE_PAUSE, {0x45, KeyClass::Pause}},
    {SDL_SCANCODE_PRINTSCREEN, {0x37, KeyClass::PrintScreen}},
};

// Sent without a prefix for Print Screen with Alt, the same code as the SDL_SCANCODE_SYSREQ row.
constexpr uint8_t SYSREQ = 0x54;
constexpr uint8_t BREAK = platform::SCAN_SCROLL_LOCK;  // behind E0h
// Print Screen alone comes with a fake Shift around it, so that the BIOS sees no Shift-*.
constexpr uint8_t FAKE_SHIFT = platform::SCAN_LEFT_SHIFT;

std::vector<uint8_t> grey_codes(uint8_t code) { return {SCAN_EXTENDED_PREFIX, code}; }

}  // namespace

// Nothing found makes handle() ignore the press, and as it is never stored, its release too.
std::optional<XtKey> xt_key(SDL_Scancode scancode) {
    const auto* found = std::ranges::find(KEY_POSITIONS, scancode, &KeyPosition::scancode);
    if (found == std::end(KEY_POSITIONS)) return std::nullopt;
    return found->key;
}

// Asks m_down and not the host, so a Ctrl that went down before the window had the keyboard counts
// as up until a press of it arrives here.
bool WindowKeyboard::held(SDL_Scancode left, SDL_Scancode right) const {
    return m_down.contains(left) || m_down.contains(right);
}

// Runs before the key itself enters m_down, so the modifiers seen are the other keys held at that
// moment.
WindowKeyboard::Codes WindowKeyboard::codes_for(SDL_Scancode scancode, const XtKey& key) const {
    const bool ctrl = held(SDL_SCANCODE_LCTRL, SDL_SCANCODE_RCTRL);
    const bool alt = held(SDL_SCANCODE_LALT, SDL_SCANCODE_RALT);
    const bool shift = held(SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RSHIFT);
    // Only the last byte gets the release bit: E0h 46h becomes E0h C6h, with the prefix unchanged.
    // The codes are taken by value, so the make codes are not touched.
    const auto released = [](std::vector<uint8_t> codes) {
        codes.back() |= SCAN_RELEASE;
        return codes;
    };
    // Tested before the key's class, since C is a plain key and would send 2Eh. Ctrl's own make
    // code has already gone out when it was pressed. With Alt held as well C stays an ordinary
    // key, while Pause with Ctrl is Break regardless of Alt.
    if ((key.kind == KeyClass::Pause && ctrl) || (scancode == SDL_SCANCODE_C && ctrl && !alt))
        return {grey_codes(BREAK), released(grey_codes(BREAK))};
    switch (key.kind) {
        case KeyClass::Plain: return {{key.make}, {uint8_t(key.make | SCAN_RELEASE)}};
        case KeyClass::Grey: return {grey_codes(key.make), released(grey_codes(key.make))};
        // The press sends make and break in one go, so nothing is left for the release, and
        // holding the key must not repeat it.
        case KeyClass::Pause: return {{std::begin(PAUSE_KEY_CODES), std::end(PAUSE_KEY_CODES)}, {}, false};
        case KeyClass::PrintScreen: break;
    }
    // Alt is asked first, so Print Screen with both Alt and Shift is SysRq.
    if (alt) return {{SYSREQ}, {uint8_t(SYSREQ | SCAN_RELEASE)}};
    if (ctrl || shift) return {grey_codes(key.make), released(grey_codes(key.make))};
    // The release undoes the press in reverse, the key before the fake Shift. Two of its bytes
    // carry the release bit, so released() would not do here.
    return {{SCAN_EXTENDED_PREFIX, FAKE_SHIFT, SCAN_EXTENDED_PREFIX, key.make},
            {SCAN_EXTENDED_PREFIX, uint8_t(key.make | SCAN_RELEASE), SCAN_EXTENDED_PREFIX,
             uint8_t(FAKE_SHIFT | SCAN_RELEASE)}};
}

KeyAction WindowKeyboard::handle(const WindowKeyEvent& event) {
    if (!event.pressed) {
        const auto down = m_down.find(event.scancode);
        // A key that is not in m_down was pressed before the window had the keyboard, was ignored
        // or used up for fullscreen, or has had its break from release_all().
        if (down == m_down.end()) return {};
        // The codes are copied out before erase() destroys the entry that holds them.
        KeyAction action{down->second.release};
        m_down.erase(down);
        return action;
    }
    // A repeat sends the stored make codes again and does not work them out anew: with C held down
    // and Ctrl pressed after it, the repeats stay 2Eh and do not turn into Ctrl-Break.
    if (const auto down = m_down.find(event.scancode); down != m_down.end())
        return {down->second.repeats ? down->second.make : std::vector<uint8_t>{}};
    const auto key = xt_key(event.scancode);
    if (!key) return {};
    const bool enter = event.scancode == SDL_SCANCODE_RETURN || event.scancode == SDL_SCANCODE_KP_ENTER;
    // Returns without storing Enter in m_down, so its release sends nothing either.
    if (enter && held(SDL_SCANCODE_LALT, SDL_SCANCODE_RALT)) return {{}, true};
    Codes codes = codes_for(event.scancode, *key);
    // The make codes are copied for the caller before the next line moves the whole entry into the
    // map.
    KeyAction action{codes.make};
    m_down.emplace(event.scancode, std::move(codes));
    return action;
}

// The breaks go out in the map's scancode order, not the order of pressing. SDL numbers the
// modifiers above the other keys, so for a held Ctrl-C the break E0h C6h comes before the 9Dh of
// left Ctrl. A later release of these keys finds no entry and sends nothing.
std::vector<uint8_t> WindowKeyboard::release_all() {
    std::vector<uint8_t> codes;
    for (const auto& [scancode, down] : m_down) codes.insert(codes.end(), down.release.begin(), down.release.end());
    m_down.clear();
    return codes;
}

}  // namespace basrun::host
