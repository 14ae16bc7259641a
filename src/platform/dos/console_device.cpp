#include "platform/dos/console_device.h"

#include <utility>

namespace basrun::platform {

namespace {

constexpr uint8_t CARRIAGE_RETURN = 0x0D;
constexpr uint8_t LINE_FEED = 0x0A;

}  // namespace

void ConsoleDevice::write(std::span<const uint8_t> bytes) {
    if (m_output && !bytes.empty()) m_output(bytes);
}

bool ConsoleDevice::key_ready() {
    if (!m_pending && m_keyboard) m_pending = m_keyboard();
    return m_pending.has_value();
}

std::optional<uint8_t> ConsoleDevice::read_key() {
    if (!key_ready()) return std::nullopt;
    return std::exchange(m_pending, std::nullopt);
}

void ConsoleDevice::flush() {
    m_pending.reset();
    if (!m_keyboard) return;
    for (size_t dropped = 0; dropped < KEYBOARD_FLUSH_LIMIT; ++dropped) {
        if (!m_keyboard()) return;
    }
}

size_t ConsoleDevice::read_line(std::span<uint8_t> into) {
    size_t count = 0;
    while (count < into.size()) {
        const std::optional<uint8_t> key = read_key();
        if (!key) break;
        into[count++] = *key;
        if (*key == CARRIAGE_RETURN) {
            if (count < into.size()) into[count++] = LINE_FEED;
            break;
        }
    }
    return count;
}

}  // namespace basrun::platform
