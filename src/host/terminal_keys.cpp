/*
 * Decodes a terminal's byte stream into key events. feed() appends to m_pending, and decode()
 * takes one key at a time off its front until the buffer is empty or decode_one() returns 0 for a
 * sequence still arriving, which then stays for the next feed(). timeout() runs the same loop with
 * Complete::Yes, under which decode_one() never returns 0, so the buffer ends empty.
 */
#include "host/terminal_keys.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>

#include "platform/bios/keyboard_layout.h"

namespace basrun::host {

namespace {

using platform::Keystroke;
namespace modifier = platform::key_modifier;

constexpr char ESC = '\x1b';
constexpr char CSI = '[';
constexpr char SS3 = 'O';
constexpr uint8_t CTRL_C = 0x03;
constexpr uint8_t DELETE = 0x7F;
// A control sequence longer than this is garbage, not one still arriving.
constexpr size_t LONGEST_SEQUENCE = 16;

struct FinalKey {
    char final;
    const char* name;
};
// ESC [ X and ESC O X.
constexpr FinalKey FINAL_KEYS[] = {
    {'A', "Up"},  {'B', "Down"}, {'C', "Right"}, {'D', "Left"}, {'H', "Home"},
    {'F', "End"}, {'P', "F1"},   {'Q', "F2"},    {'R', "F3"},   {'S', "F4"},
};

struct NumberedKey {
    int number;
    const char* name;
};
// ESC [ n ~.
constexpr NumberedKey NUMBERED_KEYS[] = {
    {1, "Home"}, {2, "Ins"}, {3, "Del"}, {4, "End"},  {5, "PgUp"}, {6, "PgDn"}, {7, "Home"},
    {8, "End"},  {11, "F1"}, {12, "F2"}, {13, "F3"},  {14, "F4"},  {15, "F5"},  {17, "F6"},
    {18, "F7"},  {19, "F8"}, {20, "F9"}, {21, "F10"}, {23, "F11"}, {24, "F12"},
};

// ESC [ [ X, the Linux console's F1-F5.
constexpr std::string_view LINUX_FUNCTION_KEYS = "ABCDE";
constexpr const char* LINUX_FUNCTION_NAMES[] = {"F1", "F2", "F3", "F4", "F5"};

// Control characters with the key Ctrl types them with: 1Ch-1Fh are Ctrl with \ ] 6 -.
constexpr uint8_t CONTROL_KEYS[] = {0x2B, 0x1B, 0x07, 0x0C};
constexpr uint8_t CONTROL_KEYS_FIRST = 0x1C;

// The parameter is one more than the bit set, so 1, the default for a missing one, means no
// modifiers. 6 gives bits 5: Shift and Ctrl.
uint8_t xterm_modifiers(int parameter) {
    const int bits = parameter - 1;
    uint8_t modifiers = 0;
    if (bits & 1) modifiers |= modifier::SHIFT;
    if (bits & (2 | 8)) modifiers |= modifier::ALT;
    if (bits & 4) modifiers |= modifier::CTRL;
    return modifiers;
}

void emit(const Keystroke& key, std::vector<KeyEvent>& out) { out.push_back({platform::keystroke_scan_codes(key)}); }

// The modifiers are added to those the named key already carries; a name without a keystroke emits
// nothing.
void emit_named(const char* name, uint8_t modifiers, std::vector<KeyEvent>& out) {
    std::optional<Keystroke> key = named_key(name);
    if (!key) return;
    key->modifiers |= modifiers;
    emit(*key, out);
}

// A single byte below 80h: the keystroke that sends it.
std::optional<Keystroke> byte_key(uint8_t byte) {
    switch (byte) {
        case '\r':
        case '\n': return named_key("Enter");
        case '\t': return named_key("Tab");
        case DELETE:
        case '\b': return named_key("Backspace");
        case uint8_t(ESC): return named_key("Esc");
        case CTRL_C: return named_key("Break");
        case 0x00: return Keystroke{0x03, false, modifier::CTRL};
        default: break;
    }
    // 01h becomes 'a' and 1Ah 'z'. The switch has already taken 03h, 08h, 09h, 0Ah and 0Dh, so
    // those are Break, Backspace, Tab and Enter rather than Ctrl with a letter. The lookup has to
    // know each letter from a to z, as its result is used unchecked.
    if (byte >= 0x01 && byte <= 0x1A) {
        const auto letter = platform::key_for_character(uint8_t('a' + byte - 1));
        return Keystroke{letter->scan_code, false, modifier::CTRL};
    }
    // 1Eh gives index 2, scan code 07h. The four entries reach exactly to 1Fh, and 1Bh was taken
    // as Esc above.
    if (byte >= CONTROL_KEYS_FIRST && byte < 0x20)
        return Keystroke{CONTROL_KEYS[byte - CONTROL_KEYS_FIRST], false, modifier::CTRL};
    if (const auto key = platform::key_for_character(byte))
        return Keystroke{key->scan_code, false, key->shift ? modifier::SHIFT : uint8_t(0)};
    return std::nullopt;
}

// The length of the UTF-8 sequence a lead byte starts; 1 for anything that is not one.
size_t utf8_length(uint8_t lead) { return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1; }

}  // namespace

std::vector<KeyEvent> TerminalKeyDecoder::feed(std::span<const uint8_t> bytes) {
    m_pending.append(bytes.begin(), bytes.end());
    std::vector<KeyEvent> out;
    decode(Complete::No, out);
    return out;
}

std::vector<KeyEvent> TerminalKeyDecoder::timeout() {
    std::vector<KeyEvent> out;
    decode(Complete::Yes, out);
    return out;
}

// decode_one() only looks at the buffer and the erase here removes what it took. Each pass takes
// at least one byte or returns, so the loop ends.
void TerminalKeyDecoder::decode(Complete complete, std::vector<KeyEvent>& out) {
    while (!m_pending.empty()) {
        const size_t taken = decode_one(complete, out);
        if (taken == 0) return;
        m_pending.erase(0, taken);
    }
}

size_t TerminalKeyDecoder::decode_one(Complete complete, std::vector<KeyEvent>& out) {
    const auto first = uint8_t(m_pending[0]);
    if (first >= 0x80) {
        const size_t length = utf8_length(first);
        // C3h announces two bytes, so alone it waits for the second. At the timeout a cut-off
        // character is dropped without a key.
        if (m_pending.size() < length) return complete == Complete::Yes ? m_pending.size() : 0;
        std::string error;
        // The character is parsed as a key script of its own. If the parser refuses it, its bytes
        // are skipped and the error text goes no further.
        if (auto events = parse_key_script(std::string_view(m_pending).substr(0, length), error))
            out.insert(out.end(), events->begin(), events->end());
        return length;
    }
    if (first != uint8_t(ESC)) {
        if (const auto key = byte_key(first)) emit(*key, out);
        return 1;
    }
    // ESC alone may be the key or the start of a sequence, and only the timeout settles it as the
    // key.
    if (m_pending.size() == 1) {
        if (complete == Complete::No) return 0;
        emit_named("Esc", 0, out);
        return 1;
    }
    const char second = m_pending[1];
    if (second == CSI) {
        // Without a final byte the sequence waits; at the timeout it is dropped whole.
        if (const size_t taken = control_sequence(out); taken != 0) return taken;
        return complete == Complete::Yes ? m_pending.size() : 0;
    }
    // ESC O takes three bytes. An unknown third one goes with it and emits nothing.
    if (second == SS3) {
        if (m_pending.size() < 3) return complete == Complete::Yes ? m_pending.size() : 0;
        const auto* key = std::ranges::find(FINAL_KEYS, m_pending[2], &FinalKey::final);
        if (key != std::end(FINAL_KEYS)) emit_named(key->name, 0, out);
        return 3;
    }
    // Only the first ESC is taken, because the second may start a sequence: ESC ESC [ A is Esc,
    // then Up.
    if (second == ESC) {
        emit_named("Esc", 0, out);
        return 1;
    }
    // ESC before a key is Alt with it (Alt with a capital is Alt-Shift: the same Alt key word).
    if (auto key = byte_key(uint8_t(second))) {
        key->modifiers |= modifier::ALT;
        emit(*key, out);
    }
    // Both bytes go even when byte_key() finds no key for the second.
    return 2;
}

// ESC [ ...: the length it took, 0 when not complete yet.
size_t TerminalKeyDecoder::control_sequence(std::vector<KeyEvent>& out) {
    // The view into m_pending stays valid throughout, since decode() erases only after this
    // returns.
    const std::string_view text = m_pending;
    // This has to come before the general scan: the second [ is 5Bh, itself in the range of final
    // bytes, and would end the sequence there, leaving the A-E to be typed as a letter.
    if (text.size() >= 3 && text[2] == CSI) {
        if (text.size() < 4) return 0;
        const size_t index = LINUX_FUNCTION_KEYS.find(text[3]);
        if (index != std::string_view::npos) emit_named(LINUX_FUNCTION_NAMES[index], 0, out);
        return 4;
    }
    // A byte from 40h to 7Eh ends the sequence. In ESC [ 1 ; 5 C that is index 5: the parameters
    // are "1;5", six bytes are taken, and the key is Right with Ctrl.
    size_t end = 2;
    while (end < text.size() && !(text[end] >= 0x40 && text[end] <= 0x7E)) ++end;
    if (end == text.size()) return text.size() > LONGEST_SEQUENCE ? text.size() : 0;
    const char final = text[end];
    const std::string_view parameters = text.substr(2, end - 2);
    // from_chars leaves the number alone when it finds no digits, so an empty parameter keeps its
    // 1: ESC [ ; 5 A is Ctrl with Up. Parameters after the second are ignored.
    int numbers[2] = {1, 1};
    size_t from = 0;
    for (int& number : numbers) {
        if (from >= parameters.size()) break;
        const size_t semicolon = std::min(parameters.find(';', from), parameters.size());
        std::from_chars(parameters.data() + from, parameters.data() + semicolon, number);
        from = semicolon + 1;
    }
    const uint8_t modifiers = xterm_modifiers(numbers[1]);
    if (final == 'Z') {
        emit_named("Tab", modifier::SHIFT, out);
    } else if (final == '~') {
        const auto* key = std::ranges::find(NUMBERED_KEYS, numbers[0], &NumberedKey::number);
        if (key != std::end(NUMBERED_KEYS)) emit_named(key->name, modifiers, out);
    } else if (const auto* key = std::ranges::find(FINAL_KEYS, final, &FinalKey::final); key != std::end(FINAL_KEYS)) {
        emit_named(key->name, modifiers, out);
    }
    // An unknown final byte or number still takes the whole sequence, so that its bytes are not
    // typed as characters.
    return end + 1;
}

}  // namespace basrun::host
