/*
 * Draws a machine's display in a terminal by sending the differences between successive pictures.
 * TerminalDisplay::refresh() gets a grid of cells from capture_terminal_screen(), taken from the
 * text screen or shrunk from a rendered graphics frame. TerminalPainter::paint() compares the grid
 * with the cells it drew before and returns escape sequences, which write_all() sends. The painter
 * relies on its output reaching the terminal in order, because it keeps its own record of cells,
 * pen and cursor. The signal handler works from a separate global record, as it cannot reach these
 * objects.
 */
#include "host/terminal_display.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>

#include "host/code_page_437.h"
#include "platform/bios/video_bios.h"
#include "platform/devices/video/colour_graphics_adapter.h"
#include "platform/devices/video/ega_vga_adapter.h"
#include "platform/devices/video/monochrome_adapter.h"
#include "platform/machine.h"
#include "platform/video/frame.h"
#include "platform/video/renderer.h"
#include "platform/video/text_cells.h"

namespace basrun::host {

namespace {

using platform::rgb;

// The PC's 16 colours as the renderers draw them, in attribute order.
constexpr uint32_t PC_COLOURS[16] = {
    rgb(0x00, 0x00, 0x00), rgb(0x00, 0x00, 0xAA), rgb(0x00, 0xAA, 0x00), rgb(0x00, 0xAA, 0xAA),
    rgb(0xAA, 0x00, 0x00), rgb(0xAA, 0x00, 0xAA), rgb(0xAA, 0x55, 0x00), rgb(0xAA, 0xAA, 0xAA),
    rgb(0x55, 0x55, 0x55), rgb(0x55, 0x55, 0xFF), rgb(0x55, 0xFF, 0x55), rgb(0x55, 0xFF, 0xFF),
    rgb(0xFF, 0x55, 0x55), rgb(0xFF, 0x55, 0xFF), rgb(0xFF, 0xFF, 0x55), rgb(0xFF, 0xFF, 0xFF),
};

// ANSI numbers its eight colours red-first, the PC blue-first.
constexpr uint8_t ANSI_COLOUR[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr int ANSI_FOREGROUND = 30;
constexpr int ANSI_BRIGHT_FOREGROUND = 90;
constexpr int ANSI_BACKGROUND = 40;
constexpr int ANSI_BRIGHT_BACKGROUND = 100;
constexpr int ANSI_BLINK = 5;
constexpr int ANSI_UNDERLINE = 4;

constexpr std::string_view CURSOR_SHOW = "\x1b[?25h";
constexpr std::string_view CURSOR_HIDE = "\x1b[?25l";
constexpr std::string_view CLEAR_SCREEN = "\x1b[0m\x1b[2J";

// PC colours 8-15 are the bright forms of 0-7, so the low three bits pick the hue and the base
// picks the brightness. Foreground 12 gives 90 + ANSI_COLOUR[4] = 91; background 1 gives 40 + 4 =
// 44.
int ansi_colour(uint8_t pc_colour, int normal_base, int bright_base) {
    return (pc_colour < 8 ? normal_base : bright_base) + ANSI_COLOUR[pc_colour & 7];
}

// Lies outside 0-15, so passing it to patch_colour() as the background excludes no colour from the
// count.
constexpr uint8_t NO_COLOUR = 0xFF;

// A frame in the 16 colours, pixel by pixel.
struct ColourIndices {
    int width;
    int height;
    std::vector<uint8_t> pixels;
};

ColourIndices colour_indices(const platform::Frame& frame) {
    ColourIndices indices{frame.width, frame.height, std::vector<uint8_t>(frame.pixels.size())};
    // Frames hold few colours in long runs: remember the last one looked up.
    uint32_t last_rgb = 0;
    // Must match the initial last_rgb of 0, because a frame that starts with black pixels uses
    // this index without a lookup.
    uint8_t last_index = nearest_pc_colour(0);
    for (size_t index = 0; index < frame.pixels.size(); ++index) {
        if (frame.pixels[index] != last_rgb) {
            last_rgb = frame.pixels[index];
            last_index = nearest_pc_colour(last_rgb);
        }
        indices.pixels[index] = last_index;
    }
    return indices;
}

// The colour one pixel of the half-block picture stands for: the patch's most common colour other
// than the screen's background (its most common colour overall), so that thin lines survive the
// shrinking; the background when the patch holds nothing else.
uint8_t patch_colour(const ColourIndices& frame, int left, int top, int right, int bottom, uint8_t background) {
    // The patch runs from left and top up to, but not including, right and bottom. With 6
    // background pixels, 1 of colour 2 and 1 of colour 4 the result is 2: the background is passed
    // over, and the strict comparison leaves a tie with the lower index.
    std::array<int, 16> counts{};
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) ++counts[frame.pixels[size_t(y) * size_t(frame.width) + size_t(x)]];
    uint8_t best = background;
    int best_count = 0;
    for (uint8_t colour = 0; colour < 16; ++colour) {
        if (colour != background && counts[colour] > best_count) {
            best = colour;
            best_count = counts[colour];
        }
    }
    return best;
}

// What the signal handler puts back; written only while no signal is handled.
struct SavedTerminal {
    volatile sig_atomic_t screen = 1;
    volatile sig_atomic_t saved = 0;
    int descriptor = -1;
    termios settings{};
};
// Global because a signal handler receives nothing but the signal number.
SavedTerminal g_saved_terminal;

void terminal_signal_handler(int signal_number) {
    // Only async-signal-safe calls: one write of a constant, tcsetattr, then _exit.
    if (g_saved_terminal.screen) {
        ssize_t written = write(STDOUT_FILENO, TERMINAL_RESTORE.data(), TERMINAL_RESTORE.size());
        (void)written;
    }
    if (g_saved_terminal.saved) tcsetattr(g_saved_terminal.descriptor, TCSANOW, &g_saved_terminal.settings);
    // _exit runs no destructors, so TerminalDisplay cannot restore the screen on this path; the
    // handler has to have done it by now.
    _exit(128 + signal_number);
}

}  // namespace

// Smallest sum of squared channel differences wins, and a tie keeps the lower index. For 0x808080,
// colour 7 is 42 away in each channel (5292 in all) and colour 8 is 43 away (5547), so the answer
// is 7.
uint8_t nearest_pc_colour(uint32_t colour) {
    const auto channel = [](uint32_t value, int shift) { return int(value >> shift & 0xFF); };
    uint8_t best = 0;
    // Negative means no candidate yet, so index 0 is accepted whatever its distance.
    int best_distance = -1;
    for (uint8_t index = 0; index < 16; ++index) {
        int distance = 0;
        for (const int shift : {16, 8, 0}) {
            const int difference = channel(colour, shift) - channel(PC_COLOURS[index], shift);
            distance += difference * difference;
        }
        if (best_distance < 0 || distance < best_distance) {
            best = index;
            best_distance = distance;
        }
    }
    return best;
}

TerminalScreen half_block_screen(const platform::Frame& rendered) {
    TerminalScreen screen;
    screen.graphics = true;
    screen.columns = GRAPHICS_COLUMNS;
    screen.rows = GRAPHICS_ROWS;
    screen.cells.resize(size_t(GRAPHICS_COLUMNS) * GRAPHICS_ROWS);
    // An empty frame has no pixels to sample. The cells are already sized by now, so the caller
    // still gets a full grid of default blanks that paint() can index.
    if (rendered.width == 0 || rendered.height == 0) return screen;
    const ColourIndices frame = colour_indices(rendered);
    // Found once over the whole frame, so that every patch sets aside the same colour.
    const uint8_t background = patch_colour(frame, 0, 0, frame.width, frame.height, NO_COLOUR);
    constexpr int PIXEL_ROWS = GRAPHICS_ROWS * 2;
    const auto edge_x = [&frame](int column) { return column * frame.width / GRAPHICS_COLUMNS; };
    // Multiplying before dividing spreads any remainder over the grid. In a 640 x 200 frame a cell
    // covers 8 x 8 pixels: column 1 takes x 8-15, and row 0 takes y 0-3 for its upper half and 4-7
    // for its lower.
    const auto edge_y = [&frame](int pixel_row) { return pixel_row * frame.height / PIXEL_ROWS; };
    for (int row = 0; row < GRAPHICS_ROWS; ++row) {
        for (int column = 0; column < GRAPHICS_COLUMNS; ++column) {
            const int left = edge_x(column);
            // In a frame narrower than 80 pixels neighbouring edges can coincide; the patch then
            // still gets one pixel. At a width of 40, columns 0 and 1 both show pixel 0.
            const int right = std::max(edge_x(column + 1), left + 1);
            const int top = edge_y(row * 2);
            const int middle = std::max(edge_y(row * 2 + 1), top + 1);
            const int bottom = std::max(edge_y(row * 2 + 2), middle + 1);
            auto& cell = screen.cells[size_t(row) * GRAPHICS_COLUMNS + size_t(column)];
            cell.character = UPPER_HALF_BLOCK;
            cell.foreground = patch_colour(frame, left, top, right, middle, background);
            cell.background = patch_colour(frame, left, middle, right, bottom, background);
        }
    }
    return screen;
}

TerminalScreen capture_terminal_screen(platform::Machine& machine) {
    const auto text = platform::text_screen_of(machine.video());
    // No text screen means a graphics mode, so the frame is rendered as of the current virtual
    // time and shrunk.
    if (!text) return half_block_screen(platform::render_display(machine.video(), machine.scheduler().now()));
    TerminalScreen screen;
    screen.columns = text->columns;
    screen.rows = text->rows;
    const int count = text->columns * text->rows;
    screen.cells.reserve(size_t(count));
    for (int index = 0; index < count; ++index) {
        const platform::TextCell cell = text->cell(index);
        const platform::CellColours colours = text->colours(cell.attribute);
        // The attribute's colours arrive as RGB and are matched to the nearest PC colour, so the
        // cell shows what the adapter displays and not simply the attribute's two numbers.
        screen.cells.push_back({cell.character, nearest_pc_colour(colours.foreground),
                                nearest_pc_colour(colours.background), colours.blinks, colours.underline});
    }
    auto& bios = machine.video_bios();
    const platform::CursorState cursor = bios.cursor(bios.active_page());
    screen.cursor_row = cursor.row;
    screen.cursor_column = cursor.column;
    // The position comes from the BIOS and the index from the text screen, so both must lie on the
    // screen before the cursor is shown. On 80 x 25 there are 2000 cells, and an index of 2000
    // hides it.
    screen.cursor_visible = text->cursor_index >= 0 && text->cursor_index < count && cursor.row < text->rows &&
                            cursor.column < text->columns;
    return screen;
}

// Clears the terminal and resets the painter's record to match. It runs before the cell comparison
// in paint(), which needs m_drawn to have the new screen's size.
void TerminalPainter::start_over(const TerminalScreen& screen, std::string& out) {
    out += CLEAR_SCREEN;
    m_pen_known = false;
    m_row = m_column = -1;
    m_columns = screen.columns;
    m_rows = screen.rows;
    m_graphics_shown = screen.graphics;
    // The cleared terminal shows blanks in its own colours, which need not be the PC's: every
    // cell is drawn once.
    m_drawn.assign(size_t(screen.columns) * size_t(screen.rows), TerminalCell{0, 0xFF, 0xFF, false, false});
}

// Terminal positions count from 1, so row 0, column 0 is sent as 1;1. Nothing is sent when the
// cursor already stands there, which lets a run of adjacent changed cells share one move.
void TerminalPainter::move_to(int row, int column, std::string& out) {
    if (row == m_row && column == m_column) return;
    out += fmt::format("\x1b[{};{}H", row + 1, column + 1);
    m_row = row;
    m_column = column;
}

void TerminalPainter::set_pen(const TerminalCell& cell, std::string& out) {
    // The character is blanked so that two cells compare equal whenever their colours and
    // attributes do.
    const auto pen_of = [](const TerminalCell& c) {
        return TerminalCell{0, c.foreground, c.background, c.blinks, c.underline};
    };
    if (m_pen_known && pen_of(cell) == m_pen) return;
    // The leading 0 drops blink and underline left over from the previous pen. Foreground 7 on
    // background 1 gives 0;37;44, and a blinking cell adds ;5.
    out += fmt::format("\x1b[0;{};{}", ansi_colour(cell.foreground, ANSI_FOREGROUND, ANSI_BRIGHT_FOREGROUND),
                       ansi_colour(cell.background, ANSI_BACKGROUND, ANSI_BRIGHT_BACKGROUND));
    if (cell.blinks) out += fmt::format(";{}", ANSI_BLINK);
    if (cell.underline) out += fmt::format(";{}", ANSI_UNDERLINE);
    out += 'm';
    m_pen = pen_of(cell);
    m_pen_known = true;
}

std::string TerminalPainter::paint(const TerminalScreen& screen) {
    std::string out;
    // Whatever the terminal echoed of typed keys since the last paint moved its cursor.
    m_row = m_column = -1;
    // Has to be read before start_over() fills m_drawn; the cursor handling below still needs to
    // know that this is the first paint.
    const bool first = m_drawn.empty();
    if (first || screen.graphics != m_graphics_shown || screen.columns != m_columns || screen.rows != m_rows)
        start_over(screen, out);
    bool drew = false;
    for (int row = 0; row < screen.rows; ++row) {
        for (int column = 0; column < screen.columns; ++column) {
            const size_t index = size_t(row) * size_t(screen.columns) + size_t(column);
            const TerminalCell& cell = screen.cells[index];
            if (cell == m_drawn[index]) continue;
            move_to(row, column, out);
            set_pen(cell, out);
            append_cp437_as_utf8(out, cell.character);
            // Recorded as soon as its bytes are queued, so the next paint skips the cell unless it
            // changes again.
            m_drawn[index] = cell;
            // After the last column the terminal's cursor waits to wrap: its place is not known.
            m_column = column + 1 < screen.columns ? column + 1 : -1;
            drew = true;
        }
    }
    const bool cursor_moved = screen.cursor_row != m_cursor_row || screen.cursor_column != m_cursor_column;
    // Drawing cells leaves the terminal's cursor behind the last one, so it has to go back even if
    // the program's cursor stood still. It is also placed before being shown again, so that it
    // does not appear at an old position.
    if (screen.cursor_visible && (drew || cursor_moved || !m_cursor_visible))
        move_to(screen.cursor_row, screen.cursor_column, out);
    if (screen.cursor_visible != m_cursor_visible || (first && !screen.cursor_visible))
        out += screen.cursor_visible ? CURSOR_SHOW : CURSOR_HIDE;
    m_cursor_row = screen.cursor_row;
    m_cursor_column = screen.cursor_column;
    m_cursor_visible = screen.cursor_visible;
    // Empty when neither a cell nor the cursor changed, in which case refresh() writes nothing.
    return out;
}

// The terminal is entered here, ahead of the first refresh, because the painter's output assumes
// the alternate screen is already in use.
TerminalDisplay::TerminalDisplay(int descriptor) : m_descriptor(descriptor) { write_all(TERMINAL_ENTER); }

TerminalDisplay::~TerminalDisplay() { restore(); }

void TerminalDisplay::refresh(platform::Machine& machine) {
    if (!m_active) return;
    const std::string out = m_painter.paint(capture_terminal_screen(machine));
    if (!out.empty()) write_all(out);
}

void TerminalDisplay::restore(std::string_view farewell) {
    if (!m_active) return;
    write_all(TERMINAL_RESTORE);
    write_all(farewell);
    // Turns later refreshes and the destructor's own restore() into no-ops, so nothing is drawn
    // over the normal screen.
    m_active = false;
}

// A terminal may take part of the text, so the loop drops what was accepted and offers the rest;
// an interrupted call is repeated with the same bytes.
void TerminalDisplay::write_all(std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = write(m_descriptor, text.data(), text.size());
        if (written < 0 && errno == EINTR) continue;
        // A terminal that has gone away takes no more drawing; the program runs on regardless.
        if (written <= 0) return;
        text.remove_prefix(size_t(written));
    }
}

