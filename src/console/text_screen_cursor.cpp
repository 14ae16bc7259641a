// The cursor. Text modes have the hardware's, reprogrammed only when its shape changes; graphics
// modes have none, so the line editor's cursor is drawn there by exclusive-or: a full block for
// the normal shape, a lower half block for the insert shape, and drawing it again removes it.
//
//   CRT controller 3D4h (index) / 3D5h (data): register 0Ah cursor start line

#include <algorithm>

#include "console/text_screen.h"
#include "core/runtime.h"
#include "graphics/adapter_probe.h"
#include "graphics/mode_records.h"
#include "platform/bios/bios_data_area.h"
#include "platform/bios/video_bios.h"
#include "platform/bios/video_bios_rom.h"
#include "platform/machine.h"
#include "platform/ports.h"

namespace basrun::console {

namespace {

namespace field = graphics::mode_field;

constexpr uint16_t CRTC_INDEX_PORT = 0x3D4;
constexpr uint16_t CRTC_DATA_PORT = 0x3D5;
constexpr uint8_t CRTC_CURSOR_START = 0x0A;
constexpr uint8_t CURSOR_OFF_BIT = 0x20;
constexpr uint8_t STANDARD_ROWS = 25;

constexpr uint8_t FULL_BLOCK = 0xDB;
constexpr uint8_t LOWER_HALF_BLOCK = 0xDC;
constexpr uint8_t XOR_COLOUR = 0x80;
// The two cursor glyphs the CGA graphics modes and the 640 x 400 mode are given for the time
// of the drawing: 80h the lower half, 81h the full block.
constexpr uint8_t GLYPH_LOWER_HALF = 0x80;
constexpr uint8_t GLYPH_FULL = 0x81;
constexpr uint8_t CGA_CURSOR_ATTRIBUTE = 0x87;
constexpr uint8_t ALT400_CURSOR_ATTRIBUTE = 0x81;
constexpr uint8_t GRAPHICS_FONT_UPPER_VECTOR = 0x1F;
constexpr uint16_t ALT400_CHARACTER_TABLE = 0x84;  // BIOS data area: far address of the descriptor

constexpr uint8_t CGA_CURSOR_GLYPHS[16] = {
    0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF,  // 80h
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  // 81h
};
constexpr uint8_t ALT400_CURSOR_GLYPHS[32] = {
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  // 80h
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  // 81h
};

// How a graphics mode draws the cursor, by BIOS mode.
enum class CursorDrawing : uint8_t { VideoMemory, BiosBlock, CgaGlyphs, Alt400Glyphs };

constexpr uint8_t LINEAR_256_BIOS_MODE = 0x13;
constexpr uint8_t ALT400_BIOS_MODE = 0x40;
constexpr uint8_t FIRST_CGA_GRAPHICS_MODE = 0x04;
constexpr uint8_t LAST_CGA_GRAPHICS_MODE = 0x06;

CursorDrawing drawing_for(uint8_t bios_mode) {
    if (bios_mode == LINEAR_256_BIOS_MODE) return CursorDrawing::VideoMemory;
    if (bios_mode == ALT400_BIOS_MODE) return CursorDrawing::Alt400Glyphs;
    if (bios_mode >= FIRST_CGA_GRAPHICS_MODE && bios_mode <= LAST_CGA_GRAPHICS_MODE) return CursorDrawing::CgaGlyphs;
    return CursorDrawing::BiosBlock;
}

constexpr uint16_t LINEAR_256_ROW_BYTES = 320;
constexpr uint8_t CELL_LINES = 8;

bool visible(uint16_t shape) { return ((shape >> 8) & CURSOR_OFF_BIT) == 0; }

}  // namespace

void TextScreen::bind_routines() {
    m_cga_cursor_glyphs = m_runtime.place_constant(CGA_CURSOR_GLYPHS);
    const platform::FarAddress glyphs = m_runtime.place_constant(ALT400_CURSOR_GLYPHS);
    std::array<uint8_t, platform::CHARACTER_TABLE_SIZE> descriptor{};
    descriptor[0] = platform::CHARACTER_TABLE_MARK;
    descriptor[platform::CHARACTER_TABLE_GLYPHS] = uint8_t(glyphs.offset);
    descriptor[platform::CHARACTER_TABLE_GLYPHS + 1] = uint8_t(glyphs.offset >> 8);
    descriptor[platform::CHARACTER_TABLE_GLYPHS + 2] = uint8_t(glyphs.segment);
    descriptor[platform::CHARACTER_TABLE_GLYPHS + 3] = uint8_t(glyphs.segment >> 8);
    m_alt400_cursor_descriptor = m_runtime.place_constant(descriptor);
}

void TextScreen::update_cursor() {
    const auto& s = state();
    const bool shown =
        s.cursor_visible() == 1 && text_mode() && !(s.console_flags() & core::console_flag::KEY_LINE_DRAWING);
    const uint16_t shape = shown ? s.normal_cursor() : CURSOR_HIDDEN;
    const uint8_t column = std::min(s.cursor_col(), s.screen_width());
    set_cursor(s.cursor_row(), column, shape);
}

void TextScreen::set_cursor(uint8_t row, uint8_t column, uint16_t shape) {
    if (!text_mode()) {
        set_graphics_cursor(row, column, shape);
        return;
    }
    auto& s = state();
    auto& video = bios();
    video.set_cursor_position(s.active_page(), uint8_t(row - 1), uint8_t(column - 1));
    if (shape == s.shown_cursor()) return;
    const uint8_t start = uint8_t(shape >> 8);
    video.set_cursor_shape(start, uint8_t(shape));
    // The EGA BIOS remaps cursor lines for its own 25-row cells; any other height takes the
    // start line as given.
    if ((s.adapter_kind() & graphics::adapter_kind::EGA) && s.screen_rows() != STANDARD_ROWS && visible(shape)) {
        auto& ports = m_runtime.machine().ports();
        ports.out8(CRTC_INDEX_PORT, CRTC_CURSOR_START);
        ports.out8(CRTC_DATA_PORT, start);
    }
    s.set_shown_cursor(shape);
}

void TextScreen::set_graphics_cursor(uint8_t row, uint8_t column, uint16_t shape) {
    auto& s = state();
    remove_graphics_cursor();
    bios().set_cursor_position(s.active_page(), uint8_t(row - 1), uint8_t(column - 1));
    if (visible(shape)) {
        toggle_graphics_cursor(row, column, shape);
        s.set_graphics_cursor_drawn(1);
        s.set_graphics_cursor_row(row);
        s.set_graphics_cursor_col(column);
        s.set_graphics_cursor_shape(shape);
    }
    s.set_shown_cursor(shape);
}

void TextScreen::remove_graphics_cursor() {
    auto& s = state();
    if (!s.graphics_cursor_drawn()) return;
    s.set_graphics_cursor_drawn(0);
    toggle_graphics_cursor(s.graphics_cursor_row(), s.graphics_cursor_col(), s.graphics_cursor_shape());
    s.set_shown_cursor(CURSOR_HIDDEN);
}

// Draws the cursor glyph by exclusive-or at (row, column): drawn twice, it is gone.
void TextScreen::toggle_graphics_cursor(uint8_t row, uint8_t column, uint16_t shape) {
    auto& s = state();
    auto& memory = m_runtime.memory();
    auto& video = bios();
    const bool insert = shape == s.insert_cursor();
    const uint8_t page = s.active_page();
    const uint8_t colour = record_byte(field::GRAPHICS_TEXT_COLOUR);
    const auto write_glyph = [&](uint8_t character, uint8_t attribute) {
        const platform::CursorState kept = video.cursor(page);
        video.set_cursor_position(page, uint8_t(row - 1), uint8_t(column - 1));
        video.write_character(page, character, attribute, 1, platform::WithAttribute::Yes);
        video.set_cursor_position(page, kept.row, kept.column);
    };
    switch (drawing_for(record_byte(field::HARDWARE_MODE))) {
        case CursorDrawing::VideoMemory: {
            const uint16_t segment = record_word(field::PAGE0_SEGMENT);
            const uint8_t first_line = insert ? CELL_LINES / 2 : 0;
            for (uint8_t line = first_line; line < CELL_LINES; ++line) {
                const uint16_t y = uint16_t((row - 1) * CELL_LINES + line);
                for (uint16_t x = uint16_t((column - 1) * 8); x < column * 8; ++x) {
                    const uint16_t at = uint16_t(y * LINEAR_256_ROW_BYTES + x);
                    memory.write8(segment, at, uint8_t(memory.read8(segment, at) ^ colour));
                }
            }
            break;
        }
        case CursorDrawing::BiosBlock:
            write_glyph(insert ? LOWER_HALF_BLOCK : FULL_BLOCK, uint8_t(colour | XOR_COLOUR));
            break;
        case CursorDrawing::CgaGlyphs: {
            const uint16_t vector = GRAPHICS_FONT_UPPER_VECTOR * 4;
            const platform::FarAddress kept = memory.read_far(0, vector);
            memory.write_far(0, vector, m_cga_cursor_glyphs);
            write_glyph(insert ? GLYPH_LOWER_HALF : GLYPH_FULL, CGA_CURSOR_ATTRIBUTE);
            memory.write_far(0, vector, kept);
            break;
        }
        case CursorDrawing::Alt400Glyphs: {
            const platform::FarAddress kept = memory.read_far(platform::BIOS_DATA_SEGMENT, ALT400_CHARACTER_TABLE);
            memory.write_far(platform::BIOS_DATA_SEGMENT, ALT400_CHARACTER_TABLE, m_alt400_cursor_descriptor);
            write_glyph(insert ? GLYPH_LOWER_HALF : GLYPH_FULL, ALT400_CURSOR_ATTRIBUTE);
            memory.write_far(platform::BIOS_DATA_SEGMENT, ALT400_CHARACTER_TABLE, kept);
            break;
        }
    }
}

}  // namespace basrun::console
