#pragma once
// The video modes the BIOS can set, what each looks like, and which adapters offer it.

#include <array>
#include <cstdint>

#include "platform/devices/video/display_config.h"

namespace basrun::platform {

enum class VideoLayout : uint8_t {
    Text,         // character and attribute bytes
    CgaGraphics,  // 2 or 1 bits per pixel, even rows from offset 0, odd rows from 2000h
    FourBank,     // 1 bit per pixel, row y in bank y mod 4 (2000h apart), width / 8 bytes per
                  // row: the Hercules 720 x 348 and the 640 x 400 mode
    Planar,       // 4 planes (EGA/VGA), one bit per pixel in each
    Linear256,    // one byte per pixel (VGA, MCGA)
};

struct VideoMode {
    uint8_t number;
    VideoLayout layout;
    uint8_t columns;
    uint8_t rows;
    uint16_t width;  // pixels (graphics modes)
    uint16_t height;
    uint16_t segment;
    uint16_t page_bytes;  // per plane in planar modes
    uint8_t bits_per_pixel;
    bool monochrome;  // shown on a monochrome display
};

constexpr uint8_t HERCULES_GRAPHICS_MODE = 0x08;
constexpr uint8_t ALT400_MODE = 0x40;

// The scan lines text modes are shown with: the VGA's alternate-select choice, fixed by the
// monitor elsewhere.
enum class ScanLines : uint8_t { Lines200, Lines350, Lines400 };
constexpr uint16_t scan_line_count(ScanLines lines) {
    return lines == ScanLines::Lines200 ? 200 : lines == ScanLines::Lines350 ? 350 : 400;
}

// The entry for a BIOS mode, or nullptr when the number is no mode at all.
const VideoMode* find_video_mode(uint8_t number);
// Whether the adapter and monitor of `config` can show the mode.
bool video_mode_supported(uint8_t number, const DisplayConfig& config);
// Display pages the mode has with this adapter's memory.
uint8_t video_page_count(const VideoMode& mode, const DisplayConfig& config);
// Scan lines per character row: 8, 14 or 16, by adapter, monitor, mode and, for text modes,
// the scan lines they are shown with.
uint8_t character_height_for(const VideoMode& mode, const DisplayConfig& config, ScanLines text_lines);
// The scan lines text is shown with when nothing chose otherwise.
ScanLines default_text_scan_lines(const DisplayConfig& config);

// The standard default colour table of the VGA: 16 EGA colours, 16 greys, 216 hues at three
// intensities and saturations, 8 black; 6-bit components.
struct Rgb6 {
    uint8_t red;
    uint8_t green;
    uint8_t blue;
};
std::array<Rgb6, 256> vga_default_colours();
// The colour an EGA palette value (rgbRGB: bits 2-0 primaries at 2/3, bits 5-3 at 1/3) shows.
Rgb6 ega_colour(uint8_t value);

}  // namespace basrun::platform
