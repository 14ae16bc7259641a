// Text services: cursor, scrolling, characters and teletype output. In graphics modes the
// characters are drawn with the ROM font (video_bios_graphics.cpp).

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

uint16_t VideoBios::text_offset(uint8_t page, uint8_t row, uint8_t column) const {
    return uint16_t(page * m_mode->page_bytes + (row * m_mode->columns + column) * 2);
}

void VideoBios::update_hardware_cursor() {
    if (!is_text_mode()) return;
    const CursorState state = cursor(active_page());
    const uint16_t location = uint16_t(text_offset(active_page(), state.row, state.column) / 2);
    write_crtc(0x0E, uint8_t(location >> 8));
    write_crtc(0x0F, uint8_t(location));
}

bool VideoBios::load_text_font(uint8_t height) {
    if (!is_ega_family() || !is_text_mode() || (height != 8 && height != 14 && height != 16)) return false;
    const uint16_t lines = uint16_t(m_mode->rows * character_height_for(*m_mode, m_config));
    const uint8_t rows = uint8_t(lines / height);
    write_crtc(0x09, uint8_t(height - 1));
    m_rows = rows;
    m_data_area.set_video_rows_minus_1(uint8_t(rows - 1));
    m_data_area.set_character_height(height);
    m_data_area.set_video_page_size(uint16_t(((rows * m_mode->columns * 2) + 0xFF) & ~0xFF));
    set_cursor_shape(uint8_t(height - 2), uint8_t(height - 1));
    return true;
}

void VideoBios::scroll(ScrollDirection direction, uint8_t lines, uint8_t attribute, TextWindow window) {
    window.right = std::min<uint8_t>(window.right, uint8_t(m_mode->columns - 1));
    window.bottom = std::min<uint8_t>(window.bottom, uint8_t(m_rows - 1));
    if (window.top > window.bottom || window.left > window.right) return;
    const uint8_t height = uint8_t(window.bottom - window.top + 1);
    if (lines == 0 || lines > height) lines = height;  // 0 clears the window
    if (is_text_mode()) scroll_text(direction, lines, attribute, window);
    else scroll_graphics(direction, lines, attribute, window);
}

void VideoBios::scroll_text(ScrollDirection direction, uint8_t lines, uint8_t attribute, TextWindow window) {
    const uint8_t page = active_page();
    const uint16_t segment = m_mode->segment;
    const uint8_t height = uint8_t(window.bottom - window.top + 1);
    for (uint8_t step = 0; step < height; ++step) {
        // Up: rows fill from the top; down: from the bottom.
        const uint8_t row = direction == ScrollDirection::Up ? uint8_t(window.top + step) : uint8_t(window.bottom - step);
        const bool blank = step + lines >= height;
        const uint8_t source = direction == ScrollDirection::Up ? uint8_t(row + lines) : uint8_t(row - lines);
        for (uint8_t column = window.left; column <= window.right; ++column) {
            const uint16_t cell = blank ? uint16_t(attribute << 8 | ' ')
                                        : m_memory.read16(segment, text_offset(page, source, column));
            m_memory.write16(segment, text_offset(page, row, column), cell);
        }
    }
}

CharacterCell VideoBios::read_character(uint8_t page) {
    const CursorState state = cursor(page);
    if (is_text_mode()) {
        const uint16_t cell = m_memory.read16(m_mode->segment, text_offset(page, state.row, state.column));
        return {uint8_t(cell), uint8_t(cell >> 8)};
    }
    return {match_glyph(page, state.row, state.column).value_or(0), 0};
}

void VideoBios::write_character(uint8_t page, uint8_t character, uint8_t attribute, uint16_t count,
                                WithAttribute with_attribute) {
    if (page >= BiosDataArea::VIDEO_PAGE_SLOTS) return;
    const CursorState state = cursor(page);
    uint32_t position = uint32_t(state.row) * m_mode->columns + state.column;
    const uint32_t end = std::min<uint32_t>(position + count, uint32_t(m_mode->columns) * m_rows);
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

void VideoBios::new_line(uint8_t page, uint8_t colour) {
    const CursorState state = cursor(page);
    if (state.row + 1 < m_rows) {
        set_cursor_position(page, uint8_t(state.row + 1), state.column);
        return;
    }
    // The new bottom line takes the attribute under the cursor, so a coloured screen stays so.
    uint8_t fill = colour;
    if (is_text_mode()) fill = m_memory.read8(m_mode->segment, uint16_t(text_offset(page, state.row, state.column) + 1));
    else fill = 0;
    scroll(ScrollDirection::Up, 1, fill, {0, 0, uint8_t(m_rows - 1), uint8_t(m_mode->columns - 1)});
}

void VideoBios::teletype(uint8_t character, uint8_t colour) {
    const uint8_t page = active_page();
    const CursorState state = cursor(page);
    switch (character) {
    case BELL: return;  // the speaker belongs to the timer; the console rings it
    case BACKSPACE:
        if (state.column > 0) set_cursor_position(page, state.row, uint8_t(state.column - 1));
        return;
    case CARRIAGE_RETURN: set_cursor_position(page, state.row, 0); return;
    case LINE_FEED: new_line(page, colour); return;
    default: break;
    }
    write_character(page, character, colour, 1, is_text_mode() ? WithAttribute::No : WithAttribute::Yes);
    if (state.column + 1 < m_mode->columns) {
        set_cursor_position(page, state.row, uint8_t(state.column + 1));
        return;
    }
    set_cursor_position(page, state.row, 0);
    new_line(page, colour);
}

}  // namespace basrun::platform
