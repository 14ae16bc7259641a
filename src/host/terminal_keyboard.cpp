/*
 * Puts a terminal descriptor into raw mode, keeps the earlier settings to put back, and turns
 * arriving bytes into key events for a KeyTypist. A poll drains the descriptor without blocking
 * and feeds the decoder; one that reads nothing lets the decoder settle what it still holds. m_raw
 * records that the settings were changed, and without it restore() does nothing.
 */
#include "host/terminal_keyboard.h"

#include <poll.h>
#include <unistd.h>

#include "host/terminal_display.h"
#include "platform/key_typist.h"

namespace basrun::host {

namespace {

constexpr size_t READ_CHUNK = 256;

}  // namespace

TerminalKeyboard::TerminalKeyboard(int descriptor) : m_descriptor(descriptor) {
    if (tcgetattr(m_descriptor, &m_saved) != 0) return;
    termios raw = m_saved;
    raw.c_lflag &= tcflag_t(~(ICANON | ECHO | IEXTEN));
    raw.c_iflag &= tcflag_t(~(IXON | ICRNL | INLCR | IGNCR | BRKINT | ISTRIP));
    // Ctrl-C and Ctrl-Z are keys for the program; Ctrl-\ still ends basrun, a way out of a
    // program that ignores Ctrl-Break.
    raw.c_cc[VINTR] = _POSIX_VDISABLE;
    raw.c_cc[VSUSP] = _POSIX_VDISABLE;
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(m_descriptor, TCSANOW, &raw) != 0) return;
    m_raw = true;
    remember_terminal_settings(m_descriptor, m_saved);
}

TerminalKeyboard::~TerminalKeyboard() { restore(); }

void TerminalKeyboard::restore() {
    if (!m_raw) return;
    tcsetattr(m_descriptor, TCSANOW, &m_saved);
    forget_terminal_settings();
    m_raw = false;
}

void TerminalKeyboard::poll(platform::KeyTypist& typist) {
    bool got = false;
    for (;;) {
        pollfd ready{m_descriptor, POLLIN, 0};
        if (::poll(&ready, 1, 0) != 1 || !(ready.revents & POLLIN)) break;
        uint8_t bytes[READ_CHUNK];
        const ssize_t count = ::read(m_descriptor, bytes, sizeof bytes);
        if (count <= 0) break;
        got = true;
        type_key_events(typist, m_decoder.feed(std::span(bytes, size_t(count))));
    }
    // Bytes read in this call put the timeout off to a later poll, so an ESC cut off from its
    // sequence gets one more interval.
    if (!got && m_decoder.waiting()) type_key_events(typist, m_decoder.timeout());
}

}  // namespace basrun::host
