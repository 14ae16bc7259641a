#pragma once
// The host's terminal as the emulated keyboard. While it lives the terminal is in raw mode (no
// line editing, no echo, Ctrl-C and Ctrl-Z keys rather than signals; Ctrl-\ still quits); its
// settings come back at destruction, and through TerminalSignalGuard when a signal ends the
// process.

#include <termios.h>

#include <cstdint>

#include "host/terminal_keys.h"

namespace basrun::platform {
class KeyTypist;
}

namespace basrun::host {

// How often the run loop looks at the terminal for keys, in virtual time (real time runs hold it
// to the host's).
constexpr uint64_t TERMINAL_KEY_POLL_MS = 10;

class TerminalKeyboard {
public:
    explicit TerminalKeyboard(int descriptor);
    ~TerminalKeyboard();
    TerminalKeyboard(const TerminalKeyboard&) = delete;
    TerminalKeyboard& operator=(const TerminalKeyboard&) = delete;

    // Takes what the terminal sent since the last look, without waiting, and types its keys. An
    // ESC with nothing after it by the next look is the Esc key.
    void poll(platform::KeyTypist& typist);
    // The terminal's settings as they were, now; harmless twice.
    void restore();

private:
    int m_descriptor;
    bool m_raw = false;
    termios m_saved{};
    TerminalKeyDecoder m_decoder;
};

}  // namespace basrun::host
