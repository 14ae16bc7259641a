/*
 * Turns a key script into a list of typing steps and plays that list on the emulated keyboard.
 * ScriptParser walks the text once, and each step consumes a plain character, a line break, a
 * doubled brace or a braced item and appends at most one KeyEvent. Characters pass from UTF-8 to
 * code page 437 and then to scan codes, while braced names are looked up in tables and combined
 * with modifiers. The first error ends the parse with a message and no events, so a faulty script
 * is never partly typed.
 */
#include "host/key_script.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <iterator>

#include "host/code_page_437.h"
#include "platform/bios/keyboard_layout.h"

namespace basrun::host {

namespace {

using platform::Keystroke;
namespace modifier = platform::key_modifier;

// The keystroke lists its scan code, whether it is an extended key sent after E0h, and the
// modifiers it always carries.
struct NamedKey {
    const char* name;
    Keystroke key;
};

// F1 to F10 have consecutive scan codes and can be counted from F1; F11 and F12 lie elsewhere and
// need their own constants.
constexpr NamedKey NAMED_KEYS[] = {
    {"Enter", {platform::SCAN_ENTER}},
    {"Esc", {platform::SCAN_ESCAPE}},
    {"Tab", {platform::SCAN_TAB}},
    {"Backspace", {platform::SCAN_BACKSPACE}},
    {"Space", {0x39}},
    {"Up", {platform::SCAN_UP, true}},
    {"Down", {platform::SCAN_DOWN, true}},
    {"Left", {platform::SCAN_LEFT, true}},
    {"Right", {platform::SCAN_RIGHT, true}},
    {"Home", {platform::SCAN_HOME, true}},
    {"End", {platform::SCAN_END, true}},
    {"PgUp", {platform::SCAN_PAGE_UP, true}},
    {"PgDn", {platform::SCAN_PAGE_DOWN, true}},
    {"Ins", {platform::SCAN_INSERT, true}},
    {"Del", {platform::SCAN_DELETE, true}},
    {"F1", {platform::SCAN_F1}},
    {"F2", {uint8_t(platform::SCAN_F1 + 1)}},
    {"F3", {uint8_t(platform::SCAN_F1 + 2)}},
    {"F4", {uint8_t(platform::SCAN_F1 + 3)}},
    {"F5", {uint8_t(platform::SCAN_F1 + 4)}},
    {"F6", {uint8_t(platform::SCAN_F1 + 5)}},
    {"F7", {uint8_t(platform::SCAN_F1 + 6)}},
    {"F8", {uint8_t(platform::SCAN_F1 + 7)}},
    {"F9", {uint8_t(platform::SCAN_F1 + 8)}},
    {"F10", {platform::SCAN_F10}},
    {"F11", {platform::SCAN_F11}},
    {"F12", {platform::SCAN_F12}},
    // The Break key is Pause with Ctrl held; it sends E0h 46h.
    {"Break", {platform::SCAN_SCROLL_LOCK, true, modifier::CTRL}},
};

struct ModifierName {
    const char* name;
    uint8_t modifier;
};
constexpr ModifierName MODIFIER_NAMES[] = {
    {"Ctrl", modifier::CTRL},
    {"Alt", modifier::ALT},
    {"Shift", modifier::SHIFT},
};

// The keypad's digit keys, for Alt entry.
constexpr uint8_t KEYPAD_DIGIT_SCAN[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};

constexpr std::string_view WAIT = "Wait";
constexpr char OPEN = '{';
constexpr char CLOSE = '}';

bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // tolower is undefined for negative values other than EOF, hence the casts for
               // bytes from 80h up.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The code point of the UTF-8 sequence at `text`, and its length; nothing when malformed.
std::optional<std::pair<char32_t, size_t>> decode_utf8(std::string_view text) {
    // The text must not be empty.
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) return std::pair{char32_t(lead), size_t(1)};
    // A continuation byte in the lead position (80h to BFh) gets length 0 and is refused. For C3h
    // A9h the length is 2 and the mask 1Fh, so the point starts as 3 and becomes 3 << 6 | 29h =
    // E9h, which is é.
    const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || text.size() < length) return std::nullopt;
    char32_t point = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        point = point << 6 | (next & 0x3F);
    }
    return std::pair{point, length};
}

