/*
 * Draws any adapter's text screen through the callbacks in TextScreen, which supply cells, colours
 * and glyph rows, while the blink phase decides what is visible in this frame.
 */
#include "platform/video/text_cells.h"

namespace basrun::platform {

namespace {

constexpr uint8_t LINE_GRAPHICS_FIRST = 0xC0;
constexpr uint8_t LINE_GRAPHICS_LAST = 0xDF;

}  // namespace

std::function<uint8_t(TextCell cell, int line)> rom_glyph_rows(std::span<const uint8_t> font, int height) {
    return [font, height](TextCell cell, int line) {
        return font[size_t(cell.character) * size_t(height) + size_t(line)];
    };
}

// Frame 8 has the cursor off and attributes on; frame 16 has them the other way round.
BlinkPhase blink_phase(uint64_t frame_number) { return {(frame_number / 8) % 2 == 0, (frame_number / 16) % 2 == 0}; }

void draw_text_screen(const TextScreen& screen, BlinkPhase phase, Frame& frame) {
    frame.resize(uint16_t(screen.columns * screen.cell_width), uint16_t(screen.rows * screen.cell_height));
    for (int row = 0; row < screen.rows; ++row) {
        for (int column = 0; column < screen.columns; ++column) {
            const int index = row * screen.columns + column;
            const TextCell cell = screen.cell(index);
            const CellColours colours = screen.colours(cell.attribute);
            const bool hidden = colours.blinks && !phase.attribute_on;
            const bool wide =
                screen.line_graphics && cell.character >= LINE_GRAPHICS_FIRST && cell.character <= LINE_GRAPHICS_LAST;
            for (int line = 0; line < screen.cell_height; ++line) {
                // The glyph moves up one bit to make nine dots, bit 8 leftmost; cells 8 dots wide
                // never reach bit 0.
                uint16_t bits = uint16_t(screen.glyph_row(cell, line) << 1);
                if (wide) bits |= (bits >> 1) & 1;
                if (colours.underline && line == screen.underline_line) bits = 0x1FF;
                // The order matters: hiding clears the underline too, while the cursor is applied
                // afterwards and so still shows over a hidden character.
                if (hidden) bits = 0;
                if (index == screen.cursor_index && phase.cursor_on && line >= screen.cursor_start &&
                    line <= screen.cursor_end)
                    bits = 0x1FF;
                for (int dot = 0; dot < screen.cell_width; ++dot) {
                    const bool on = (bits >> (8 - dot) & 1) != 0;
                    frame.at(column * screen.cell_width + dot, row * screen.cell_height + line) =
                        on ? colours.foreground : colours.background;
                }
            }
        }
    }
}

}  // namespace basrun::platform
