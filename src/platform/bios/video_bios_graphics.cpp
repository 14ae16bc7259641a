// Graphics services: pixels per memory layout, characters drawn with the ROM font, and
// scrolling by character rows.

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "platform/bios/bios_data_area.h"
#include "platform/bios/video_bios.h"
#include "platform/devices/video/colour_graphics_adapter.h"
#include "platform/devices/video/ega_vga_adapter.h"
#include "platform/devices/video/hercules_adapter.h"
#include "platform/ports.h"

namespace basrun::platform {

namespace {

constexpr uint8_t XOR_COLOUR = 0x80;
constexpr uint16_t CGA_ODD_BANK = 0x2000;
constexpr uint16_t FOUR_BANK_STEP = 0x2000;
constexpr uint16_t CGA_ROW_BYTES = 80;
constexpr uint8_t UPPER_HALF = 0x80;
constexpr uint8_t CGA_GLYPH_HEIGHT = 8;
constexpr uint8_t CHARACTER_TABLE_GLYPH_HEIGHT = 16;

struct BitPosition {
    uint16_t offset;
    uint8_t shift;  // of the pixel's lowest bit within the byte
};

BitPosition packed_position(const VideoMode& mode, uint8_t page, uint16_t x, uint16_t y) {
    switch (mode.layout) {
        case VideoLayout::CgaGraphics: {
            const uint16_t pixels_per_byte = uint16_t(8 / mode.bits_per_pixel);
            const uint16_t offset = uint16_t((y & 1) * CGA_ODD_BANK + (y >> 1) * CGA_ROW_BYTES + x / pixels_per_byte);
            return {offset, uint8_t((pixels_per_byte - 1 - x % pixels_per_byte) * mode.bits_per_pixel)};
        }
        case VideoLayout::FourBank:
            return {uint16_t(page * mode.page_bytes + (y & 3) * FOUR_BANK_STEP + (y >> 2) * (mode.width / 8) + x / 8),
                    uint8_t(7 - x % 8)};
        default: return {uint16_t(page * mode.page_bytes + y * (mode.width / 8) + x / 8), uint8_t(7 - x % 8)};
    }
}

}  // namespace

void VideoBios::write_pixel(uint8_t page, uint16_t x, uint16_t y, uint8_t colour) {
    charge_steps(1);
    if (is_text_mode() || x >= m_mode->width || y >= m_mode->height) return;
    const uint16_t segment = m_mode->segment;
    if (m_mode->layout == VideoLayout::Linear256) {
        m_memory.write8(segment, uint16_t(y * m_mode->width + x), colour);
        return;
    }
    const BitPosition at = packed_position(*m_mode, page, x, y);
    if (m_mode->layout == VideoLayout::Planar) {
        // Write mode 2 puts the colour's bits into the planes; the bit mask picks the pixel
        // and the latches, loaded by the read, keep its neighbours.
        const uint8_t function = (colour & XOR_COLOUR) != 0 ? 0x18 : 0x00;
        const std::array<std::pair<uint8_t, uint8_t>, 3> setup = {
            {{0x05, 0x02}, {0x03, function}, {0x08, uint8_t(1 << at.shift)}}};
        for (const auto& [index, value] : setup) {
            m_ports.out8(GraphicsController::INDEX_PORT, index);
            m_ports.out8(GraphicsController::DATA_PORT, value);
        }
        m_ports.out8(Sequencer::INDEX_PORT, 0x02);
        m_ports.out8(Sequencer::DATA_PORT, 0x0F);
        // Chained planes see colour bits 0 and 2 at even bytes, 1 and 3 at odd ones: give
        // both the same two bits.
        const uint8_t planes_colour =
            chained_planes(*m_mode) ? uint8_t((colour & 0x05) | (colour & 0x05) << 1) : uint8_t(colour & 0x0F);
        m_memory.read8(segment, at.offset);
        m_memory.write8(segment, at.offset, planes_colour);
        const std::array<std::pair<uint8_t, uint8_t>, 3> restore = {{{0x05, 0x00}, {0x03, 0x00}, {0x08, 0xFF}}};
        for (const auto& [index, value] : restore) {
            m_ports.out8(GraphicsController::INDEX_PORT, index);
            m_ports.out8(GraphicsController::DATA_PORT, value);
        }
        return;
    }
    const uint8_t pixel_mask = uint8_t((1 << m_mode->bits_per_pixel) - 1);
    const uint8_t mask = uint8_t(pixel_mask << at.shift);
    const uint8_t value = uint8_t((colour & pixel_mask) << at.shift);
    const uint8_t old = m_memory.read8(segment, at.offset);
    const uint8_t updated = (colour & XOR_COLOUR) != 0 ? uint8_t(old ^ value) : uint8_t((old & ~mask) | value);
    m_memory.write8(segment, at.offset, updated);
}

uint8_t VideoBios::read_pixel(uint8_t page, uint16_t x, uint16_t y) {
    charge_steps(1);
    if (is_text_mode() || x >= m_mode->width || y >= m_mode->height) return 0;
    const uint16_t segment = m_mode->segment;
    if (m_mode->layout == VideoLayout::Linear256) return m_memory.read8(segment, uint16_t(y * m_mode->width + x));
    const BitPosition at = packed_position(*m_mode, page, x, y);
    if (m_mode->layout == VideoLayout::Planar) {
        uint8_t colour = 0;
        // Chained: read maps 0 and 2 answer from the pair the byte's parity selects.
        const uint8_t step = chained_planes(*m_mode) ? 2 : 1;
        for (uint8_t plane = 0; plane < 4; plane = uint8_t(plane + step)) {
            m_ports.out8(GraphicsController::INDEX_PORT, 0x04);
            m_ports.out8(GraphicsController::DATA_PORT, plane);
            colour |= uint8_t((m_memory.read8(segment, at.offset) >> at.shift & 1) << plane);
        }
        m_ports.out8(GraphicsController::INDEX_PORT, 0x04);
        m_ports.out8(GraphicsController::DATA_PORT, 0x00);
        return colour;
    }
    const uint8_t pixel_mask = uint8_t((1 << m_mode->bits_per_pixel) - 1);
    return uint8_t(m_memory.read8(segment, at.offset) >> at.shift & pixel_mask);
}

// Where a character's glyph rows start. The 200-line CGA modes take characters 80h-FFh from
// the table INT 1Fh points at and mode 40h from its character-table descriptor, so a program
// can give those characters glyphs of its own; everything else comes from INT 43h's font.
FarAddress VideoBios::glyph_address(uint8_t character) const {
    if (character >= UPPER_HALF && m_mode->layout == VideoLayout::CgaGraphics) {
        const FarAddress upper = m_memory.read_far(0, FONT_UPPER_VECTOR * 4);
        return {upper.segment, uint16_t(upper.offset + (character - UPPER_HALF) * CGA_GLYPH_HEIGHT)};
    }
    if (character >= UPPER_HALF && uses_character_table()) {
        const FarAddress table = character_table();
        const FarAddress glyphs = m_memory.read_far(table.segment, uint16_t(table.offset + CHARACTER_TABLE_GLYPHS));
        return {glyphs.segment, uint16_t(glyphs.offset + (character - UPPER_HALF) * CHARACTER_TABLE_GLYPH_HEIGHT)};
    }
    const FarAddress font = m_memory.read_far(0, GRAPHICS_FONT_VECTOR * 4);
    return {font.segment, uint16_t(font.offset + character * m_character_height)};
}

void VideoBios::draw_glyph(uint8_t page, uint8_t row, uint8_t column, uint8_t character, uint8_t colour) {
    const uint8_t height = m_character_height;
    const FarAddress glyph = glyph_address(character);
    const uint16_t top = uint16_t(row * height);
    const uint16_t left = uint16_t(column * 8);
    const bool exclusive = (colour & XOR_COLOUR) != 0 && m_mode->layout != VideoLayout::Linear256;
    if (m_mode->layout == VideoLayout::Planar && !chained_planes(*m_mode)) {
        // Lines below the screen (more rows than the mode's lines hold) are not drawn.
        const uint8_t lines = uint8_t(std::clamp<int>(m_mode->height - top, 0, height));
        draw_planar_glyph(uint16_t(scan_line_offset(page, top) + column), lines, glyph, colour, exclusive);
        return;
    }
    for (uint8_t line = 0; line < height; ++line) {
        const uint8_t bits = m_memory.read8(glyph.segment, uint16_t(glyph.offset + line));
        for (uint8_t dot = 0; dot < 8; ++dot) {
            const bool on = (bits >> (7 - dot) & 1) != 0;
            if (exclusive && !on) continue;
            write_pixel(page, uint16_t(left + dot), uint16_t(top + line), on ? colour : 0);
        }
    }
}

// A glyph line is one byte of each plane: the plane takes the glyph's bits where the colour has
// its bit, and nothing (or, XORed, stays as it was) where not.
void VideoBios::draw_planar_glyph(uint16_t offset, uint8_t lines, FarAddress glyph, uint8_t colour, bool exclusive) {
    const uint16_t segment = m_mode->segment;
    const uint16_t line_bytes = uint16_t(m_mode->width / 8);
    charge_steps(uint32_t(lines) * PLANE_COUNT);
    write_graphics(GraphicsController::MODE, 0x00);
    write_graphics(GraphicsController::ENABLE_SET_RESET, 0x00);
    write_graphics(GraphicsController::DATA_ROTATE, exclusive ? 0x18 : 0x00);
    write_graphics(GraphicsController::BIT_MASK, 0xFF);
    for (uint8_t line = 0; line < lines; ++line) {
        const uint8_t bits = m_memory.read8(glyph.segment, uint16_t(glyph.offset + line));
        const uint16_t at = uint16_t(offset + line * line_bytes);
        if (exclusive) m_memory.read8(segment, at);  // the latches XOR works on
        for (uint8_t plane = 0; plane < PLANE_COUNT; ++plane) {
            const bool lit = (colour >> plane & 1) != 0;
            if (exclusive && !lit) continue;
            write_map_mask(uint8_t(1 << plane));
            m_memory.write8(segment, at, lit ? bits : 0);
        }
    }
    write_map_mask(0x0F);
    write_graphics(GraphicsController::DATA_ROTATE, 0x00);
}

std::optional<uint8_t> VideoBios::match_glyph(uint8_t page, uint8_t row, uint8_t column) {
    const uint8_t height = m_character_height;
    std::vector<uint8_t> pattern(height);
    for (uint8_t line = 0; line < height; ++line) {
        for (uint8_t dot = 0; dot < 8; ++dot) {
            if (read_pixel(page, uint16_t(column * 8 + dot), uint16_t(row * height + line)) != 0)
                pattern[line] |= uint8_t(0x80 >> dot);
        }
    }
    for (int character = 0; character < 256; ++character) {
        const FarAddress glyph = glyph_address(uint8_t(character));
        bool same = true;
        for (uint8_t line = 0; line < height && same; ++line)
            same = m_memory.read8(glyph.segment, uint16_t(glyph.offset + line)) == pattern[line];
        if (same) return uint8_t(character);
    }
    return std::nullopt;
}

// In these layouts a character cell's eight pixels of a scan line are whole bytes, so scrolling
// moves and fills bytes, as a ROM BIOS does with its string instructions. The EGA's chained
// planes are drawn pixel by pixel.
std::optional<uint16_t> VideoBios::cell_line_bytes() const {
    if (chained_planes(*m_mode)) return std::nullopt;
    return m_mode->layout == VideoLayout::Linear256     ? 8
           : m_mode->layout == VideoLayout::CgaGraphics ? uint16_t(m_mode->bits_per_pixel)
                                                        : 1;
}

uint16_t VideoBios::scan_line_offset(uint8_t page, uint16_t y) const {
    if (m_mode->layout == VideoLayout::Linear256) return uint16_t(y * m_mode->width);
    return packed_position(*m_mode, page, 0, y).offset;
}

// Planar memory takes the data path of a block operation for its length: write mode 1 copies
// the latches a read loaded; set/reset gives every plane its colour bit. Then the plain path.
void VideoBios::set_planar_data_path(uint8_t write_mode, uint8_t set_reset, uint8_t enable_set_reset) {
    write_graphics(GraphicsController::MODE, write_mode);
    write_graphics(GraphicsController::SET_RESET, set_reset);
    write_graphics(GraphicsController::ENABLE_SET_RESET, enable_set_reset);
    write_map_mask(0x0F);
}

void VideoBios::fill_cell_rows(uint8_t page, uint8_t row, TextWindow window, uint8_t colour) {
    const uint8_t height = m_character_height;
    const std::optional<uint16_t> per_cell = cell_line_bytes();
    if (!per_cell) {
        for (uint16_t y = uint16_t(row * height); y < (row + 1) * height; ++y) {
            for (uint16_t x = uint16_t(window.left * 8); x < (window.right + 1) * 8; ++x)
                write_pixel(page, x, y, colour);
        }
        return;
    }
    const bool planar = m_mode->layout == VideoLayout::Planar;
    // Packed pixels: the colour in every pixel of the byte.
    const uint8_t bits = m_mode->layout == VideoLayout::Linear256 ? 8 : m_mode->bits_per_pixel;
    const uint8_t pixel = uint8_t(colour & ((1 << bits) - 1));
    uint8_t pattern = 0;
    for (uint8_t shift = 0; shift < 8; shift = uint8_t(shift + bits)) pattern |= uint8_t(pixel << shift);
    const uint16_t left = uint16_t(window.left * *per_cell);
    const uint16_t count = uint16_t((window.right - window.left + 1) * *per_cell);
    charge_steps(uint32_t(height) * count);
    if (planar) set_planar_data_path(0x00, uint8_t(colour & 0x0F), 0x0F);
    for (uint16_t y = uint16_t(row * height); y < (row + 1) * height; ++y)
        m_memory.fill(m_mode->segment, uint16_t(scan_line_offset(page, y) + left), count, pattern);
    if (planar) set_planar_data_path(0x00, 0x00, 0x00);
}

void VideoBios::copy_cell_rows(uint8_t page, uint8_t to_row, uint8_t from_row, TextWindow window) {
    const uint8_t height = m_character_height;
    const std::optional<uint16_t> per_cell = cell_line_bytes();
    if (!per_cell) {
        for (uint16_t line = 0; line < height; ++line) {
            const uint16_t to = uint16_t(to_row * height + line);
            const uint16_t from = uint16_t(from_row * height + line);
            for (uint16_t x = uint16_t(window.left * 8); x < (window.right + 1) * 8; ++x)
                write_pixel(page, x, to, read_pixel(page, x, from));
        }
        return;
    }
    const bool planar = m_mode->layout == VideoLayout::Planar;
    const uint16_t left = uint16_t(window.left * *per_cell);
    const uint16_t count = uint16_t((window.right - window.left + 1) * *per_cell);
    charge_steps(uint32_t(height) * count);
    if (planar) set_planar_data_path(0x01, 0x00, 0x00);
    for (uint16_t line = 0; line < height; ++line) {
        const uint16_t to = uint16_t(scan_line_offset(page, uint16_t(to_row * height + line)) + left);
        const uint16_t from = uint16_t(scan_line_offset(page, uint16_t(from_row * height + line)) + left);
        m_memory.copy_bytes(m_mode->segment, to, from, count);
    }
    if (planar) set_planar_data_path(0x00, 0x00, 0x00);
}

void VideoBios::scroll_graphics(uint8_t page, ScrollDirection direction, uint8_t lines, uint8_t colour,
                                TextWindow window) {
    const uint8_t height = uint8_t(window.bottom - window.top + 1);
    for (uint8_t step = 0; step < height; ++step) {
        const uint8_t row =
            direction == ScrollDirection::Up ? uint8_t(window.top + step) : uint8_t(window.bottom - step);
        if (step + lines >= height) {
            fill_cell_rows(page, row, window, colour);
        } else {
            copy_cell_rows(page, row, direction == ScrollDirection::Up ? uint8_t(row + lines) : uint8_t(row - lines),
                           window);
        }
    }
}

}  // namespace basrun::platform
