// The text screen's lifecycle: the display adopted at start-up, made ready at the first screen
// operation, and put back at termination; the dimensions every mode change sets.

#include "console/text_screen.h"

#include <algorithm>

#include "core/basic_error.h"
#include "core/message_table.h"
#include "core/runtime.h"
#include "graphics/graphics_state.h"
#include "graphics/mode_records.h"
#include "graphics/modes.h"
#include "platform/bios/bios.h"
#include "platform/bios/bios_data_area.h"
#include "platform/bios/video_bios.h"
#include "platform/machine.h"

namespace basrun::console {

namespace {

namespace flag = core::console_flag;
namespace field = graphics::mode_field;
using graphics::ModeRoutine;

constexpr uint8_t BIOS_MODE_MASK = 0x7F;  // bit 7 of the BIOS's answer: memory kept at the last set
constexpr uint8_t DEFAULT_ROWS = 25;
constexpr uint8_t UNKNOWN_SCREEN_MODE = 0;

// The SCREEN mode that shows a BIOS mode; modes not listed are taken as text.
constexpr std::array<uint8_t, 0x14> SCREEN_MODE_OF_BIOS_MODE = {
    0, 0,  0,  0,  1, 1, 2, 0,   // 00h-07h
    3, 0,  0,  0,  0, 7, 8, 10,  // 08h-0Fh
    9, 11, 12, 13,               // 10h-13h
};
constexpr uint8_t ALT400_BIOS_MODE = 0x40;
constexpr uint8_t ALT400_SCREEN_MODE = 4;

// Mode 40h lies outside the table and is tested first. 0Dh gives SCREEN 7 and 13h gives 13; 14h
// and above, 40h apart, count as text.
uint8_t screen_mode_of(uint8_t bios_mode) {
    if (bios_mode == ALT400_BIOS_MODE) return ALT400_SCREEN_MODE;
    return bios_mode < SCREEN_MODE_OF_BIOS_MODE.size() ? SCREEN_MODE_OF_BIOS_MODE[bios_mode] : UNKNOWN_SCREEN_MODE;
}

void call_mode_routine(core::Runtime& runtime, const graphics::Modes& modes, ModeRoutine slot) {
    runtime.call_routine(modes.mode_routine(slot));
}

}  // namespace

core::RuntimeState& TextScreen::state() const { return m_runtime.state(); }
platform::VideoBios& TextScreen::bios() const { return m_runtime.machine().video_bios(); }

uint8_t TextScreen::record_byte(uint16_t field) const { return m_modes.record_byte(field); }

uint16_t TextScreen::record_word(uint16_t field) const { return m_modes.record_word(field); }

// SCREEN 0 is the only text mode.
bool TextScreen::text_mode() const { return record_byte(field::SCREEN_MODE) == 0; }

// Fills all eight entries whatever the record's page limit, each product cut to 16 bits. With 446
// paragraphs a page takes 7136 bytes, so page 1 starts at 7136 and page 7 at 49952.
void TextScreen::compute_page_offsets() {
    auto& s = state();
    const uint16_t page_bytes = uint16_t(record_word(field::PAGE_PARAGRAPHS) * 16);
    for (uint16_t page = 0; page < 8; ++page)
        s.set_word_at(uint16_t(core::state::page_offsets + page * 2), uint16_t(page * page_bytes));
}

void TextScreen::reset_cursor_shapes(uint8_t insert_start) {
    auto& s = state();
    // The monochrome shape holds for 25 rows only, as text_set_mode loads the 8-line font for any
    // other height.
    const bool monochrome =
        record_byte(field::HARDWARE_MODE) == MONO_BIOS_MODE && record_byte(field::ROWS) == DEFAULT_ROWS;
    s.set_normal_cursor(monochrome ? MONO_NORMAL_CURSOR : NORMAL_CURSOR);
    // Start line in the high byte, stop line in the low byte. Callers pass the start line, so it
    // survives a mode set while the stop line follows the new mode.
    s.set_insert_cursor(uint16_t(insert_start << 8 | (monochrome ? MONO_CURSOR_STOP_LINE : COLOUR_CURSOR_STOP_LINE)));
    // A low byte of FFh matches no shape, so the next update gives the hardware its shape.
    s.set_shown_cursor(uint16_t(s.shown_cursor() | 0x00FF));
}

// The new record must be selected before this call, because the page offsets are computed from it.
void TextScreen::set_text_dimensions(uint8_t columns, uint8_t rows) {
    auto& s = state();
    s.set_screen_width(columns);
    s.set_device_width(columns);
    s.set_screen_rows(rows);
    s.set_window_top(1);
    // The last row stays outside the window: 25 rows give a window of 1 to 24.
    s.set_window_bottom(uint8_t(rows - 1));
    compute_page_offsets();
    // A mode change wipes whatever cursor was drawn into the picture.
    s.set_graphics_cursor_drawn(0);
}

// Relies on window_top, so after a mode change set_text_dimensions has to run first.
void TextScreen::home_cursor() {
    auto& s = state();
    s.set_cursor_row(s.window_top());
    s.set_cursor_col(1);
    m_graphics.graphics_reset();
    update_cursor();
    key_line_show();
}

void TextScreen::screen_ensure_ready() {
    auto& s = state();
    const uint8_t flags = s.console_flags();
    if (flags & flag::SCREEN_READY) return;
    // The flag is set before the mode routines run, so a nested call returns at once. The local
    // copy still holds the earlier flags for the last-row test below.
    s.set_console_flags(uint8_t(flags | flag::SCREEN_READY));
    if (s.mode_pending()) {
        s.set_mode_pending(0);
        call_mode_routine(m_runtime, m_modes, ModeRoutine::SetMode);
        call_mode_routine(m_runtime, m_modes, ModeRoutine::SetPages);
    }
    // adopt_display has already moved the cursor up from the last row; the matching scroll waits
    // until here, after a pending mode set.
    if (flags & flag::CURSOR_ON_LAST_ROW) scroll_window();
    call_mode_routine(m_runtime, m_modes, ModeRoutine::PaletteInit);
}

// Selects the record that best fits the display as found and fills the state from it. When the two
// differ, the mode set is only noted in mode_pending and left to screen_ensure_ready.
void TextScreen::adopt_display() {
    auto& s = state();
    auto& modes = m_modes;
    auto& data_area = m_runtime.machine().bios().data_area();

    // What the BIOS's current-mode service answers, and its character-generator information.
    const uint8_t found_mode = uint8_t(data_area.video_mode() & BIOS_MODE_MASK);
    const uint8_t found_columns = uint8_t(data_area.video_columns());
    const uint8_t found_page = data_area.active_page();
    platform::Registers font_information;
    font_information.ax() = 0x1130;
    bios().interrupt_10h(font_information);
    // DL holds the number of rows less one: 24 means 25 rows. Zero is taken as no answer and gives
    // the default.
    const uint8_t found_rows = font_information.dl() != 0 ? uint8_t(font_information.dl() + 1) : DEFAULT_ROWS;

    const uint8_t screen_mode = screen_mode_of(found_mode);
    // In the text and SCREEN 1 modes, bit 0 of the BIOS mode serves as the burst: mode 2 gives 0
    // and mode 3 gives 1.
    const uint8_t burst = screen_mode <= 1 ? uint8_t(found_mode & 1) : 0;
    // Tried in order, stopping at the first success: the mode as found, SCREEN 1 with the other
    // burst, then text with burst 1.
    const bool selected = modes.mode_select(screen_mode, burst, found_columns, found_rows) ||
                          (screen_mode == 1 && modes.mode_select(1, uint8_t(burst ^ 1), found_columns, found_rows)) ||
                          modes.mode_select(0, 1, found_columns, found_rows);
    if (!selected) core::raise_error(m_runtime, abi::message::INITIALIZATION_ERROR);

    // The found dimensions the record's width rule accepts stand (43 or 50 text rows); a display
    // found with others is set up afresh in the record's own at the first screen use.
    modes.ask_width_rule(found_columns, found_rows);
    // Read back after the width rule, which may have rewritten the record for taller text.
    const uint8_t columns = record_byte(field::COLUMNS);
    const uint8_t rows = record_byte(field::ROWS);
    set_text_dimensions(columns, rows);
    const uint8_t page = found_page <= record_byte(field::MAX_PAGE) ? found_page : 0;
    s.set_active_page(page);
    s.set_visual_page(page);
    const uint8_t hardware_mode = record_byte(field::HARDWARE_MODE);
    const bool pending = hardware_mode != found_mode || columns != found_columns || rows != found_rows;
    s.set_mode_pending(pending ? 1 : 0);

    s.set_text_attribute(record_byte(field::TEXT_ATTRIBUTE));
    s.set_write_attribute(record_byte(field::TEXT_ATTRIBUTE));
    s.set_foreground(record_byte(field::FOREGROUND));
    s.set_background(record_byte(field::BACKGROUND));
    s.set_border(0);
    s.set_byte_at(core::state::label_attributes, LABEL_ATTRIBUTE_REVERSE);
    s.set_byte_at(uint16_t(core::state::label_attributes + 1), LABEL_ATTRIBUTE_PLAIN);
    s.set_stdout_column(1);

    s.set_startup_screen_mode(record_byte(field::SCREEN_MODE));
    s.set_startup_burst(record_byte(field::BURST));
    // The dimensions kept for the restore are those found, not the record's, so that termination
    // asks for what the display had at start-up.
    s.set_startup_columns(found_columns);
    s.set_startup_rows(found_rows);
    s.set_startup_active_page(page);
    s.set_startup_visual_page(page);
    reset_cursor_shapes(uint8_t(INSERT_CURSOR >> 8));

    const platform::CursorState cursor = bios().cursor(found_page);
    const bool upside_down = cursor.start_line > cursor.end_line;
    // A start line below the end line is no shape worth restoring, so the normal cursor, set just
    // above by reset_cursor_shapes, takes its place.
    s.set_startup_cursor_shape(upside_down ? s.normal_cursor() : uint16_t(cursor.start_line << 8 | cursor.end_line));

    uint8_t row = 1, column = 1;
    // The found position counts only if the text display stays as it is; a pending mode set or a
    // graphics mode starts at row 1, column 1.
    if (!pending && text_mode()) {
        row = uint8_t(cursor.row + 1);
        column = uint8_t(cursor.column + 1);
    }
    // The last row is outside the window, so a cursor found on row 25 of 25 goes to 24 and the
    // flag asks for the scroll at first use.
    if (row == s.screen_rows()) {
        --row;
        s.set_console_flags(uint8_t(s.console_flags() | flag::CURSOR_ON_LAST_ROW));
    }
    s.set_cursor_row(row);
    s.set_cursor_col(column);
    m_graphics.graphics_reset();
}

void TextScreen::restore_startup_screen() {
    auto& s = state();
    // If the screen was never made ready, the routines here have not changed the display, and
    // there is nothing to put back.
    if (!(s.console_flags() & flag::SCREEN_READY)) return;
    auto& modes = m_modes;
    const bool same_mode = record_byte(field::SCREEN_MODE) == s.startup_screen_mode() &&
                           record_byte(field::BURST) == s.startup_burst() && s.screen_width() == s.startup_columns() &&
                           s.screen_rows() == s.startup_rows();
    const bool same_pages = s.active_page() == s.startup_active_page() && s.visual_page() == s.startup_visual_page();
    if (!same_mode &&
        modes.mode_select(s.startup_screen_mode(), s.startup_burst(), s.startup_columns(), s.startup_rows())) {
        modes.ask_width_rule(s.startup_columns(), s.startup_rows());
        set_text_dimensions(record_byte(field::COLUMNS), record_byte(field::ROWS));
        // The row count is compared as well, because 25 and 43 text rows can share one BIOS mode;
        // the mode alone would miss that difference.
        if (record_byte(field::HARDWARE_MODE) !=
                (m_runtime.machine().bios().data_area().video_mode() & BIOS_MODE_MASK) ||
            record_byte(field::ROWS) != bios().rows()) {
            call_mode_routine(m_runtime, m_modes, ModeRoutine::SetMode);
            call_mode_routine(m_runtime, m_modes, ModeRoutine::PaletteInit);
        }
    }
    if (!same_mode || !same_pages) {
        // If the startup mode could not be selected, the current record stays, so the saved pages
        // are held to its limit before SetPages shows them.
        s.set_active_page(std::min(s.startup_active_page(), record_byte(field::MAX_PAGE)));
        s.set_visual_page(std::min(s.startup_visual_page(), record_byte(field::MAX_PAGE)));
        call_mode_routine(m_runtime, m_modes, ModeRoutine::SetPages);
    }
    if (text_mode()) {
        const uint16_t shape = s.startup_cursor_shape();
        bios().set_cursor_shape(uint8_t(shape >> 8), uint8_t(shape));
        // Keeps the record of the shown shape in step with what the hardware was just given.
        s.set_shown_cursor(shape);
    }
}

}  // namespace basrun::console
