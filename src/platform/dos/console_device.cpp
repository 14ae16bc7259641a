/*
 * Joins a key source and an output sink into DOS-style console input, from single keys up to
 * edited lines. Keys pass through read_key, which empties the look-ahead slot before asking the
 * source, so their order holds. wait_key adds waiting on top, and line editing and raw reads build
 * on it. Line reads without a wait use read_key directly.
 */
#include "platform/dos/console_device.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace basrun::platform {

namespace {

constexpr uint8_t CARRIAGE_RETURN = 0x0D;
constexpr uint8_t LINE_FEED = 0x0A;
constexpr uint8_t BACKSPACE = 0x08;
constexpr uint8_t BELL = 0x07;
constexpr uint8_t EXTENDED_KEY = 0x00;
// Backspace only moves the cursor, so the character is overwritten with a space and the cursor
// stepped back again.
constexpr std::string_view RUB_OUT = "\b \b";
constexpr std::string_view LINE_END = "\r\n";

}  // namespace

void ConsoleDevice::write(std::span<const uint8_t> bytes) {
    if (m_output && !bytes.empty()) m_output(bytes);
}

bool ConsoleDevice::key_ready() {
    if (m_pending) return true;
    // With a peek, the key stays in its source for other readers; without one, the only way to
    // find out is to take it and hold it in m_pending.
    if (m_peek) return m_peek();
    if (m_keyboard) m_pending = m_keyboard();
    return m_pending.has_value();
}

std::optional<uint8_t> ConsoleDevice::read_key() {
    if (m_pending) return std::exchange(m_pending, std::nullopt);
    if (!m_keyboard) return std::nullopt;
    return m_keyboard();
}

std::optional<uint8_t> ConsoleDevice::wait_key() {
    for (;;) {
        // Comes back empty only when no wait is set.
        if (auto key = read_key(); key || !m_wait) return key;
        m_wait();
    }
}

void ConsoleDevice::flush() {
    // Drops the look-ahead even without a keyboard; the unread rest of m_line is kept.
    m_pending.reset();
    if (!m_keyboard) return;
    for (size_t dropped = 0; dropped < KEYBOARD_FLUSH_LIMIT; ++dropped) {
        if (!m_keyboard()) return;
    }
}

ConsoleDevice::EditedLine ConsoleDevice::edit_line(size_t capacity) {
    const auto echo = [this](std::string_view text) {
        write(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    };
    std::string line;
    while (const std::optional<uint8_t> key = wait_key()) {
        if (*key == CARRIAGE_RETURN) return {line, true};
        // A zero byte announces a second byte, which must be consumed too or it would be taken for
        // a typed character.
        if (*key == EXTENDED_KEY) {
            (void)wait_key();  // its scan code
        } else if (*key == BACKSPACE) {
            if (line.empty()) continue;
            line.pop_back();
            echo(RUB_OUT);
        } else if (line.size() < capacity) {
            line += char(*key);
            echo(std::string_view(&line.back(), 1));
        } else {
            const char bell = char(BELL);
            echo(std::string_view(&bell, 1));
        }
    }
    return {line, false};
}

size_t ConsoleDevice::read_line(std::span<uint8_t> into) {
    if (m_wait) {
        // A new line is edited only once the last is used up. Typing AB leaves four bytes: a read
        // of three gets A, B and CR, the next gets LF alone.
        if (m_line.empty()) {
            m_line = edit_line(CONSOLE_LINE_CAPACITY).text;
            m_line += LINE_END;
            write(std::span(reinterpret_cast<const uint8_t*>(LINE_END.data()), LINE_END.size()));
        }
        const size_t count = std::min(into.size(), m_line.size());
        std::copy_n(m_line.begin(), count, into.begin());
        m_line.erase(0, count);
        return count;
    }
    size_t count = 0;
    while (count < into.size()) {
        const std::optional<uint8_t> key = read_key();
        if (!key) break;
        into[count++] = *key;
        if (*key == CARRIAGE_RETURN) {
            // If the CR took the last place, the LF is dropped, not kept for the next read.
            if (count < into.size()) into[count++] = LINE_FEED;
            break;
        }
    }
    return count;
}

size_t ConsoleDevice::read_raw(std::span<uint8_t> into) {
    size_t count = 0;
    while (count < into.size()) {
        const std::optional<uint8_t> key = wait_key();
        if (!key) break;
        into[count++] = *key;
    }
    return count;
}

}  // namespace basrun::platform
