/*
 * Cuts the raw text of one INPUT # item or one LINE INPUT # line out of a character stream. Both
 * cutters consume the delimiter that ends their text, so the next call starts on fresh data. Where
 * they must look one character further, drop_line_feed and finish_item do it and hand back what
 * belongs to the next item through push_back.
 */
#include "console/file_item_reader.h"

#include <span>

#include "core/runtime.h"
#include "platform/dos/dos_kernel.h"

namespace basrun::console {

namespace {

constexpr uint8_t BLANK = ' ';
constexpr uint8_t COMMA = ',';
constexpr uint8_t QUOTE = '"';
constexpr uint8_t CR = '\r';
constexpr uint8_t LF = '\n';

void drop_line_feed(CharacterReader& in) {
    if (!in.drops_line_feed()) return;
    const auto c = in.next();
    if (c && *c != LF) in.push_back(*c);
}

// After an item that a blank or a closing quote ended.
void finish_item(CharacterReader& in) {
    // In "12 ,5" the blanks and the comma go with the 12; in "12 34" the 3 is put back and starts
    // the next item.
    auto c = in.next();
    while (c && *c == BLANK) c = in.next();
    if (!c || *c == COMMA) return;
    if (*c == CR)
        drop_line_feed(in);
    else
        in.push_back(*c);
}

}  // namespace

std::optional<std::string> read_file_item(CharacterReader& in, bool numeric) {
    auto c = in.next();
    while (c && (*c == BLANK || *c == 0)) c = in.next();
    if (!c) return std::nullopt;
    std::string text;
    if (!numeric && *c == QUOTE) {
        // The quote marks stay in the text so that the parser still sees a quoted string.
        text.push_back(char(QUOTE));
        for (c = in.next(); c; c = in.next()) {
            if (*c == 0) continue;
            text.push_back(char(*c));
            if (*c == QUOTE) {
                finish_item(in);
                break;
            }
        }
        return text;
    }
    bool after_line_feed = false;
    for (; c; c = in.next()) {
        const uint8_t character = *c;
        if (character == 0) continue;
        if (character == COMMA) break;
        if (character == CR && !after_line_feed) {
            drop_line_feed(in);
            break;
        }
        // An unquoted string runs on through its blanks; only a number ends here.
        if (character == BLANK && numeric) {
            finish_item(in);
            break;
        }
        after_line_feed = character == LF;
        if (character != LF || numeric) text.push_back(char(character));
    }
    return text;
}

std::optional<std::string> read_file_line(CharacterReader& in) {
    auto c = in.next();
    if (!c) return std::nullopt;
    std::string text;
    bool after_line_feed = false;
    for (; c; c = in.next()) {
        if (*c == CR && !after_line_feed) {
            drop_line_feed(in);
            break;
        }
        after_line_feed = *c == LF;
        text.push_back(char(*c));
    }
    return text;
}

std::optional<uint8_t> StandardInputReader::next() {
    // The slot holds a single character, so a pushed one must be read before another is pushed.
    if (m_pushed) {
        const uint8_t c = *m_pushed;
        m_pushed.reset();
        return c;
    }
    uint8_t byte = 0;
    const auto read = m_runtime.dos().read(0, std::span(&byte, 1));
    if (!read || read.value() == 0) return std::nullopt;
    return byte;
}

}  // namespace basrun::console
