#include "platform/bios/keyboard_layout.h"

#include <array>

namespace basrun::platform {

namespace {

using K = KeyKind;

constexpr size_t MAIN_KEYS = 0x59;

// By scan code; a row of zeros is a modifier, a lock or a code no key sends.
constexpr std::array<KeyTranslation, MAIN_KEYS> MAIN_BLOCK = {{
    {0, 0, 0, 0, K::Other},                       // 00h
    {0x011B, 0x011B, 0x011B, 0x01F0, K::Other},   // Esc
    {0x0231, 0x0221, 0, 0x7800, K::Other},        // 1 !
    {0x0332, 0x0340, 0x0300, 0x7900, K::Other},   // 2 @
    {0x0433, 0x0423, 0, 0x7A00, K::Other},        // 3 #
    {0x0534, 0x0524, 0, 0x7B00, K::Other},        // 4 $
    {0x0635, 0x0625, 0, 0x7C00, K::Other},        // 5 %
    {0x0736, 0x075E, 0x071E, 0x7D00, K::Other},   // 6 ^
    {0x0837, 0x0826, 0, 0x7E00, K::Other},        // 7 &
    {0x0938, 0x092A, 0, 0x7F00, K::Other},        // 8 *
    {0x0A39, 0x0A28, 0, 0x8000, K::Other},        // 9 (
    {0x0B30, 0x0B29, 0, 0x8100, K::Other},        // 0 )
    {0x0C2D, 0x0C5F, 0x0C1F, 0x8200, K::Other},   // - _
    {0x0D3D, 0x0D2B, 0, 0x8300, K::Other},        // = +
    {0x0E08, 0x0E08, 0x0E7F, 0x0EF0, K::Other},   // Backspace
    {0x0F09, 0x0F00, 0x9400, 0xA500, K::Other},   // Tab
    {0x1071, 0x1051, 0x1011, 0x1000, K::Letter},  // q
    {0x1177, 0x1157, 0x1117, 0x1100, K::Letter},  // w
    {0x1265, 0x1245, 0x1205, 0x1200, K::Letter},  // e
    {0x1372, 0x1352, 0x1312, 0x1300, K::Letter},  // r
    {0x1474, 0x1454, 0x1414, 0x1400, K::Letter},  // t
    {0x1579, 0x1559, 0x1519, 0x1500, K::Letter},  // y
    {0x1675, 0x1655, 0x1615, 0x1600, K::Letter},  // u
    {0x1769, 0x1749, 0x1709, 0x1700, K::Letter},  // i
    {0x186F, 0x184F, 0x180F, 0x1800, K::Letter},  // o
    {0x1970, 0x1950, 0x1910, 0x1900, K::Letter},  // p
    {0x1A5B, 0x1A7B, 0x1A1B, 0x1AF0, K::Other},   // [ {
    {0x1B5D, 0x1B7D, 0x1B1D, 0x1BF0, K::Other},   // ] }
    {0x1C0D, 0x1C0D, 0x1C0A, 0x1CF0, K::Other},   // Enter
    {0, 0, 0, 0, K::Other},                       // Ctrl
    {0x1E61, 0x1E41, 0x1E01, 0x1E00, K::Letter},  // a
    {0x1F73, 0x1F53, 0x1F13, 0x1F00, K::Letter},  // s
    {0x2064, 0x2044, 0x2004, 0x2000, K::Letter},  // d
    {0x2166, 0x2146, 0x2106, 0x2100, K::Letter},  // f
    {0x2267, 0x2247, 0x2207, 0x2200, K::Letter},  // g
    {0x2368, 0x2348, 0x2308, 0x2300, K::Letter},  // h
    {0x246A, 0x244A, 0x240A, 0x2400, K::Letter},  // j
    {0x256B, 0x254B, 0x250B, 0x2500, K::Letter},  // k
    {0x266C, 0x264C, 0x260C, 0x2600, K::Letter},  // l
    {0x273B, 0x273A, 0, 0x27F0, K::Other},        // ; :
    {0x2827, 0x2822, 0, 0x28F0, K::Other},        // ' "
    {0x2960, 0x297E, 0, 0x29F0, K::Other},        // ` ~
    {0, 0, 0, 0, K::Other},                       // left Shift
    {0x2B5C, 0x2B7C, 0x2B1C, 0x2BF0, K::Other},   // \ |
    {0x2C7A, 0x2C5A, 0x2C1A, 0x2C00, K::Letter},  // z
    {0x2D78, 0x2D58, 0x2D18, 0x2D00, K::Letter},  // x
    {0x2E63, 0x2E43, 0x2E03, 0x2E00, K::Letter},  // c
    {0x2F76, 0x2F56, 0x2F16, 0x2F00, K::Letter},  // v
    {0x3062, 0x3042, 0x3002, 0x3000, K::Letter},  // b
    {0x316E, 0x314E, 0x310E, 0x3100, K::Letter},  // n
    {0x326D, 0x324D, 0x320D, 0x3200, K::Letter},  // m
    {0x332C, 0x333C, 0, 0x33F0, K::Other},        // , <
    {0x342E, 0x343E, 0, 0x34F0, K::Other},        // . >
    {0x352F, 0x353F, 0, 0x35F0, K::Other},        // / ?
    {0, 0, 0, 0, K::Other},                       // right Shift
    {0x372A, 0x372A, 0x9600, 0x37F0, K::Other},   // keypad *
    {0, 0, 0, 0, K::Other},                       // Alt
    {0x3920, 0x3920, 0x3920, 0x3920, K::Other},   // space
    {0, 0, 0, 0, K::Other},                       // Caps Lock
    {0x3B00, 0x5400, 0x5E00, 0x6800, K::Other},   // F1
    {0x3C00, 0x5500, 0x5F00, 0x6900, K::Other},   // F2
    {0x3D00, 0x5600, 0x6000, 0x6A00, K::Other},   // F3
    {0x3E00, 0x5700, 0x6100, 0x6B00, K::Other},   // F4
    {0x3F00, 0x5800, 0x6200, 0x6C00, K::Other},   // F5
    {0x4000, 0x5900, 0x6300, 0x6D00, K::Other},   // F6
    {0x4100, 0x5A00, 0x6400, 0x6E00, K::Other},   // F7
    {0x4200, 0x5B00, 0x6500, 0x6F00, K::Other},   // F8
    {0x4300, 0x5C00, 0x6600, 0x7000, K::Other},   // F9
    {0x4400, 0x5D00, 0x6700, 0x7100, K::Other},   // F10
    {0, 0, 0, 0, K::Other},                       // Num Lock
    {0, 0, 0, 0, K::Other},                       // Scroll Lock
    {0x4700, 0x4737, 0x7700, 0, K::KeypadDigit},  // keypad Home 7
    {0x4800, 0x4838, 0x8D00, 0, K::KeypadDigit},  // keypad Up 8
    {0x4900, 0x4939, 0x8400, 0, K::KeypadDigit},  // keypad PgUp 9
    {0x4A2D, 0x4A2D, 0x8E00, 0x4AF0, K::Other},   // keypad -
    {0x4B00, 0x4B34, 0x7300, 0, K::KeypadDigit},  // keypad Left 4
    {0x4CF0, 0x4C35, 0x8F00, 0, K::KeypadDigit},  // keypad 5
    {0x4D00, 0x4D36, 0x7400, 0, K::KeypadDigit},  // keypad Right 6
    {0x4E2B, 0x4E2B, 0x9000, 0x4EF0, K::Other},   // keypad +
    {0x4F00, 0x4F31, 0x7500, 0, K::KeypadDigit},  // keypad End 1
    {0x5000, 0x5032, 0x9100, 0, K::KeypadDigit},  // keypad Down 2
    {0x5100, 0x5133, 0x7600, 0, K::KeypadDigit},  // keypad PgDn 3
    {0x5200, 0x5230, 0x9200, 0, K::KeypadDigit},  // keypad Ins 0
    {0x5300, 0x532E, 0x9300, 0, K::KeypadDigit},  // keypad Del .
    {0, 0, 0, 0, K::Other},                       // SysReq
    {0, 0, 0, 0, K::Other},                       // 55h
    {0x565C, 0x567C, 0, 0, K::Other},             // the 102nd key
    {0x8500, 0x8700, 0x8900, 0x8B00, K::Other},   // F11
    {0x8600, 0x8800, 0x8A00, 0x8C00, K::Other},   // F12
}};

struct GreyKey {
    uint8_t scan_code;
    KeyTranslation translation;
};

constexpr GreyKey GREY_KEYS[] = {
    {0x1C, {0xE00D, 0xE00D, 0xE00A, 0xA600, K::Other}},  // keypad Enter
    {0x35, {0xE02F, 0xE02F, 0x9500, 0xA400, K::Other}},  // keypad /
    {0x47, {0x47E0, 0x47E0, 0x77E0, 0x9700, K::Other}},  // Home
    {0x48, {0x48E0, 0x48E0, 0x8DE0, 0x9800, K::Other}},  // Up
    {0x49, {0x49E0, 0x49E0, 0x84E0, 0x9900, K::Other}},  // PgUp
    {0x4B, {0x4BE0, 0x4BE0, 0x73E0, 0x9B00, K::Other}},  // Left
    {0x4D, {0x4DE0, 0x4DE0, 0x74E0, 0x9D00, K::Other}},  // Right
    {0x4F, {0x4FE0, 0x4FE0, 0x75E0, 0x9F00, K::Other}},  // End
    {0x50, {0x50E0, 0x50E0, 0x91E0, 0xA000, K::Other}},  // Down
    {0x51, {0x51E0, 0x51E0, 0x76E0, 0xA100, K::Other}},  // PgDn
    {0x52, {0x52E0, 0x52E0, 0x92E0, 0xA200, K::Other}},  // Ins
    {0x53, {0x53E0, 0x53E0, 0x93E0, 0xA300, K::Other}},  // Del
};

bool types_something(const KeyTranslation& key) { return (key.normal | key.shift | key.ctrl | key.alt) != 0; }

}  // namespace

std::optional<KeyTranslation> key_translation(uint8_t scan_code, bool grey) {
    if (grey) {
        for (const GreyKey& key : GREY_KEYS)
            if (key.scan_code == scan_code) return key.translation;
        return std::nullopt;
    }
    if (scan_code >= MAIN_BLOCK.size() || !types_something(MAIN_BLOCK[scan_code])) return std::nullopt;
    return MAIN_BLOCK[scan_code];
}

std::optional<CharacterKey> key_for_character(uint8_t character) {
    if (character == 0) return std::nullopt;
    // The keypad comes after the main block, so its digits and signs never win.
    for (uint8_t scan = 0; scan < SCAN_HOME; ++scan) {
        const KeyTranslation& key = MAIN_BLOCK[scan];
        if (!types_something(key)) continue;
        if (uint8_t(key.normal) == character && key.normal != 0) return CharacterKey{scan, false};
        if (uint8_t(key.shift) == character && key.shift != 0) return CharacterKey{scan, true};
    }
    return std::nullopt;
}

}  // namespace basrun::platform
