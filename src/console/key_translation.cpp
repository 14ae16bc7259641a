// The one translation table between scan codes and KeyCodes, searched in order both ways.

#include <array>
#include <span>

#include "console/key_codes.h"

namespace basrun::console {

namespace {

struct KeyPair {
    uint8_t code;
    uint8_t scan;
};

// The position of a pair decides its class: the first FUNCTION_PAIRS give class 80h, the next
// EDITING_PAIRS class FFh, the rest the pass-through form. A pair of zeros ends the table.
constexpr size_t FUNCTION_PAIRS = 45;
constexpr size_t EDITING_PAIRS = 15;
constexpr uint8_t SCAN_FOR_CHARACTER_80 = 0xFD;

constexpr KeyPair KEY_PAIRS[] = {
    // F1-F10, F11, F12, Shift-F11, Shift-F12, Ctrl-F11, Ctrl-F12, Alt-F11, Alt-F12
    {0x20, 0x3B},
    {0x21, 0x3C},
    {0x22, 0x3D},
    {0x23, 0x3E},
    {0x24, 0x3F},
    {0x25, 0x40},
    {0x26, 0x41},
    {0x27, 0x42},
    {0x28, 0x43},
    {0x29, 0x44},
    {0x2A, 0x85},
    {0x2B, 0x86},
    {0x2C, 0x87},
    {0x2D, 0x88},
    {0x2E, 0x89},
    {0x2F, 0x8A},
    {0x30, 0x8B},
    {0x31, 0x8C},
    // Alt-A to Alt-Z
    {'A', 0x1E},
    {'B', 0x30},
    {'C', 0x2E},
    {'D', 0x20},
    {'E', 0x12},
    {'F', 0x21},
    {'G', 0x22},
    {'H', 0x23},
    {'I', 0x17},
    {'J', 0x24},
    {'K', 0x25},
    {'L', 0x26},
    {'M', 0x32},
    {'N', 0x31},
    {'O', 0x18},
    {'P', 0x19},
    {'Q', 0x10},
    {'R', 0x13},
    {'S', 0x1F},
    {'T', 0x14},
    {'U', 0x16},
    {'V', 0x2F},
    {'W', 0x11},
    {'X', 0x2D},
    {'Y', 0x15},
    {'Z', 0x2C},
    // the character 80h
    {0x80, SCAN_FOR_CHARACTER_80},
    // Ctrl-Left, Ctrl-End, Ctrl-Right, Home, Ctrl-Home, End, the character FEh, Ins, Ctrl-PgDn,
    // Right, Left, Up, Down, Del, the character FFh
    {0x02, 0x73},
    {0x05, 0x75},
    {0x06, 0x74},
    {0x0B, 0x47},
    {0x0C, 0x77},
    {0x0E, 0x4F},
    {0x10, 0xFE},
    {0x12, 0x52},
    {0x1A, 0x76},
    {0x1C, 0x4D},
    {0x1D, 0x4B},
    {0x1E, 0x48},
    {0x1F, 0x50},
    {0x7F, 0x53},
    {0xFF, 0xFF},
    // passed through with their scan code: Ctrl-2, Shift-Tab, PgUp, PgDn, Ctrl-PrtSc,
    // Alt-1 to Alt-=, Ctrl-PgUp
    {0xFE, 0x03},
    {0xFE, 0x0F},
    {0xFE, 0x49},
    {0xFE, 0x51},
    {0xFE, 0x72},
    {0xFE, 0x78},
    {0xFE, 0x79},
    {0xFE, 0x7A},
    {0xFE, 0x7B},
    {0xFE, 0x7C},
    {0xFE, 0x7D},
    {0xFE, 0x7E},
    {0xFE, 0x7F},
    {0xFE, 0x80},
    {0xFE, 0x81},
    {0xFE, 0x82},
    {0xFE, 0x83},
    {0xFE, 0x84},
    {0x00, 0x00},
};
static_assert(std::size(KEY_PAIRS) == FUNCTION_PAIRS + EDITING_PAIRS + 18 + 1);

// The shifted, Ctrl and Alt forms of F1-F10 pass through without a search.
constexpr uint8_t FIRST_SHIFTED_FUNCTION_SCAN = 0x54;
constexpr uint8_t PAST_ALT_FUNCTION_SCAN = 0x72;

constexpr uint8_t EXTENDED_MARK_E0 = 0xE0;
constexpr uint8_t EXTENDED_MARK_F0 = 0xF0;

std::optional<KeyCode> search_by_scan(uint8_t scan) {
    for (size_t position = 0; KEY_PAIRS[position].code != 0 || KEY_PAIRS[position].scan != 0; ++position) {
        const KeyPair pair = KEY_PAIRS[position];
        if (pair.scan != scan) continue;
        if (position < FUNCTION_PAIRS) return KeyCode{uint16_t(key_class::FUNCTION << 8 | pair.code), 0};
        if (position < FUNCTION_PAIRS + EDITING_PAIRS) return KeyCode{uint16_t(key_class::EDITING << 8 | pair.code), 0};
        return KeyCode{key_code::PASS_THROUGH, scan};
    }
    return std::nullopt;
}

// CHR$(0) and the scan code of the first pair in `pairs` whose code is `code`.
std::string scan_text(std::span<const KeyPair> pairs, uint8_t code) {
    for (const KeyPair pair : pairs)
        if (pair.code == code) return std::string{'\0', char(pair.scan)};
    return {};
}

// Control characters 0-31 that the line editor takes as commands, and their command codes.
constexpr std::array<int16_t, 32> LINE_EDITOR_CONTROLS = [] {
    std::array<int16_t, 32> table{};
    for (auto& entry : table) entry = -1;
    table[0] = 0x10;
    for (const uint8_t same : {2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 18, 20, 21, 28, 29, 30, 31}) table[same] = same;
    table[27] = 0x15;  // Esc erases the line, as Ctrl-U does
    return table;
}();

}  // namespace

std::optional<uint8_t> KeyCode::function_key_index() const {
    if (key_class() != key_class::FUNCTION || low() < key_code::F1 || low() > key_code::F12) return std::nullopt;
    return uint8_t(low() - key_code::F1);
}

std::optional<KeyCode> translate_key_word(uint16_t key_word, bool enhanced) {
    const uint8_t character = uint8_t(key_word);
    const uint8_t scan = uint8_t(key_word >> 8);
    if (key_word == 0) return KeyCode{key_code::CTRL_BREAK, 0};
    const bool extended =
        character == 0 || (enhanced && (character == EXTENDED_MARK_E0 || character == EXTENDED_MARK_F0));
    if (extended) {
        if (scan >= FIRST_SHIFTED_FUNCTION_SCAN && scan < PAST_ALT_FUNCTION_SCAN)
            return KeyCode{key_code::PASS_THROUGH, scan};
        return search_by_scan(scan);
    }
    if (character == 0x80) return search_by_scan(SCAN_FOR_CHARACTER_80);
    if (character == 0xFE || character == 0xFF) return search_by_scan(character);
    return character_key(character);
}

std::string key_to_text(KeyCode key) {
    switch (key.code) {
        case key_code::PASS_THROUGH: return std::string{'\0', char(key.scan)};
        case key_code::CHARACTER_80: return std::string(1, char(0x80));
        case key_code::CHARACTER_FE: return std::string(1, char(0xFE));
        case key_code::CHARACTER_FF: return std::string(1, char(0xFF));
        default: break;
    }
    const std::span<const KeyPair> pairs(KEY_PAIRS);
    switch (key.key_class()) {
        case key_class::CHARACTER: return std::string(1, char(key.low()));
        case key_class::FUNCTION: return scan_text(pairs.first(FUNCTION_PAIRS + 1), key.low());
        case key_class::EDITING: return scan_text(pairs.subspan(FUNCTION_PAIRS, EDITING_PAIRS + 1), key.low());
        default: return {};
    }
}

std::optional<uint8_t> line_editor_command(uint8_t character) {
    if (character >= LINE_EDITOR_CONTROLS.size() || LINE_EDITOR_CONTROLS[character] < 0) return std::nullopt;
    return uint8_t(LINE_EDITOR_CONTROLS[character]);
}

}  // namespace basrun::console
