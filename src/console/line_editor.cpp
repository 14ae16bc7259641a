/*
 * Reads keys in a loop and keeps the text in m_line, the position in it and the screen cursor in
 * step. dispatch adds typed characters to m_pending and runs commands through COMMANDS once that
 * group has been placed. Code that alters the text calls begin_change first and editor_redraw
 * last, since the redraw needs the old position and length; plain cursor moves step left or write
 * the characters again. The loop ends when enter sets m_done, and only then is the line copied to
 * the RuntimeState.
 */
#include "console/line_editor.h"

#include <algorithm>
#include <cstring>

#include "abi/errors.h"
#include "console/keyboard.h"
#include "console/text_screen.h"
#include "core/basic_error.h"
#include "core/runtime.h"

namespace basrun::console {

namespace {

namespace flag = core::console_flag;

constexpr uint8_t EDITOR_MODES = flag::LINE_EDITOR_ECHO | flag::LINE_EDITOR_COMMANDS;
constexpr uint8_t ESCAPE = 0xFF;
constexpr uint8_t KEY_LINE_TOGGLE = 21;
constexpr uint16_t TAB_STOP = 8;

// Only ASCII letters and digits form words, so codes from 80h up separate words just as blanks do.
bool word_character(uint8_t c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

// The editing codes the editor knows. Insert::Kept marks the commands that leave insert mode
// as it is; every other one switches it off before it runs.
const LineEditor::CommandEntry LineEditor::COMMANDS[] = {
    {0x0D, &LineEditor::enter, Insert::Off},
    {0x08, &LineEditor::backspace, Insert::Kept},
    {0x7F, &LineEditor::delete_character, Insert::Kept},
    {0x1D, &LineEditor::left, Insert::Off},
    {0x1C, &LineEditor::right, Insert::Off},
    {0x0B, &LineEditor::home, Insert::Off},
    {0x0E, &LineEditor::end, Insert::Off},
    {0x02, &LineEditor::word_left, Insert::Off},
    {0x06, &LineEditor::word_right, Insert::Off},
    {0x05, &LineEditor::erase_to_end, Insert::Off},
    {0x15, &LineEditor::erase_line, Insert::Off},
    {0x09, &LineEditor::tab, Insert::Kept},
    {0x12, &LineEditor::toggle_insert, Insert::Kept},
    {0x14, &LineEditor::toggle_key_line, Insert::Kept},
    {0x0A, &LineEditor::nothing, Insert::Off},
    {0x03, &LineEditor::break_key, Insert::Off},
    {0x10, &LineEditor::type_fe, Insert::Kept},
    {0xFF, &LineEditor::type_ff, Insert::Kept},
};

uint16_t LineEditor::line_editor() {
    auto& s = m_runtime.state();
    m_length = 0;
    m_position = 0;
    m_insert = false;
    m_done = false;
    m_pending_count = 0;
    m_line[0] = 0;
    // The modes go on before fix_right_edge, which may already write to the console.
    s.set_console_flags(uint8_t(s.console_flags() | EDITOR_MODES));
    fix_right_edge();
    hide_cursor();
    while (!m_done) {
        // A group is shown only once no further key waits. Redirected input skips this test, so
        // its group grows until it is full or a command arrives.
        if (!stdin_redirected() && !m_keyboard.key_available()) place_pending();
        show_cursor();
        const KeyCode key = next_key();
        hide_cursor();
        dispatch(key);
    }
    if (!screen_untouched()) m_screen.update_cursor();
    // The extra byte is the terminating zero; a full line of 255 characters therefore writes 256
    // bytes, the whole of m_line.
    m_runtime.memory().write_bytes(s.segment(), core::state::line_buffer,
                                   std::span<const uint8_t>(m_line.data(), m_length + 1u));
    return m_length;
}

bool LineEditor::stdin_redirected() const { return m_runtime.state().console_flags() & flag::STDIN_REDIRECTED; }

bool LineEditor::screen_untouched() const {
    constexpr uint8_t BOTH = flag::STDIN_REDIRECTED | flag::STDOUT_REDIRECTED;
    return (m_runtime.state().console_flags() & BOTH) == BOTH;
}

// No return follows input_ended because it never comes back: it raises the error.
KeyCode LineEditor::next_key() {
    if (!stdin_redirected()) return m_keyboard.key_fetch(KeyEvents::Process);
    if (const auto key = m_keyboard.standard_input_key()) return *key;
    input_ended();
}

void LineEditor::input_ended() {
    leave_at_end();
    if (!screen_untouched()) m_screen.update_cursor();
    core::raise_error(m_runtime, abi::error::INPUT_PAST_END_OF_FILE);
}

// The way out other than Enter (Ctrl-C, the end of redirected input): the cursor goes past the
// line, outside the editor's modes.
void LineEditor::leave_at_end() {
    // The modes are cleared before end() writes the rest of the line, so put_line_character no
    // longer doubles FFh, in keeping with a console that has left command mode.
    auto& s = m_runtime.state();
    s.set_console_flags(uint8_t(s.console_flags() & ~EDITOR_MODES));
    end();
}

void LineEditor::dispatch(const KeyCode& key) {
    switch (key.key_class()) {
        case key_class::CHARACTER:
            if (key.code == key_code::PASS_THROUGH) break;
            if (const auto command = line_editor_command(key.low())) {
                // Commands work on m_line and m_position, so characters typed earlier must be in
                // the line first; otherwise a backspace after fast typing would remove the wrong
                // character.
                place_pending();
                run_command(*command);
            } else {
                type_character(key.low());
            }
            return;
        case key_class::EDITING:
            place_pending();
            run_command(key.low());
            return;
        case key_class::FUNCTION:
            // This code comes in the function key class but stands for a character, so it joins
            // the pending group like any other.
            if (key.code == key_code::CHARACTER_80) {
                type_character(0x80);
                return;
            }
            place_pending();
            // Function keys with a text arrive as its characters; the others do nothing.
            if (!key.function_key_index()) beep();
            return;
        default: break;
    }
    place_pending();
    beep();
}

void LineEditor::run_command(uint8_t code) {
    const auto entry = std::ranges::find(COMMANDS, code, &CommandEntry::code);
    // An unknown code only beeps; insert mode stays as it was because the switch-off comes after
    // this test.
    if (entry == std::end(COMMANDS)) {
        beep();
        return;
    }
    if (entry->insert == Insert::Off) m_insert = false;
    (this->*entry->run)();
}

void LineEditor::type_character(uint8_t character) {
    // A full group is placed before the store, which keeps the index below PENDING_MAX.
    if (m_pending_count == PENDING_MAX) place_pending();
    m_pending[m_pending_count++] = character;
}

void LineEditor::place_pending() {
    const uint16_t count = m_pending_count;
    if (count == 0) return;
    // The count is cleared before the length test, so a group that does not fit is gone and cannot
    // be tried again with the next key.
    m_pending_count = 0;
    // With length 10, position 8 and 4 characters, insert mode gives 14, while overwriting gives
    // max(10, 12) = 12.
    const uint16_t new_length =
        m_insert ? uint16_t(m_length + count) : std::max<uint16_t>(m_length, m_position + count);
    if (new_length > LINE_CHARACTERS_MAX) {
        beep();
        return;
    }
    begin_change(m_position);
    // The tail moves with its zero byte.
    if (m_insert) std::memmove(&m_line[m_position + count], &m_line[m_position], m_length - m_position + 1u);
    std::copy_n(m_pending.begin(), count, m_line.begin() + m_position);
    m_length = new_length;
    m_line[m_length] = 0;
    m_position = uint16_t(m_position + count);
    editor_redraw();
}

void LineEditor::beep() { m_screen.console_put_char(BELL); }

// --- the screen ---

void LineEditor::begin_change(uint16_t first) {
    m_first_changed = first;
    m_old_position = m_position;
    m_old_length = m_length;
}

// Expects the screen cursor still at the old position. Backspace at position 2 of "abcd" steps
// left 1, writes "cd", blanks the one cell left over, steps back 1 and then 2 more, ending at
// position 1.
void LineEditor::editor_redraw() {
    if (m_old_position >= m_first_changed) {
        move_screen_left(uint16_t(m_old_position - m_first_changed));
    } else {
        for (uint16_t i = m_old_position; i < m_first_changed; ++i) put_line_character(m_line[i]);
    }
    for (uint16_t i = m_first_changed; i < m_length; ++i) put_line_character(m_line[i]);
    if (m_length < m_old_length) {
        const uint16_t lost = uint16_t(m_old_length - m_length);
        for (uint16_t i = 0; i < lost; ++i) m_screen.console_put_char(BLANK);
        move_screen_left(lost);
    }
    // A step left always brings the column back inside the screen, so the right edge needs care
    // only when the cursor stays at the end of the line.
    if (m_length != m_position)
        move_screen_left(uint16_t(m_length - m_position));
    else
        fix_right_edge();
}

void LineEditor::put_line_character(uint8_t character) {
    // FFh is the console's escape while the editor draws: twice is the character itself.
    if (character == ESCAPE && (m_runtime.state().console_flags() & flag::LINE_EDITOR_COMMANDS))
        m_screen.console_put_char(ESCAPE);
    m_screen.console_put_char(character);
}

// Changes only the cursor in the state, without writing characters. At width 80, column 81 steps
// to 80, and column 1 of row 5 steps to column 80 of row 4; at the top left corner it stays put.
void LineEditor::move_screen_left(uint16_t places) {
    if (screen_untouched()) return;
    auto& s = m_runtime.state();
    for (uint16_t i = 0; i < places; ++i) {
        if (s.cursor_col() > 1) {
            s.set_cursor_col(uint8_t(std::min(s.cursor_col(), uint8_t(s.screen_width() + 1)) - 1));
        } else if (s.cursor_row() > 1) {
            s.set_cursor_row(uint8_t(s.cursor_row() - 1));
            s.set_cursor_col(s.screen_width());
        }
    }
}

void LineEditor::move_to(uint16_t position) {
    if (position < m_position) {
        move_screen_left(uint16_t(m_position - position));
        m_position = position;
        return;
    }
    // Moving right writes the characters passed over, so the console itself does the wrapping and
    // scrolling.
    for (; m_position < position; ++m_position) put_line_character(m_line[m_position]);
    fix_right_edge();
}

// The console wraps only when the next character comes: a cursor just past the last column is
// shown at the start of the next row by writing the character under it again.
void LineEditor::fix_right_edge() {
    auto& s = m_runtime.state();
    if (screen_untouched() || s.cursor_col() <= s.screen_width()) return;
    // Writing what already stands there, or a blank past the end, forces the wrap without changing
    // the visible text; the step left then returns to the cell just written.
    put_line_character(m_position < m_length ? m_line[m_position] : BLANK);
    move_screen_left(1);
}

void LineEditor::show_cursor() {
    if (screen_untouched()) return;
    auto& s = m_runtime.state();
    const uint16_t shape = m_insert ? s.insert_cursor() : s.normal_cursor();
    m_screen.set_cursor(s.cursor_row(), std::min(s.cursor_col(), s.screen_width()), shape);
}

void LineEditor::hide_cursor() {
    if (screen_untouched()) return;
    auto& s = m_runtime.state();
    m_screen.set_cursor(s.cursor_row(), std::min(s.cursor_col(), s.screen_width()), CURSOR_HIDDEN);
}

// --- the commands ---

// The finished line is written once more from its start where redirected output or the printer
// echo must receive it; the screen's cursor goes back to where the editor left it.
void LineEditor::enter() {
    auto& s = m_runtime.state();
    // Echo mode ends before the line is written again, so this pass can reach more than the
    // screen.
    s.set_console_flags(uint8_t(s.console_flags() & ~flag::LINE_EDITOR_ECHO));
    const uint8_t row = s.cursor_row(), column = s.cursor_col();
    const bool rewrite = s.console_flags() & (flag::STDOUT_REDIRECTED | flag::PRINTER_ECHO);
    if (rewrite) home();
    // After home() this writes the whole line; without it, only the part from the cursor to the
    // end.
    end();
    m_done = true;
    if (rewrite) {
        s.set_cursor_row(row);
        s.set_cursor_col(column);
    }
    // Command mode lasts until the text is out, because put_line_character doubles FFh only while
    // it is on.
    s.set_console_flags(uint8_t(s.console_flags() & ~flag::LINE_EDITOR_COMMANDS));
}

void LineEditor::backspace() {
    if (m_length == 0) return;
    // At position 0 of a line that is not empty, the first character goes, as with
    // delete_character.
    const uint16_t at = m_position > 0 ? uint16_t(m_position - 1) : 0;
    begin_change(at);
    // The count m_length - at takes the zero byte along with the tail.
    std::memmove(&m_line[at], &m_line[at + 1], m_length - at);
    --m_length;
    m_position = at;
    editor_redraw();
}

void LineEditor::delete_character() {
    if (m_position == m_length) return;
    begin_change(m_position);
    std::memmove(&m_line[m_position], &m_line[m_position + 1], m_length - m_position);
    --m_length;
    editor_redraw();
}

void LineEditor::left() {
    if (m_position == 0) return;
    --m_position;
    move_screen_left(1);
}

// At the end of the line this extends it by a blank, or beeps if it is already full. word_right
// stops before that point, so it never lengthens the line.
void LineEditor::right() {
    if (m_position == m_length) {
        type_character(BLANK);
        place_pending();
        return;
    }
    put_line_character(m_line[m_position]);
    ++m_position;
    fix_right_edge();
}

void LineEditor::home() { move_to(0); }

void LineEditor::end() { move_to(m_length); }

// Skips separators first, then the word: in "ab  cd", position 4 goes to 0. word_right does the
// reverse, from 0 over "ab" and the blanks to 4.
void LineEditor::word_left() {
    while (m_position > 0 && !word_character(m_line[m_position - 1])) left();
    while (m_position > 0 && word_character(m_line[m_position - 1])) left();
}

void LineEditor::word_right() {
    while (m_position < m_length && word_character(m_line[m_position])) right();
    while (m_position < m_length && !word_character(m_line[m_position])) right();
}

void LineEditor::erase_to_end() {
    if (m_position == m_length) return;
    begin_change(m_position);
    m_length = m_position;
    m_line[m_length] = 0;
    editor_redraw();
}

void LineEditor::erase_line() {
    // Recording from 0 while the old length is still known makes the redraw blank every old
    // character.
    begin_change(0);
    m_length = 0;
    m_position = 0;
    m_line[0] = 0;
    editor_redraw();
}

void LineEditor::tab() {
    // Position 13 gives 3 blanks, and a position on a stop gives a full 8. The group is empty
    // here, so all blanks are placed, or dropped, together; outside insert mode they overwrite
    // text.
    for (uint16_t blanks = uint16_t(TAB_STOP - m_position % TAB_STOP); blanks > 0; --blanks) type_character(BLANK);
    place_pending();
}

// The cursor shape follows at the next show_cursor.
void LineEditor::toggle_insert() { m_insert = !m_insert; }

void LineEditor::toggle_key_line() {
    m_screen.console_put_char(ESCAPE);
    m_screen.console_put_char(KEY_LINE_TOGGLE);
}

void LineEditor::nothing() {}

// leave_at_end comes first so that the editor's modes are off by the time break_program runs.
void LineEditor::break_key() {
    leave_at_end();
    m_keyboard.break_program();
}

void LineEditor::type_fe() { type_character(0xFE); }

void LineEditor::type_ff() { type_character(0xFF); }

}  // namespace basrun::console
