#pragma once
// The terminal front-end: the emulated text screen drawn in the host's terminal with ANSI escape
// sequences. Code page 437 becomes UTF-8, attributes become the terminal's 16 colours (with
// blink and underline where the terminal has them), and only the cells that changed since the
// last refresh are sent. The terminal's alternate screen is used while the program runs and left
// again on every way out: the destructor, and SIGINT or SIGTERM through TerminalSignalGuard.
//
// Graphics modes are drawn in half blocks: each character cell shows two pixels, one above the
// other, each the nearest of the 16 colours to a patch of the rendered frame.

#include <signal.h>
#include <termios.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"

namespace basrun::platform {
class Machine;
struct Frame;
}  // namespace basrun::platform

namespace basrun::host {

// How often the run loop redraws the terminal, in virtual time.
constexpr platform::Clocks TERMINAL_REFRESH_INTERVAL = platform::clocks_from_ms(50);

// Entering: the alternate screen, colours reset, cleared. Leaving: colours reset, the cursor
// shown, the normal screen back as it was.
constexpr std::string_view TERMINAL_ENTER = "\x1b[?1049h\x1b[0m\x1b[2J";
constexpr std::string_view TERMINAL_RESTORE = "\x1b[0m\x1b[?25h\x1b[?1049l";

// The cells a graphics screen is drawn in: two pixels per cell, so 80 x 50 of them.
constexpr int GRAPHICS_COLUMNS = 80;
constexpr int GRAPHICS_ROWS = 25;
constexpr uint8_t UPPER_HALF_BLOCK = 0xDF;  // code page 437: foreground above, background below

// One screen cell as the terminal draws it: colours are 0-15 in the PC's order.
struct TerminalCell {
    uint8_t character = ' ';
    uint8_t foreground = 7;
    uint8_t background = 0;
    bool blinks = false;
    bool underline = false;
    bool operator==(const TerminalCell&) const = default;
};

// What the machine's display shows now, in terminal terms.
struct TerminalScreen {
    bool graphics = false;  // cells of half blocks then, and no cursor
    int columns = 0;
    int rows = 0;
    std::vector<TerminalCell> cells;  // row by row
    int cursor_row = 0;
    int cursor_column = 0;
    bool cursor_visible = false;
};

TerminalScreen capture_terminal_screen(platform::Machine& machine);

// A rendered graphics frame as GRAPHICS_COLUMNS x GRAPHICS_ROWS half-block cells.
TerminalScreen half_block_screen(const platform::Frame& frame);

// The nearest of the PC's 16 colours to a rendered RGB colour (0x00RRGGBB).
uint8_t nearest_pc_colour(uint32_t rgb);

// Turns successive screens into the escape sequences that bring the terminal from the last one
// drawn to the new one. Knows nothing of descriptors, so it is tested on strings.
class TerminalPainter {
public:
    std::string paint(const TerminalScreen& screen);

private:
    void start_over(const TerminalScreen& screen, std::string& out);
    void move_to(int row, int column, std::string& out);
    void set_pen(const TerminalCell& cell, std::string& out);

    bool m_graphics_shown = false;
    int m_columns = 0;
    int m_rows = 0;
    std::vector<TerminalCell> m_drawn;  // what the terminal shows now
    // Where the terminal's cursor stands after the last output; -1: not known.
    int m_row = -1;
    int m_column = -1;
    bool m_pen_known = false;
    TerminalCell m_pen;
    int m_cursor_row = -1;
    int m_cursor_column = -1;
    bool m_cursor_visible = false;
};

// Owns the terminal on one descriptor for its lifetime: enters the alternate screen at
// construction and restores the terminal at destruction.
class TerminalDisplay {
public:
    explicit TerminalDisplay(int descriptor);
    ~TerminalDisplay();
    TerminalDisplay(const TerminalDisplay&) = delete;
    TerminalDisplay& operator=(const TerminalDisplay&) = delete;

    // Draws what changed on the machine's display since the last refresh.
    void refresh(platform::Machine& machine);
    // Leaves the alternate screen, then writes `farewell` on the normal screen (the program's
    // last screen as text, so what it showed is not lost with the alternate screen). Later
    // refreshes draw nothing; harmless twice.
    void restore(std::string_view farewell = {});

private:
    void write_all(std::string_view text);

    int m_descriptor;
    bool m_active = true;
    TerminalPainter m_painter;
};

// While it lives, SIGINT, SIGQUIT and SIGTERM restore the terminal on standard output (where basrun's
// terminal front-end draws) and end the process with 128 + the signal (130 for Ctrl-C). The
// previous handlers come back at destruction. The handler writes the fixed TERMINAL_RESTORE,
// puts back the settings remember_terminal_settings() was given, and exits: all of it
// async-signal-safe.
// The settings a terminal in raw mode had before (TerminalKeyboard), for the signal handler to
// put back. A signal handler can reach nothing else, so this is the process's one record of it.
void remember_terminal_settings(int descriptor, const termios& settings);
void forget_terminal_settings();

class TerminalSignalGuard {
public:
    // Without `screen`, standard output is no terminal of basrun's: only the settings go back.
    enum class Restores : uint8_t { ScreenAndSettings, SettingsOnly };
    explicit TerminalSignalGuard(Restores restores = Restores::ScreenAndSettings);
    ~TerminalSignalGuard();
    TerminalSignalGuard(const TerminalSignalGuard&) = delete;
    TerminalSignalGuard& operator=(const TerminalSignalGuard&) = delete;

private:
    struct sigaction m_previous_interrupt {};
    struct sigaction m_previous_terminate {};
    struct sigaction m_previous_quit {};
};

}  // namespace basrun::host
