// The monochrome display: 80 x 25 text in 9 x 14 cells, and the Hercules 720 x 348 graphics.

#include <optional>

#include "platform/devices/video/hercules_adapter.h"
#include "platform/devices/video/monochrome_adapter.h"
#include "platform/video/bios_fonts.h"
#include "platform/video/renderer.h"
#include "platform/video/text_cells.h"

namespace basrun::platform {

namespace {

constexpr uint32_t OFF = rgb(0x00, 0x00, 0x00);
constexpr uint32_t NORMAL = rgb(0xAA, 0xAA, 0xAA);
constexpr uint32_t BRIGHT = rgb(0xFF, 0xFF, 0xFF);
constexpr int HERCULES_WIDTH = 720;
constexpr int HERCULES_HEIGHT = 348;
constexpr int HERCULES_ROW_BYTES = 90;
constexpr uint32_t HERCULES_BANK = 0x2000;

// The monochrome attribute rules: 00h, 08h, 80h and 88h show nothing, 70h (and F0h, F8h,
// 78h) is reverse video, a foreground of 1 is underlined, bit 3 is intensity.
CellColours monochrome_colours(uint8_t attribute, bool blink) {
    // The background counts only when it is 7 together with foreground 0. For example 17h has
    // background 1 but comes out as plain NORMAL on OFF, and 09h as BRIGHT with an underline.
    const uint8_t foreground = attribute & 0x07;
    const uint8_t background = attribute >> 4 & 0x07;
    const bool bright = (attribute & 0x08) != 0;
    // Bit 7 has two meanings, chosen by the mode's blink bit: F0h blinks on a NORMAL background
    // when blinking is enabled, and stands still on a BRIGHT one when it is not.
    const bool blinks = blink && (attribute & 0x80) != 0;
    const bool bright_background = !blink && (attribute & 0x80) != 0;
    // Reverse video must be tested before the blank case, because 70h has foreground 0 too and
    // would otherwise disappear.
    if (foreground == 0 && background == 7) return {OFF, bright_background ? BRIGHT : NORMAL, false, blinks};
    if (foreground == 0) return {OFF, OFF, false, blinks};
    return {bright ? BRIGHT : NORMAL, bright_background ? NORMAL : OFF, foreground == 1, blinks};
}

void render_hercules_graphics(const HerculesAdapter& adapter, Frame& frame) {
    frame.resize(HERCULES_WIDTH, HERCULES_HEIGHT);
    const uint32_t page = adapter.display_page_offset();
    for (int y = 0; y < HERCULES_HEIGHT; ++y) {
        const uint32_t row = page + uint32_t(y & 3) * HERCULES_BANK + uint32_t(y >> 2) * HERCULES_ROW_BYTES;
        for (int x = 0; x < HERCULES_WIDTH; ++x)
            frame.at(x, y) = (adapter.video_byte(row + uint32_t(x / 8)) >> (7 - x % 8) & 1) != 0 ? NORMAL : OFF;
    }
}

bool shows_graphics(const MonochromeAdapter& adapter) {
    // The kind is tested as well as the mode bit, because render_monochrome casts to
    // HerculesAdapter whenever there is no text screen.
    return adapter.kind() == DisplayAdapter::Hercules &&
           (adapter.mode_control() & MonochromeAdapter::MODE_GRAPHICS) != 0;
}

}  // namespace

std::optional<TextScreen> text_screen_of(const MonochromeAdapter& adapter) {
    if (shows_graphics(adapter)) return std::nullopt;
    const uint8_t mode = adapter.mode_control();
    const CrtController& crtc = adapter.crtc();
    const uint32_t start = crtc.start_address();
    const bool blink = (mode & MonochromeAdapter::MODE_BLINK) != 0;
    // The cursor location becomes a cell index relative to the page start: start 80 and location
    // 85 give index 5. A location outside the displayed page gives an index that matches no cell.
    const int cursor = crtc.cursor_disabled() ? -1 : int(crtc.cursor_location()) - int(start);
    // The callbacks read video memory through a reference when they are called, so the adapter
    // must outlive the returned screen; start and blink are fixed here.
    const TextScreen screen{80,
                            25,
                            9,
                            14,
                            [&adapter, start](int index) {
        const uint32_t offset = (start + uint32_t(index)) * 2;
        return TextCell{adapter.video_byte(offset), adapter.video_byte(offset + 1)};
                            },
                            rom_glyph_rows(bios_font(14), 14),
                            [blink](uint8_t attribute) {
        return monochrome_colours(attribute, blink);
    },
        true, cursor, crtc.cursor_start(), crtc.cursor_end(), 12};
    return screen;
}

Frame render_monochrome(const MonochromeAdapter& adapter, Clocks now) {
    Frame frame;
    // With video disabled the frame is still 720 x 350, the size of the text picture, and resize
    // has already made it black.
    if ((adapter.mode_control() & MonochromeAdapter::MODE_VIDEO_ENABLE) == 0) {
        frame.resize(720, 350);
        return frame;
    }
    if (const auto screen = text_screen_of(adapter))
        draw_text_screen(*screen, blink_phase(frame_number_at(now)), frame);
    else
        render_hercules_graphics(static_cast<const HerculesAdapter&>(adapter), frame);
    return frame;
}

}  // namespace basrun::platform
