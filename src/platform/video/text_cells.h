#pragma once
// Drawing a text screen into a frame, shared by every adapter's renderer: each adapter says
// where its cells and glyphs are, how attributes become colours and what its cursor looks like.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "platform/video/frame.h"

namespace basrun::platform {

struct TextCell {
    uint8_t character;
    uint8_t attribute;
};

struct CellColours {
    uint32_t foreground;
    uint32_t background;
    bool underline = false;
    bool blinks = false;  // the foreground disappears in the off half of the blink cycle
};

struct TextScreen {
    int columns;
    int rows;
    int cell_width;  // 8 or 9 dots
    int cell_height;
    std::function<TextCell(int index)> cell;  // index = row * columns + column
    // The dots of one scan line of a cell's glyph, bit 7 leftmost: from the adapter's
    // character ROM, or on the EGA and VGA from the font the BIOS or a program loaded.
    std::function<uint8_t(TextCell cell, int line)> glyph_row;
    std::function<CellColours(uint8_t attribute)> colours;
    bool line_graphics;  // the 9th dot of C0h-DFh repeats the 8th
    int cursor_index;    // -1: no cursor shown
    int cursor_start;
    int cursor_end;
    int underline_line;
};

// The blink cycle: cursor 16 frames, attributes 32 frames, as the CRT controllers count.
struct BlinkPhase {
    bool cursor_on;
    bool attribute_on;
};
BlinkPhase blink_phase(uint64_t frame_number);

void draw_text_screen(const TextScreen& screen, BlinkPhase phase, Frame& frame);

// A glyph source over one of the ROM character sets (cell height bytes per glyph).
std::function<uint8_t(TextCell cell, int line)> rom_glyph_rows(std::span<const uint8_t> font, int height);

// Each adapter's text screen as its registers describe it; nullopt while it shows graphics.
class ColourGraphicsAdapter;
class MonochromeAdapter;
class EgaVgaAdapter;
std::optional<TextScreen> text_screen_of(const ColourGraphicsAdapter& adapter);
std::optional<TextScreen> text_screen_of(const MonochromeAdapter& adapter);
std::optional<TextScreen> text_screen_of(const EgaVgaAdapter& adapter);

}  // namespace basrun::platform
