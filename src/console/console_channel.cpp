/*
 * Carries out the print channel operations on the text screen, taking columns, width and the
 * current segment from the runtime state. Strings arrive as descriptor offsets and are resolved to
 * an address and length before being written.
 */
#include "console/console_channel.h"

#include <algorithm>

#include "console/channel_fit.h"
#include "console/text_screen.h"
#include "core/runtime.h"
#include "strings/string_descriptor.h"

namespace basrun::console {

namespace {

// The offset is paired with the segment in the runtime state at the time of the call.
strings::StringDescriptor descriptor_at(core::Runtime& runtime, uint16_t descriptor) {
    return {runtime.memory(), runtime.state().segment(), descriptor};
}

}  // namespace

uint8_t ConsoleChannel::channel_column() {
    const auto& s = m_runtime.state();
    // Stored columns count from 1 and channel columns from 0, so a stored 1 becomes 0, the line
    // start that fit_on_line tests for. Redirected output has its own column.
    if (s.console_flags() & core::console_flag::STDOUT_REDIRECTED) return uint8_t(s.stdout_column() - 1);
    return uint8_t(s.cursor_col() - 1);
}

uint8_t ConsoleChannel::channel_width() { return m_runtime.state().screen_width(); }

void ConsoleChannel::channel_newline() { m_screen.console_put_char(CARRIAGE_RETURN); }

void ConsoleChannel::channel_put_char(uint8_t character) { m_screen.console_put_char(character); }

void ConsoleChannel::channel_put_string(uint16_t descriptor) {
    const auto string = descriptor_at(m_runtime, descriptor);
    m_screen.put_run(string.address(), string.length());
}

void ConsoleChannel::channel_put_chars(uint16_t descriptor, uint16_t count) {
    const auto string = descriptor_at(m_runtime, descriptor);
    // A count past the end is cut to the string: 10 on a string of 4 writes 4.
    m_screen.put_run(string.address(), std::min(count, string.length()));
}

void ConsoleChannel::channel_put_raw(std::span<const uint8_t> characters) { m_screen.put_characters(characters); }

bool ConsoleChannel::channel_fit(uint16_t length) { return fit_on_line(*this, channel_width(), length); }

}  // namespace basrun::console