std::optional<uint8_t> cp437_byte(char32_t point) {
    // ASCII maps to itself, control codes included, so a tab stays 09h instead of being searched
    // for as a picture.
    if (point < 0x80) return uint8_t(point);
    // 7Fh is a picture too (the house), beside the high half.
    for (int byte = 0x7F; byte < 0x100; ++byte)
        if (cp437_code_point(uint8_t(byte)) == point) return uint8_t(byte);
    // The pictures of the control range come last: their code points are far from ASCII.
    for (int byte = 1; byte < 0x20; ++byte)
        if (cp437_code_point(uint8_t(byte)) == point) return uint8_t(byte);
    // Byte 0 is left out of both searches, so the figure space that stands for NUL finds no byte.
    return std::nullopt;
}

// Good for one parse: the events are moved out at the end. Script text and error string are only
// referred to and must live as long as the parser.
class ScriptParser {
public:
    ScriptParser(std::string_view script, std::string& error) : m_script(script), m_error(error) {}

    std::optional<std::vector<KeyEvent>> parse() {
        while (m_at < m_script.size()) {
            if (!step()) return std::nullopt;
        }
        return std::move(m_events);
    }

private:
    // Takes a position counted from 0 and reports it counted from 1. It returns false so that
    // callers can return its result directly.
    bool fail(size_t at, const std::string& why) {
        m_error = fmt::format("at character {}: {}", at + 1, why);
        return false;
    }

    bool step() {
        const char c = m_script[m_at];
        // Doubled braces are checked before braced items, so "{{a}}" types {a} and opens no key
        // name.
        const bool doubled = m_at + 1 < m_script.size() && m_script[m_at + 1] == c;
        if (c == OPEN && !doubled) return braced();
        if (c == CLOSE && !doubled) return fail(m_at, "a '}' that no '{' opened (}} types a brace)");
        if (c == OPEN || c == CLOSE) {
            m_at += 2;
            return character(uint8_t(c), m_at - 2);
        }
        if (c == '\r' && m_at + 1 < m_script.size() && m_script[m_at + 1] == '\n') {
            // Only the CR is skipped; the next step sees the LF and types the Enter.
            ++m_at;  // a line break written CR LF is one Enter
            return true;
        }
        if (c == '\n' || c == '\r') {
            ++m_at;
            m_events.push_back({platform::keystroke_scan_codes({platform::SCAN_ENTER})});
            return true;
        }
        const auto decoded = decode_utf8(m_script.substr(m_at));
        if (!decoded) return fail(m_at, "not UTF-8 text");
        // The start is kept because the position moves on before the checks that may report it.
        const size_t at = m_at;
        m_at += decoded->second;
        if (decoded->first < 0x20 && c != '\t') return fail(at, fmt::format("control character {:02X}h", int(c)));
        const auto byte = cp437_byte(decoded->first);
        if (!byte) return fail(at, fmt::format("U+{:04X} is not in code page 437", uint32_t(decoded->first)));
        return character(*byte, at);
    }

    bool character(uint8_t byte, size_t at) {
        auto codes = character_scan_codes(byte);
        if (!codes) return fail(at, "a character no key types");
        m_events.push_back({std::move(*codes)});
        return true;
    }

    // The item ends at the first '}', so that character cannot be named as a key inside braces.
    bool braced() {
        const size_t open = m_at;
        const size_t close = m_script.find(CLOSE, open + 1);
        if (close == std::string_view::npos) return fail(open, "a '{' without its '}' ({{ types a brace)");
        m_at = close + 1;
        const std::string_view inside = m_script.substr(open + 1, close - open - 1);
        // The space after the word is required: "{Wait 500}" passes "500" on, while "{Wait}" is
        // treated as a key name and fails there.
        if (inside.size() > WAIT.size() && same_name(inside.substr(0, WAIT.size()), WAIT) && inside[WAIT.size()] == ' ')
            return wait(inside.substr(WAIT.size() + 1), open);
        return key(inside, open);
    }

    bool wait(std::string_view digits, size_t at) {
        uint64_t ms = 0;
        // from_chars takes no sign or leading space for an unsigned number and reports overflow.
        // The end check refuses trailing text, as in "500ms".
        const auto [end, problem] = std::from_chars(digits.data(), digits.data() + digits.size(), ms);
        if (problem != std::errc{} || end != digits.data() + digits.size() || ms > KEY_SCRIPT_MAX_WAIT_MS)
            return fail(
                at, fmt::format("{{Wait N}} wants N milliseconds, 0 to {}, not '{}'", KEY_SCRIPT_MAX_WAIT_MS, digits));
        // Empty scan codes mark the event as a pause, so {Wait 0} is a valid step that waits no
        // time.
        m_events.push_back({{}, ms});
        return true;
    }

