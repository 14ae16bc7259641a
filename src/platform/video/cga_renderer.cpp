// The CGA's picture: text from the 8x8 set, 320-dot graphics in one of the two palettes,
// 640-dot graphics in the colour select's foreground, over 200 lines in two banks or, with the
// 640 x 400 hardware, over 400 lines in four.

#include <algorithm>
#include <array>
#include <optional>

#include "platform/devices/video/colour_graphics_adapter.h"
#include "platform/video/bios_fonts.h"
#include "platform/video/renderer.h"
#include "platform/video/text_cells.h"

namespace basrun::platform {

namespace {

// Bit 0 of the index is blue, bit 1 green, bit 2 red and bit 3 adds 55h to the components. Entry 6
// breaks the pattern: its green is halved to 55h, which makes it brown instead of dark yellow.
constexpr std::array<uint32_t, 16> RGBI = {
    rgb(0x00, 0x00, 0x00), rgb(0x00, 0x00, 0xAA), rgb(0x00, 0xAA, 0x00), rgb(0x00, 0xAA, 0xAA),
    rgb(0xAA, 0x00, 0x00), rgb(0xAA, 0x00, 0xAA), rgb(0xAA, 0x55, 0x00), rgb(0xAA, 0xAA, 0xAA),
    rgb(0x55, 0x55, 0x55), rgb(0x55, 0x55, 0xFF), rgb(0x55, 0xFF, 0x55), rgb(0x55, 0xFF, 0xFF),
    rgb(0xFF, 0x55, 0x55), rgb(0xFF, 0x55, 0xFF), rgb(0xFF, 0xFF, 0x55), rgb(0xFF, 0xFF, 0xFF),
};

constexpr int GRAPHICS_HEIGHT = 200;
constexpr int GRAPHICS_HEIGHT_400 = 400;
constexpr int ROW_BYTES = 80;

int graphics_height(const ColourGraphicsAdapter& adapter) {
    return adapter.shows_400_lines() ? GRAPHICS_HEIGHT_400 : GRAPHICS_HEIGHT;
}

// Works out the palette and size from the registers once, then fetches the byte for each dot
// through the adapter, so the picture shows video memory as it stands during the call.
void render_graphics(const ColourGraphicsAdapter& adapter, Frame& frame) {
    const uint8_t mode = adapter.mode_control();
    const uint8_t select = adapter.colour_select();
    const bool high_resolution = (mode & ColourGraphicsAdapter::MODE_640_DOTS) != 0;
    // Colours 1-3: green/red/brown or cyan/magenta/white; without colour burst the monitor
    // shows cyan/red/white.
    const uint8_t bright = (select & ColourGraphicsAdapter::COLOUR_BRIGHT) != 0 ? 8 : 0;
    std::array<uint32_t, 4> palette{};
    palette[0] = RGBI[select & 0x0F];
    const bool palette_1 = (select & ColourGraphicsAdapter::COLOUR_PALETTE_1) != 0;
    const bool no_burst = (mode & ColourGraphicsAdapter::MODE_NO_BURST) != 0;
    const std::array<uint8_t, 3> colours = no_burst    ? std::array<uint8_t, 3>{3, 4, 7}
                                           : palette_1 ? std::array<uint8_t, 3>{3, 5, 7}
                                                       : std::array<uint8_t, 3>{2, 4, 6};
    // The bright flag is OR-ed in as bit 3, so green 2 becomes light green 10. Entry 0 is left out
    // and keeps the background from the low four bits of the colour select.
    for (int index = 0; index < 3; ++index) palette[index + 1] = RGBI[colours[index] | bright];

    const int width = high_resolution ? 640 : 320;
    const int height = graphics_height(adapter);
    // Row scan bit 0 is address bit 13; in 400-line graphics bit 1 is bit 14 as well.
    const int banks = height / GRAPHICS_HEIGHT * 2;
    frame.resize(uint16_t(width), uint16_t(height));
    // The CRTC counts in words, so its start address is doubled to get a byte offset.
    const uint32_t start = uint32_t(adapter.crtc().start_address()) * 2;
    for (int y = 0; y < height; ++y) {
        const uint32_t row = start + uint32_t((y % banks) * ColourGraphicsAdapter::ODD_BANK + (y / banks) * ROW_BYTES);
        for (int x = 0; x < width; ++x) {
            if (high_resolution) {
                // The leftmost dot is the top bit: dot 10 is bit 5 of byte 1.
                const bool on = (adapter.video_byte(row + uint32_t(x / 8)) >> (7 - x % 8) & 1) != 0;
                frame.at(x, y) = on ? RGBI[select & 0x0F] : RGBI[0];
            } else {
                // Four dots share a byte, leftmost in the top two bits: dot 5 is bits 5 and 4 of
                // byte 1.
                const uint8_t value = adapter.video_byte(row + uint32_t(x / 4)) >> ((3 - x % 4) * 2) & 3;
                frame.at(x, y) = palette[value];
            }
        }
    }
}

}  // namespace

// Gives nothing in graphics mode, which is how render_cga chooses its path. The cell reader in the
// result refers to the adapter, so the screen must not outlive it; the start address and blink
// flag are copies taken now.
std::optional<TextScreen> text_screen_of(const ColourGraphicsAdapter& adapter) {
    const uint8_t mode = adapter.mode_control();
    if ((mode & ColourGraphicsAdapter::MODE_GRAPHICS) != 0) return std::nullopt;
    const CrtController& crtc = adapter.crtc();
    const int columns = (mode & ColourGraphicsAdapter::MODE_80_COLUMNS) != 0 ? 80 : 40;
    const int rows =
        crtc.reg(CrtController::VERTICAL_DISPLAYED) == 0 ? 25 : crtc.reg(CrtController::VERTICAL_DISPLAYED);
    const uint32_t start = crtc.start_address();
    const bool blink = (mode & ColourGraphicsAdapter::MODE_BLINK) != 0;
    // The cursor becomes a cell index counted from the top left of the screen, with -1 for a
    // disabled one.
    const int cursor = crtc.cursor_disabled() ? -1 : int(crtc.cursor_location()) - int(start);
    const TextScreen screen{columns,
                            std::min(rows, 50),
                            8,
                            8,
                            [&adapter, start](int index) {
        const uint32_t offset = (start + uint32_t(index)) * 2;
        return TextCell{adapter.video_byte(offset), adapter.video_byte(offset + 1)};
                            },
                            rom_glyph_rows(bios_font(8), 8),
                            [blink](uint8_t attribute) {
        // With blinking on, attribute bit 7 is the blink flag and leaves eight backgrounds: 9Fh is
        // blinking white on colour 1. With it off, the same byte is steady white on colour 9.
        const uint8_t background = blink ? (attribute >> 4 & 7) : (attribute >> 4);
        return CellColours{RGBI[attribute & 0x0F], RGBI[background], false, blink && (attribute & 0x80) != 0};
    },
        false, cursor, crtc.cursor_start(), crtc.cursor_end(), 7};
    return screen;
}

Frame render_cga(const ColourGraphicsAdapter& adapter, Clocks now) {
    Frame frame;
    if ((adapter.mode_control() & ColourGraphicsAdapter::MODE_VIDEO_ENABLE) == 0) {
        // With video disabled the frame still gets a size, and no dots are drawn into it.
        frame.resize(640, uint16_t(graphics_height(adapter)));
        return frame;
    }
    if (const auto screen = text_screen_of(adapter))
        draw_text_screen(*screen, blink_phase(frame_number_at(now)), frame);
    else
        render_graphics(adapter, frame);
    return frame;
}

}  // namespace basrun::platform
