/*
 * Delivers one input line into the runtime's line buffer, from the plugged-in editor or, when
 * standard input is redirected, built here byte by byte. The redirected path assembles the line in
 * m_line, writes it out with a closing zero and echoes it; line() then reads the buffer back into
 * that same array. A span from line() therefore holds only until the next call on this object.
 */
#include "console/console_line.h"

#include "abi/errors.h"
#include "console/text_screen.h"
#include "core/basic_error.h"
#include "core/runtime.h"
#include "platform/dos/dos_kernel.h"

namespace basrun::console {

uint16_t ConsoleLine::read_line() {
    if (m_runtime.state().console_flags() & core::console_flag::STDIN_REDIRECTED) return read_redirected_line();
    if (!m_line_editor) m_runtime.not_implemented("the line editor (INPUT from the keyboard)");
    return m_line_editor();
}

uint16_t ConsoleLine::read_redirected_line() {
    auto& dos = m_runtime.dos();
    uint16_t length = 0;
    for (;;) {
        uint8_t byte = 0;
        const auto read = dos.read(0, std::span(&byte, 1));
        if (!read || read.value() == 0) core::raise_error(m_runtime, abi::error::INPUT_PAST_END_OF_FILE);
        const bool after_carriage_return = m_after_carriage_return;
        m_after_carriage_return = byte == CARRIAGE_RETURN;
        // The flag outlives the call: in CR LF the CR ends this line, and the LF is met as the
        // first byte of the next read, while length is still 0.
        if (byte == LINE_FEED && after_carriage_return && length == 0) continue;
        if (byte == CARRIAGE_RETURN || byte == LINE_FEED) break;
        // Past LINE_CHARACTERS_MAX the line editor beeps and drops the character.
        if (length < LINE_CHARACTERS_MAX) m_line[length++] = byte;
    }
    m_line[length] = 0;
    auto& s = m_runtime.state();
    m_runtime.memory().write_bytes(s.segment(), core::state::line_buffer, std::span(m_line, length + 1u));
    for (uint16_t i = 0; i < length; ++i) m_screen.console_put_char(m_line[i]);
    return length;
}

std::span<const uint8_t> ConsoleLine::line(uint16_t length) {
    auto& s = m_runtime.state();
    if (length > LINE_CHARACTERS_MAX) length = LINE_CHARACTERS_MAX;
    m_runtime.memory().read_bytes(s.segment(), core::state::line_buffer, std::span(m_line, length));
    return std::span<const uint8_t>(m_line, length);
}

}  // namespace basrun::console