    bool key(std::string_view name, size_t at) {
        // Searching from index 1 lets '+' be a key: "Ctrl++" splits at index 4 into the modifier
        // "Ctrl" and the name "+", where no further '+' is found.
        uint8_t modifiers = 0;
        // Modifiers are the parts before the last '+'; a name that is only "+" is the key itself.
        for (size_t plus = name.find('+', 1); plus != std::string_view::npos; plus = name.find('+', 1)) {
            const std::string_view part = name.substr(0, plus);
            const auto* found =
                std::ranges::find_if(MODIFIER_NAMES, [&](const ModifierName& m) { return same_name(m.name, part); });
            if (found == std::end(MODIFIER_NAMES))
                return fail(at, fmt::format("'{}' is no modifier: Ctrl, Alt or Shift", part));
            // Combining bits makes the order of modifiers irrelevant and a repeated one harmless.
            modifiers |= found->modifier;
            name.remove_prefix(plus + 1);
        }
        // Pause sends a fixed sequence that no Keystroke in the table describes. With a modifier
        // it falls through to the lookup and is refused as an unknown name.
        if (same_name(name, "Pause") && modifiers == 0) {
            m_events.push_back({{std::begin(PAUSE_KEY_CODES), std::end(PAUSE_KEY_CODES)}});
            return true;
        }
        std::optional<Keystroke> keystroke = named_key(name);
        // The table entry already holds Ctrl, but the script must still spell it out, and with no
        // other modifier beside it.
        if (keystroke && same_name(name, "Break") && modifiers != modifier::CTRL)
            return fail(at, "Break is typed as {Ctrl+Break}");
        if (!keystroke && name.size() == 1) {
            // Lower case makes {Alt+X} and {Alt+x} the same key without Shift. A symbol that needs
            // Shift keeps it, since the layout lookup supplies it.
            const char c = char(std::tolower(static_cast<unsigned char>(name[0])));
            if (const auto character = platform::key_for_character(uint8_t(c)))
                keystroke = Keystroke{character->scan_code, false, character->shift ? modifier::SHIFT : uint8_t(0)};
        }
        if (!keystroke) return fail(at, fmt::format("no key is called '{}'", name));
        // Added to what the key already carries, so {Alt+!} holds both Alt and the Shift that '!'
        // needs.
        keystroke->modifiers |= modifiers;
        m_events.push_back({platform::keystroke_scan_codes(*keystroke)});
        return true;
    }

    std::string_view m_script;
    std::string& m_error;
    size_t m_at = 0;
    std::vector<KeyEvent> m_events;
};

}  // namespace

// Pause is not found here, because the parser handles it by itself.
std::optional<platform::Keystroke> named_key(std::string_view name) {
    const auto* found = std::ranges::find_if(NAMED_KEYS, [&](const NamedKey& k) { return same_name(k.name, name); });
    if (found == std::end(NAMED_KEYS)) return std::nullopt;
    return found->key;
}

std::optional<std::vector<uint8_t>> character_scan_codes(uint8_t character) {
    if (character == 0) return std::nullopt;
    if (const auto key = platform::key_for_character(character))
        return platform::keystroke_scan_codes({key->scan_code, false, key->shift ? modifier::SHIFT : uint8_t(0)});
    // Without a key of its own, a character is typed as its decimal number while Alt is held. For
    // é, byte 82h or 130, that is Alt down, then 4Fh, 51h and 52h, each followed by its release,
    // then Alt up.
    std::vector<uint8_t> codes = {platform::SCAN_ALT};
    for (const char digit : std::to_string(character)) {
        const uint8_t scan = KEYPAD_DIGIT_SCAN[digit - '0'];
        codes.push_back(scan);
        codes.push_back(uint8_t(scan | platform::SCAN_RELEASE));
    }
    // Alt has to come up last, since its release is what makes the BIOS deliver the number
    // collected so far.
    codes.push_back(platform::SCAN_ALT | platform::SCAN_RELEASE);
    return codes;
}

std::optional<std::vector<KeyEvent>> parse_key_script(std::string_view script, std::string& error) {
    return ScriptParser(script, error).parse();
}

void type_key_events(platform::KeyTypist& typist, const std::vector<KeyEvent>& events) {
    for (const KeyEvent& event : events) {
        // The empty list is the only mark of a pause, so a keystroke event must always carry at
        // least one code.
        if (event.scan_codes.empty()) {
            typist.pause(platform::clocks_from_ms(event.wait_ms));
        } else {
            typist.type_scan_codes(event.scan_codes);
        }
    }
}

}  // namespace basrun::host
