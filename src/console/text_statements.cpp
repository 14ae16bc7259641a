/*
 * Takes the raw 16-bit arguments of the text-screen statements, checks their ranges and turns them
 * into changes of the runtime's state record and calls on the screen driver. bind_routines makes
 * the methods reachable by installing a callable for each routine. Cursor position, print window
 * and key-line flag live in the shared state record, so a method that moves the cursor for good
 * writes the record first and then calls update_cursor. A refused argument ends in
 * illegal_function_call, which does not return, so code after a check can rely on it.
 */
#include "console/text_statements.h"

#include <array>
#include <vector>

#include "abi/routines.h"
#include "console/keyboard.h"
#include "console/text_screen.h"
#include "core/basic_error.h"
#include "core/number_output.h"
#include "core/runtime.h"
#include "graphics/graphics_state.h"
#include "graphics/mode_records.h"
#include "graphics/modes.h"
#include "platform/bios/video_bios.h"
#include "platform/cpu/native_call.h"
#include "platform/machine.h"

namespace basrun::console {

namespace {

namespace flag = core::console_flag;
namespace routine = abi::routine;

// Larger than every limit below, so it has to be tested or replaced before a range check sees it.
constexpr uint16_t OMITTED = 0xFFFF;
constexpr uint16_t BYTE_LIMIT = 255;
constexpr uint16_t CURSOR_LINE_LIMIT = 31;

// What CLS does, in this order.
namespace cls_action {
constexpr uint8_t CLEAR_0 = 0x01;  // clear_text(0)
constexpr uint8_t CLEAR_1 = 0x02;  // clear_text(1)
constexpr uint8_t CLEAR_2 = 0x04;  // clear_text(2)
// cls drops this bit in text mode, which lets a text entry of the table carry it without effect.
constexpr uint8_t GRAPHICS = 0x08;
constexpr uint8_t KEYLINE = 0x10;
constexpr uint8_t HOME = 0x20;
}  // namespace cls_action

// One row of the table: the action bits for a text screen, a graphics screen with an active
// viewport, and a graphics screen without one.
struct ClsActions {
    uint8_t text;
    uint8_t graphics_with_view;
    uint8_t graphics;
};
using namespace cls_action;
// By n: omitted, 0, 1, 2.
constexpr std::array<ClsActions, 4> CLS_ACTIONS = {{
    {CLEAR_2 | KEYLINE | HOME, CLEAR_1 | GRAPHICS, CLEAR_0 | GRAPHICS | KEYLINE | HOME},
    {CLEAR_0 | GRAPHICS | KEYLINE | HOME, CLEAR_0 | GRAPHICS | KEYLINE | HOME, CLEAR_0 | GRAPHICS | KEYLINE | HOME},
    {0, GRAPHICS, GRAPHICS | KEYLINE | HOME},
    {CLEAR_2 | HOME, CLEAR_2 | HOME, CLEAR_2 | HOME},
}};

constexpr uint8_t KEY_OFF = 0, KEY_ON = 1, KEY_LIST = 2;
constexpr uint8_t STANDARD_KEYS = 10;
constexpr uint8_t ENHANCED_KEYS = 12;

// The present flag decides, not the value: a passed 0 stays distinct from an omitted argument, and
// a passed FFFFh is a real value that range checks can refuse.
Given given(uint16_t present, uint16_t value) { return present != 0 ? Given{value} : std::nullopt; }

}  // namespace

// The callables capture this, so the object must stay alive and in place as long as the routines
// can be called. Their parameter lists fix the argument order, with each present flag just before
// its value.
void TextStatements::bind_routines() {
    using platform::far_routine;
    auto& rt = m_runtime;
    rt.bind(routine::CLS, far_routine([this](uint16_t n) { cls(n); }));
    rt.bind(routine::LOCATE,
            far_routine([this](uint16_t p1, uint16_t row, uint16_t p2, uint16_t column, uint16_t p3, uint16_t cursor,
                               uint16_t p4, uint16_t start, uint16_t p5, uint16_t stop) {
                locate(given(p1, row), given(p2, column), given(p3, cursor), given(p4, start), given(p5, stop));
            }));
    rt.bind(routine::CSRLIN, far_routine([this]() -> uint16_t { return csrlin(); }));
    // The argument is accepted to match the call's parameters and then ignored.
    rt.bind(routine::POS, far_routine([this](uint16_t) -> uint16_t { return pos(); }));
    rt.bind(routine::SCREEN_FUNCTION, far_routine([this](uint16_t row, uint16_t column, uint16_t z) -> uint16_t {
                return screen_function(row, column, z);
            }));
    // No range check here: the mode's colour routine gets all three arguments as optionals and can
    // tell an omitted one from 0.
    rt.bind(routine::COLOR, far_routine([this](uint16_t p1, uint16_t foreground, uint16_t p2, uint16_t background,
                                               uint16_t p3, uint16_t border) {
                m_screen.screen_ensure_ready();
                m_modes.colour({{given(p1, foreground), given(p2, background), given(p3, border)}});
            }));
    rt.bind(routine::WIDTH, far_routine([this](uint16_t columns, uint16_t rows) { width(columns, rows); }));
    rt.bind(routine::VIEW_PRINT, far_routine([this](uint16_t top, uint16_t bottom) { view_print(top, bottom); }));
    rt.bind(routine::KEY_LINE, far_routine([this](uint16_t code) { key_line(code); }));
}

void TextStatements::illegal_function_call() const { core::raise_error(m_runtime, abi::error::ILLEGAL_FUNCTION_CALL); }

void TextStatements::home() {
    auto& s = m_runtime.state();
    s.set_cursor_row(s.window_top());
    s.set_cursor_col(1);
    m_screen.update_cursor();
}

void TextStatements::cls(uint16_t n) {
    if (n != OMITTED && n > 2) illegal_function_call();
    m_screen.screen_ensure_ready();
    // An omitted n picks row 0, and 0 to 2 pick rows 1 to 3, so CLS 2 reads index 3. The check
    // above keeps the index inside the table.
    const ClsActions& row = CLS_ACTIONS[n == OMITTED ? 0 : n + 1];
    const bool text = m_screen.text_mode();
    const uint8_t actions = text ? row.text : m_graphics.state().view_active ? row.graphics_with_view : row.graphics;
    if (actions & CLEAR_0) m_screen.clear_text(0);
    if (actions & CLEAR_1) m_screen.clear_text(1);
    if (actions & CLEAR_2) m_screen.clear_text(2);
    if ((actions & GRAPHICS) && !text) clear_graphics();
    if (actions & KEYLINE) m_screen.key_line_show();
    if (actions & HOME) home();
}

void TextStatements::clear_graphics() {
    // A viewport is filled by the mode's drawing operations.
    if (m_graphics.state().view_active) return m_runtime.call_routine(m_modes.draw_op(graphics::draw_op::FILL_RUN));
    m_screen.clear_graphics_screen();
}

void TextStatements::locate(Given row, Given column, Given cursor, Given start, Given stop) {
    auto& s = m_runtime.state();
    // Nothing is stored until all five values have passed this test, which also keeps the later
    // casts to uint8_t from losing bits.
    for (const Given& value : {row, column, cursor, start, stop})
        if (value && *value > BYTE_LIMIT) illegal_function_call();
    // The cursor part first: what it stores stays even when the position is refused.
    if (cursor) {
        if (*cursor > 1) illegal_function_call();
        s.set_cursor_visible(uint8_t(*cursor));
    }
    if (stop && !start) illegal_function_call();
    if (start) {
        if (*start > CURSOR_LINE_LIMIT) illegal_function_call();
        // The start line goes in the high byte and the stop line in the low byte: 6 and 7 give
        // 0607h, and 6 alone gives 0606h. The start is stored before the stop is checked, so a
        // stop of 40 raises the error with the new start already in place.
        s.set_normal_cursor(uint16_t(*start << 8 | (s.normal_cursor() & 0xFF)));
        const uint16_t stop_line = stop ? *stop : *start;
        if (stop_line > CURSOR_LINE_LIMIT) illegal_function_call();
        s.set_normal_cursor(uint16_t((s.normal_cursor() & 0xFF00) | stop_line));
        // The insert cursor keeps its own start line and takes over just the stop line.
        s.set_insert_cursor(uint16_t((s.insert_cursor() & 0xFF00) | stop_line));
    }
    // With the key line off, the bottom screen row may be addressed although it lies outside the
    // print window: on 25 rows with a window of 1 to 24, row 25 is accepted.
    const bool last_row_free = s.key_line_on() == 0 && row && *row == s.screen_rows();
    if (row && !last_row_free && (*row < s.window_top() || *row > s.window_bottom())) illegal_function_call();
    if (column && (*column < 1 || *column > s.screen_width())) illegal_function_call();
    m_screen.screen_ensure_ready();
    if (row) s.set_cursor_row(uint8_t(*row));
    if (column) s.set_cursor_col(uint8_t(*column));
    m_screen.update_cursor();
}

uint16_t TextStatements::csrlin() const {
    const auto& s = m_runtime.state();
    if (s.cursor_col() <= s.screen_width()) return s.cursor_row();
    // A full line: the row the next character goes to, as screen_newline would move, without
    // scrolling.
    const uint8_t row = s.cursor_row() == s.screen_rows() ? s.window_bottom() : s.cursor_row();
    // With 25 screen rows and a window of 1 to 24, a full line on row 5 gives 6, while rows 24 and
    // 25 both give 24.
    return row == s.window_bottom() ? row : uint16_t(row + 1);
}

// A column past the width means the line is full and the next character starts a new one, so
// column 81 on an 80-column screen reports 1. csrlin treats the same state as the following row.
uint16_t TextStatements::pos() const {
    const auto& s = m_runtime.state();
    return s.cursor_col() > s.screen_width() ? 1 : s.cursor_col();
}

uint16_t TextStatements::screen_function(uint16_t row, uint16_t column, uint16_t z) {
    const auto& s = m_runtime.state();
    if (row < 1 || row > s.screen_rows() || column < 1 || column > s.screen_width()) illegal_function_call();
    m_screen.screen_ensure_ready();
    // The BIOS reads the cell under the cursor, so the cursor is moved there hidden and set again
    // after the read.
    m_screen.set_cursor(uint8_t(row), uint8_t(column), CURSOR_HIDDEN);
    const platform::CharacterCell cell = m_runtime.machine().video_bios().read_character(s.active_page());
    m_screen.update_cursor();
    if (z != 0) return cell.attribute;
    return cell.character == 0 ? BLANK : cell.character;
}

// An omitted size keeps its current value. An unchanged size returns before the negotiation, which
// would otherwise reset the pages and home the cursor. When the negotiation fails, it has already
// selected the previous mode again before the error is raised here.
void TextStatements::width(uint16_t columns, uint16_t rows) {
    const auto& s = m_runtime.state();
    const uint16_t wanted_columns = columns == OMITTED ? s.screen_width() : columns;
    const uint16_t wanted_rows = rows == OMITTED ? s.screen_rows() : rows;
    if (wanted_columns > BYTE_LIMIT || wanted_rows > BYTE_LIMIT) illegal_function_call();
    if (wanted_columns == s.screen_width() && wanted_rows == s.screen_rows()) return;
    if (!m_screen.width_negotiate(uint8_t(wanted_columns), uint8_t(wanted_rows))) illegal_function_call();
}

void TextStatements::view_print(uint16_t top, uint16_t bottom) {
    auto& s = m_runtime.state();
    // With redirected output the statement does nothing, and even bad arguments raise no error.
    if (s.console_flags() & flag::STDOUT_REDIRECTED) return;
    // The key line occupies the bottom row, so on 25 rows the window may reach 24 with it on and
    // 25 with it off.
    const uint8_t last_row = s.key_line_on() != 0 ? uint8_t(s.screen_rows() - 1) : s.screen_rows();
    // Both must be omitted to reset the window. One alone fails the test below: FFFFh as top
    // exceeds any valid bottom, and FFFFh as bottom exceeds last_row.
    if (top == OMITTED && bottom == OMITTED) {
        top = 1;
        bottom = last_row;
    } else if (top < 1 || bottom < top || bottom > last_row) {
        illegal_function_call();
    }
    m_screen.screen_ensure_ready();
    s.set_window_top(uint8_t(top));
    s.set_window_bottom(uint8_t(bottom));
    s.set_cursor_row(uint8_t(top));
    s.set_cursor_col(1);
    m_screen.update_cursor();
}

void TextStatements::key_line(uint16_t code) {
    auto& s = m_runtime.state();
    if (code == KEY_LIST) return key_list();
    if (code != KEY_ON && code != KEY_OFF) illegal_function_call();
    const uint8_t value = code == KEY_ON ? KEY_LINE_ON : 0;
    if (value == s.key_line_on()) return;
    // key_line_show takes no argument and serves both ON and OFF, so the new flag must be stored
    // before the call.
    s.set_key_line_on(value);
    m_screen.screen_ensure_ready();
    m_screen.key_line_show();
}

void TextStatements::key_list() {
    const uint8_t keys = m_keyboard.enhanced_keyboard() ? ENHANCED_KEYS : STANDARD_KEYS;
    for (uint8_t key = 1; key <= keys; ++key) {
        m_screen.console_put_char('F');
        core::print_decimal(key, [this](uint8_t digit) { m_screen.console_put_char(digit); });
        // The extra blank for one-digit numbers lines up the strings: F1 with two blanks and F10
        // with one both take four columns.
        if (key < 10) m_screen.console_put_char(BLANK);
        m_screen.console_put_char(BLANK);
        for (const uint8_t character : function_key_string(m_runtime, key)) {
            // A zero byte ends the string early. A carriage return inside it is shown as a blank,
            // so each key stays on its own line.
            if (character == 0) break;
            m_screen.console_put_char(character == CARRIAGE_RETURN ? BLANK : character);
        }
        m_screen.console_put_char(CARRIAGE_RETURN);
    }
}

}  // namespace basrun::console
