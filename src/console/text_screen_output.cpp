// console_put_char: where a character goes, the line editor's escape, the screen control codes
// and the key line's glyphs, and standard output when it is redirected.

#include <algorithm>

#include "console/text_screen.h"
#include "core/runtime.h"
#include "platform/dos/dos_kernel.h"
#include "platform/work_meter.h"

namespace basrun::console {

namespace {

namespace flag = core::console_flag;

constexpr uint8_t ESCAPE = 0xFF;
constexpr uint8_t FIRST_PRINTABLE = 32;
constexpr uint8_t TAB_STOP = 8;
constexpr uint16_t STANDARD_OUTPUT = 1;
// The characters standard output takes in one DOS write at most; each may become two bytes.
constexpr size_t STDOUT_PIECE = 512;

// What the key line shows for a code below 32; codes not listed show their own glyph.
constexpr std::array<uint8_t, 32> KEY_LINE_GLYPHS = [] {
    std::array<uint8_t, 32> glyphs{};
    for (uint8_t code = 0; code < glyphs.size(); ++code) glyphs[code] = code;
    glyphs[7] = 0x0E;
    glyphs[8] = 0xFE;
    glyphs[9] = 0x1A;
    glyphs[10] = 0x1B;
    glyphs[11] = 0x7F;
    glyphs[12] = 0x16;
    glyphs[13] = 0x1B;
    glyphs[28] = 0x10;
    glyphs[29] = 0x11;
    glyphs[30] = 0x18;
    glyphs[31] = 0x19;
    return glyphs;
}();

}  // namespace

// The screen control codes. Ordinary output runs 7, 9-13 and 28-31; 8 and 21 come only as
// line-editor commands; every other code shows its glyph.
const std::array<TextScreen::ControlCode, 32> TextScreen::CONTROL_CODES = [] {
    std::array<ControlCode, 32> table{};
    for (auto& code : table) code = {Reach::Never, nullptr};
    table[7] = {Reach::Always, &TextScreen::bell};
    table[8] = {Reach::EscapeOnly, &TextScreen::backspace};
    table[9] = {Reach::Always, &TextScreen::tab};
    table[10] = {Reach::Always, &TextScreen::screen_newline};
    table[11] = {Reach::Always, &TextScreen::cursor_to_window_top};
    table[12] = {Reach::Always, &TextScreen::form_feed};
    table[13] = {Reach::Always, &TextScreen::screen_newline};
    table[21] = {Reach::EscapeOnly, &TextScreen::toggle_key_line};
    table[28] = {Reach::Always, &TextScreen::cursor_right};
    table[29] = {Reach::Always, &TextScreen::cursor_left};
    table[30] = {Reach::Always, &TextScreen::cursor_up};
    table[31] = {Reach::Always, &TextScreen::cursor_down};
    return table;
}();

uint8_t TextScreen::line_limit() const {
    const auto& s = state();
    // PRINT # to an open SCRN: file wraps at the device width when that is narrower.
    if (s.current_file() != 0 && s.device_width() < s.screen_width()) return s.device_width();
    return s.screen_width();
}

uint8_t TextScreen::output_target() const {
    const auto& s = state();
    const uint8_t flags = s.console_flags();
    if (!(flags & (flag::STDOUT_REDIRECTED | flag::PRINTER_ECHO))) return output_target::SCREEN;
    const bool screen_file = s.current_file() != 0;
    const bool drawing_or_echoing = (flags & (flag::KEY_LINE_DRAWING | flag::LINE_EDITOR_ECHO)) != 0;
    const bool stdin_console = !(flags & flag::STDIN_REDIRECTED);
    uint8_t target = output_target::SCREEN;
    if ((flags & flag::STDOUT_REDIRECTED) && !screen_file) {
        if (!drawing_or_echoing)
            target = output_target::STDOUT;
        else if ((flags & flag::LINE_EDITOR_ECHO) && stdin_console)
            target = output_target::SCREEN;
        else
            target = 0;
    }
    const bool printer_wanted =
        screen_file || !(flags & flag::STDOUT_REDIRECTED) || ((flags & flag::LINE_EDITOR_COMMANDS) && stdin_console);
    if ((flags & flag::PRINTER_ECHO) && !drawing_or_echoing && printer_wanted) target |= output_target::PRINTER;
    return target;
}

void TextScreen::console_put_char(uint8_t character) {
    auto& s = state();
    Arrival arrival = Arrival::Output;
    if (s.console_flags() & flag::LINE_EDITOR_COMMANDS) {
        if (s.line_editor_escape()) {
            s.set_line_editor_escape(0);
            if (character != ESCAPE) arrival = Arrival::Command;
        } else if (character == ESCAPE) {
            s.set_line_editor_escape(1);
            return;
        }
    }
    const uint8_t target = output_target();
    if (target & output_target::STDOUT) write_stdout(std::span(&character, 1));
    if (target & output_target::SCREEN) show(character, arrival);
    if (target & output_target::PRINTER) {
        // A line-editor command other than CR reaches the printer behind FFh.
        if (!m_printer_echo) m_runtime.not_implemented("the printer echo without the printer device");
        const bool command = arrival == Arrival::Command && character != CARRIAGE_RETURN;
        m_printer_echo(command ? ESCAPE : 0, character);
    }
}

void TextScreen::show(uint8_t character, Arrival arrival) {
    screen_ensure_ready();
    const auto& s = state();
    Action action = nullptr;
    if (character == CARRIAGE_RETURN) {
        action = &TextScreen::screen_newline;
    } else if (character < FIRST_PRINTABLE) {
        const ControlCode& code = CONTROL_CODES[character];
        if (arrival == Arrival::Command) {
            // A command the table does not know shows its glyph, as on ordinary output.
            if (code.reach != Reach::Never) action = code.action;
        } else if (s.console_flags() & flag::KEY_LINE_DRAWING) {
            character = KEY_LINE_GLYPHS[character];
        } else if (code.reach == Reach::Always) {
            action = code.action;
        }
    }
    if (action == nullptr) {
        put_printable(character);
        return;
    }
    (this->*action)();
    update_cursor();
}

void TextScreen::put_printable(uint8_t character) {
    auto& s = state();
    if (s.cursor_col() > line_limit()) screen_newline();
    write_cells(s.cursor_row(), s.cursor_col(), std::span(&character, 1));
    s.set_cursor_col(uint8_t(s.cursor_col() + 1));
    update_cursor();
}

bool TextScreen::stdout_only() const {
    return !(state().console_flags() & flag::LINE_EDITOR_COMMANDS) && output_target() == output_target::STDOUT;
}

// Text that may end anywhere (redirected output, the line editor, control codes) costs the
// budget an instruction a character, however few writes carry it.
void TextScreen::charge_characters(size_t count) {
    m_runtime.charge_bytes(uint32_t(count) * platform::BYTES_PER_INSTRUCTION);
}

void TextScreen::put_characters(std::span<const uint8_t> characters) {
    if (stdout_only()) {
        charge_characters(characters.size());
        write_stdout(characters);
        return;
    }
    for (const uint8_t character : characters) console_put_char(character);
}

void TextScreen::put_run(uint16_t offset, uint16_t length) {
    auto& s = state();
    auto& memory = m_runtime.memory();
    if (stdout_only()) {
        charge_characters(length);
        std::array<uint8_t, STDOUT_PIECE> piece;  // left unset: only what is read is used
        for (uint16_t done = 0; done < length;) {
            const auto count = uint16_t(std::min<size_t>(length - done, piece.size()));
            const std::span characters(piece.data(), count);
            memory.read_bytes(s.segment(), uint16_t(offset + done), characters);
            write_stdout(characters);
            done = uint16_t(done + count);
        }
        return;
    }
    constexpr uint8_t SLOW_PATH = flag::STDOUT_REDIRECTED | flag::PRINTER_ECHO | flag::LINE_EDITOR_COMMANDS;
    // In full width: a damaged length near 65535 must not wrap back into the line.
    const int end_column = s.cursor_col() - 1 + int(length);
    std::array<uint8_t, 255> text{};
    if (!(s.console_flags() & SLOW_PATH) && end_column <= line_limit() && length <= text.size()) {
        const std::span run(text.data(), length);
        memory.read_bytes(s.segment(), offset, run);
        if (std::ranges::all_of(run, [](uint8_t c) { return c >= FIRST_PRINTABLE; })) {
            if (length == 0) return;
            m_runtime.charge_bytes(length);
            screen_ensure_ready();
            write_cells(s.cursor_row(), s.cursor_col(), run);
            s.set_cursor_col(uint8_t(s.cursor_col() + length));
            update_cursor();
            return;
        }
    }
    // A character at a time from here, but read a block at a time.
    charge_characters(length);
    std::array<uint8_t, 256> block{};
    for (uint16_t done = 0; done < length;) {
        const auto piece = std::span(block).first(std::min<size_t>(block.size(), length - done));
        memory.read_bytes(s.segment(), uint16_t(offset + done), piece);
        for (const uint8_t character : piece) console_put_char(character);
        done = uint16_t(done + piece.size());
    }
}

// DOS shows standard output as a file: line ends are CR LF whichever of the two came, and
// character 0 is not written. The bytes go out in as few DOS writes as the pieces allow, which
// to the file is the same as one write a character.
void TextScreen::write_stdout(std::span<const uint8_t> characters) {
    auto& s = state();
    auto& dos = m_runtime.dos();
    std::array<uint8_t, 2 * STDOUT_PIECE> bytes;  // left unset: only what is put is written
    size_t used = 0;
    uint8_t column = s.stdout_column();
    for (const uint8_t character : characters) {
        if (used + 2 > bytes.size()) {
            (void)dos.write(STANDARD_OUTPUT, std::span(bytes.data(), used));
            used = 0;
        }
        if (character >= FIRST_PRINTABLE) {
            bytes[used++] = character;
            column = uint8_t(column + 1);
            continue;
        }
        if (character == CARRIAGE_RETURN || character == LINE_FEED) {
            bytes[used++] = CARRIAGE_RETURN;
            bytes[used++] = LINE_FEED;
        } else if (character != 0) {
            bytes[used++] = character;
        }
        if (character == TAB)
            column = uint8_t((column - 1) / TAB_STOP * TAB_STOP + TAB_STOP + 1);
        else if (character >= LINE_FEED && character <= CARRIAGE_RETURN)
            column = 1;
        else
            column = uint8_t(column + 1);
    }
    if (used != 0) (void)dos.write(STANDARD_OUTPUT, std::span(bytes.data(), used));
    s.set_stdout_column(column);
}

// --- the control codes ---

void TextScreen::bell() {
    // The wait for the music queue to run out comes with the music component: until then no
    // music ever plays.
    m_runtime.direct_console_output(BELL);
}

void TextScreen::tab() {
    // Blanks up to the next tab stop. A line narrower than a tab stop (its width damaged in
    // memory) has none: the blanks end after a line and a stop's worth.
    const int most = line_limit() + TAB_STOP;
    for (int put = 0; put < most; ++put) {
        console_put_char(BLANK);
        if ((state().cursor_col() - 1) % TAB_STOP == 0) return;
    }
}

void TextScreen::form_feed() {
    clear_text(2);
    key_line_show();
    cursor_to_window_top();
}

void TextScreen::backspace() {
    auto& s = state();
    if (s.cursor_col() <= 1) return;
    s.set_cursor_col(uint8_t(s.cursor_col() - 1));
    const uint8_t blank = BLANK;
    write_cells(s.cursor_row(), s.cursor_col(), std::span(&blank, 1));
}

void TextScreen::toggle_key_line() {
    auto& s = state();
    s.set_key_line_on(s.key_line_on() != 0 ? 0 : KEY_LINE_ON);
    key_line_show();
}

void TextScreen::cursor_to_window_top() {
    auto& s = state();
    s.set_cursor_row(s.window_top());
    s.set_cursor_col(1);
}

bool TextScreen::row_inside_window() const {
    const auto& s = state();
    return s.cursor_row() >= s.window_top() && s.cursor_row() <= s.window_bottom();
}

void TextScreen::cursor_right() {
    auto& s = state();
    const uint8_t limit = line_limit();
    if (s.cursor_col() + 1 <= limit) {
        s.set_cursor_col(uint8_t(s.cursor_col() + 1));
    } else if (row_inside_window() && s.cursor_row() != s.window_bottom()) {
        s.set_cursor_row(uint8_t(s.cursor_row() + 1));
        s.set_cursor_col(1);
    } else {
        s.set_cursor_col(limit);
    }
}

void TextScreen::cursor_left() {
    auto& s = state();
    if (s.cursor_col() > 1) {
        s.set_cursor_col(uint8_t(s.cursor_col() - 1));
        return;
    }
    s.set_cursor_col(1);
    if (!row_inside_window() || s.cursor_row() == s.window_top()) return;
    const bool narrow_file = s.current_file() != 0 && s.device_width() != UINT8_MAX;
    s.set_cursor_row(uint8_t(s.cursor_row() - 1));
    s.set_cursor_col(narrow_file ? s.device_width() : s.screen_width());
}

void TextScreen::cursor_up() {
    auto& s = state();
    if (row_inside_window() && s.cursor_row() != s.window_top()) s.set_cursor_row(uint8_t(s.cursor_row() - 1));
}

void TextScreen::cursor_down() {
    auto& s = state();
    if (row_inside_window() && s.cursor_row() != s.window_bottom()) s.set_cursor_row(uint8_t(s.cursor_row() + 1));
}

}  // namespace basrun::console
