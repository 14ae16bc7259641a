// Text services: cursor, scrolling, characters, teletype output and strings. In graphics
// modes the characters are drawn with the ROM font (video_bios_graphics.cpp).

#include <algorithm>

#include "platform/bios/bios_data_area.h"
#include "platform/bios/video_bios.h"
#include "platform/ports.h"

namespace basrun::platform {

namespace {

constexpr uint8_t BELL = 0x07;
constexpr uint8_t BACKSPACE = 0x08;
constexpr uint8_t LINE_FEED = 0x0A;
constexpr uint8_t CARRIAGE_RETURN = 0x0D;

}  // namespace

// Each cell takes two bytes, the character and then its attribute. With 80 columns, row 1, column
// 5 lies (80 + 5) * 2 = 170 bytes into its page. Row and column are not checked here, and the
// result wraps at 16 bits.
uint16_t VideoBios::text_offset(uint8_t page, uint8_t row, uint8_t column) const {
    return uint16_t(page * m_page_bytes + (row * m_mode->columns + column) * 2);
}

void VideoBios::update_hardware_cursor() {
    if (!is_text_mode()) return;
    const CursorState state = cursor(active_page());
    // The CRTC counts cells rather than bytes, hence the halving. On page 0 with 80 columns, row
    // 1, column 5 gives 85, sent as high byte 0x00 and low byte 0x55.
    const uint16_t location = uint16_t(text_offset(active_page(), state.row, state.column) / 2);
    write_crtc(0x0E, uint8_t(location >> 8));
    write_crtc(0x0F, uint8_t(location));
}

void VideoBios::scroll(ScrollDirection direction, uint8_t lines, uint8_t attribute, TextWindow window) {
    scroll_page(active_page(), direction, lines, attribute, window);
}

void VideoBios::scroll_page(uint8_t page, ScrollDirection direction, uint8_t lines, uint8_t attribute,
                            TextWindow window) {
    // Only the right and bottom edges are clipped. A window that starts beyond the screen then has
    // its edges crossed and is dropped below. From there on the window has at least one cell and
    // `lines` is within 1..height, which scroll_text() relies on.
    window.right = std::min<uint8_t>(window.right, uint8_t(m_mode->columns - 1));
    window.bottom = std::min<uint8_t>(window.bottom, uint8_t(m_rows - 1));
    if (window.top > window.bottom || window.left > window.right) return;
    const uint8_t height = uint8_t(window.bottom - window.top + 1);
    if (lines == 0 || lines > height) lines = height;  // 0 clears the window
    if (is_text_mode())
        scroll_text(page, direction, lines, attribute, window);
    else
        scroll_graphics(page, direction, lines, attribute, window);
}

// Moves height - lines rows and blanks the rest. Scrolling rows 0 to 24 up by one copies row 1 to
// 0 through 24 to 23, then blanks row 24.
void VideoBios::scroll_text(uint8_t page, ScrollDirection direction, uint8_t lines, uint8_t attribute,
                            TextWindow window) {
    const uint16_t segment = m_mode->segment;
    const uint8_t height = uint8_t(window.bottom - window.top + 1);
    const uint16_t cells = uint16_t(window.right - window.left + 1);
    if (lines < height) charge_steps(uint32_t(height - lines) * cells);
    // Each row must be read before another is copied over it, so the walk starts at the edge the
    // text moves towards. The opposite order would repeat the same rows through the window.
    for (uint8_t step = 0; step + lines < height; ++step) {
        // Up: rows fill from the top; down: from the bottom.
        const uint8_t row =
            direction == ScrollDirection::Up ? uint8_t(window.top + step) : uint8_t(window.bottom - step);
        const uint8_t source = direction == ScrollDirection::Up ? uint8_t(row + lines) : uint8_t(row - lines);
        m_memory.copy_bytes(segment, text_offset(page, row, window.left), text_offset(page, source, window.left),
                            uint16_t(cells * 2));
    }
    const uint8_t first_blank = direction == ScrollDirection::Up ? uint8_t(window.bottom - lines + 1) : window.top;
    // The right edge is at most the last column, so this width implies that `left` is 0.
    if (cells == m_mode->columns) {
        // Whole rows lie one after another.
        fill_text_cells(text_offset(page, first_blank, 0), uint32_t(lines) * cells, ' ', attribute);
        return;
    }
    for (uint8_t row = first_blank; row < first_blank + lines; ++row)
        fill_text_cells(text_offset(page, row, window.left), cells, ' ', attribute);
}

// `cells` must be at least 1, as the first cell is written without a test. The repeat needs
// copy_bytes() to work upwards, each cell being read after it was filled: three cells at offset 0
// are one write and a copy of 4 bytes from 0 to 2.
void VideoBios::fill_text_cells(uint16_t offset, uint32_t cells, uint8_t character, uint8_t attribute) {
    // The first cell, then a copy onto itself one cell on repeats it: one block operation of the
    // memory behind the page.
    charge_steps(cells);
    m_memory.write8(m_mode->segment, offset, character);
    m_memory.write8(m_mode->segment, uint16_t(offset + 1), attribute);
    if (cells > 1) m_memory.copy_bytes(m_mode->segment, uint16_t(offset + 2), offset, uint16_t((cells - 1) * 2));
}

CharacterCell VideoBios::read_character(uint8_t page) {
    const CursorState state = cursor(page);
    if (is_text_mode()) {
        const uint16_t cell = m_memory.read16(m_mode->segment, text_offset(page, state.row, state.column));
        charge_steps(1);
        return {uint8_t(cell), uint8_t(cell >> 8)};
    }
    // A graphics mode stores no character codes, so the glyph is recognised from the screen.
    // Character 0 stands for no match, and the attribute is always 0.
    return {match_glyph(page, state.row, state.column).value_or(0), 0};
}

void VideoBios::write_character(uint8_t page, uint8_t character, uint8_t attribute, uint16_t count,
                                WithAttribute with_attribute) {
    if (page >= BiosDataArea::VIDEO_PAGE_SLOTS) return;
    const CursorState state = cursor(page);
    uint32_t position = uint32_t(state.row) * m_mode->columns + state.column;
    // The run continues onto following rows but stops at the end of the screen. At row 24, column
    // 78 of 80 by 25, a count of 10 gives position 1998 and end 2000: two cells. The cursor stays
    // where it is.
    const uint32_t end = std::min<uint32_t>(position + count, uint32_t(m_mode->columns) * m_rows);
    // Cells follow one another across row ends, so one fill covers the whole run. The test on
    // `end` keeps out a count of zero and a cursor beyond the screen, where the subtraction would
    // wrap.
    if (is_text_mode() && with_attribute == WithAttribute::Yes && end > position) {
        fill_text_cells(text_offset(page, state.row, state.column), end - position, character, attribute);
        return;
    }
    if (is_text_mode() && end > position) charge_steps(end - position);
    for (; position < end; ++position) {
        const uint8_t row = uint8_t(position / m_mode->columns);
        const uint8_t column = uint8_t(position % m_mode->columns);
        if (!is_text_mode()) {
            draw_glyph(page, row, column, character, attribute);
            continue;
        }
        const uint16_t offset = text_offset(page, row, column);
        m_memory.write8(m_mode->segment, offset, character);
        if (with_attribute == WithAttribute::Yes) m_memory.write8(m_mode->segment, uint16_t(offset + 1), attribute);
    }
}

// Moves straight down and keeps the column. On the last row the cursor stays put and the page
// scrolls up beneath it.
void VideoBios::new_line(uint8_t page) {
    const CursorState state = cursor(page);
    if (state.row + 1 < m_rows) {
        set_cursor_position(page, uint8_t(state.row + 1), state.column);
        return;
    }
    // The new bottom line takes the attribute under the cursor, so a coloured screen stays so.
    const uint8_t fill =
        is_text_mode() ? m_memory.read8(m_mode->segment, uint16_t(text_offset(page, state.row, state.column) + 1)) : 0;
    scroll_page(page, ScrollDirection::Up, 1, fill, {0, 0, uint8_t(m_rows - 1), uint8_t(m_mode->columns - 1)});
}

// In text modes the cell keeps the attribute it already has and `colour` goes unused; in graphics
// modes the glyph is drawn in `colour`.
void VideoBios::teletype(uint8_t character, uint8_t colour) {
    put_character(active_page(), character, colour, is_text_mode() ? WithAttribute::No : WithAttribute::Yes);
}

// One character of teletype output or of a string, at the page's cursor.
void VideoBios::put_character(uint8_t page, uint8_t character, uint8_t attribute, WithAttribute with_attribute) {
    charge_steps(1);
    const CursorState state = cursor(page);
    switch (character) {
        case BELL: return;  // the speaker belongs to the timer; the console rings it
        case BACKSPACE:
            // Only moves the cursor: nothing is erased, and it stops at column 0 instead of going
            // back to the row above.
            if (state.column > 0) set_cursor_position(page, state.row, uint8_t(state.column - 1));
            return;
        case CARRIAGE_RETURN: set_cursor_position(page, state.row, 0); return;
        case LINE_FEED: new_line(page); return;
        default: break;
    }
    write_character(page, character, attribute, 1, with_attribute);
    if (state.column + 1 < m_mode->columns) {
        set_cursor_position(page, state.row, uint8_t(state.column + 1));
        return;
    }
    // The wrap happens as soon as the last column is filled, so a character in the bottom right
    // corner scrolls the page. Column 0 must be set first, because new_line() reads the cursor
    // again for both the column and the fill attribute.
    set_cursor_position(page, state.row, 0);
    new_line(page);
}

void VideoBios::write_string(uint8_t page, uint8_t row, uint8_t column, std::span<const uint8_t> text,
                             StringFormat format, uint8_t attribute, CursorUpdate update) {
    if (page >= BiosDataArea::VIDEO_PAGE_SLOTS) return;
    const CursorState was = cursor(page);
    set_cursor_position(page, row, column);
    const size_t step = format == StringFormat::Characters ? 1 : 2;
    // An odd last byte in the format with attributes is ignored: five bytes give two cells.
    // Control characters act here as they do in teletype output.
    for (size_t index = 0; index + step <= text.size(); index += step) {
        const uint8_t cell_attribute = format == StringFormat::Characters ? attribute : text[index + 1];
        put_character(page, text[index], cell_attribute, WithAttribute::Yes);
    }
    // Goes back to the old screen position, even if the text scrolled the page in the meantime.
    if (update == CursorUpdate::Keep) set_cursor_position(page, was.row, was.column);
}

}  // namespace basrun::platform