// The order matters: with saved set before the other fields are filled in, a signal arriving in
// between would put back a half-written record.
void remember_terminal_settings(int descriptor, const termios& settings) {
    g_saved_terminal.saved = 0;
    g_saved_terminal.descriptor = descriptor;
    g_saved_terminal.settings = settings;
    g_saved_terminal.saved = 1;
}

void forget_terminal_settings() { g_saved_terminal.saved = 0; }

TerminalSignalGuard::TerminalSignalGuard(Restores restores) {
    // Stored before the handlers are installed, since a signal can arrive as soon as the first
    // sigaction() returns.
    g_saved_terminal.screen = restores == Restores::ScreenAndSettings ? 1 : 0;
    struct sigaction action {};
    action.sa_handler = terminal_signal_handler;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &m_previous_interrupt);
    sigaction(SIGTERM, &action, &m_previous_terminate);
    sigaction(SIGQUIT, &action, &m_previous_quit);
}

// Puts back what the constructor found, so nested guards must end in the reverse order of their
// creation; otherwise an outer guard's handlers would be replaced by the wrong ones.
TerminalSignalGuard::~TerminalSignalGuard() {
    sigaction(SIGINT, &m_previous_interrupt, nullptr);
    sigaction(SIGTERM, &m_previous_terminate, nullptr);
    sigaction(SIGQUIT, &m_previous_quit, nullptr);
}

}  // namespace basrun::host
