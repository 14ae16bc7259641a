#pragma once
// The code page 437 character sets of the video ROM: 256 glyphs each, one byte per scan line,
// bit 7 the leftmost dot. The data is generated (scripts/generate_bios_fonts.py).

#include <array>
#include <cstdint>
#include <span>

namespace basrun::platform {

extern const std::array<uint8_t, 256 * 16> FONT_8X16_DATA;
extern const std::array<uint8_t, 256 * 14> FONT_8X14_DATA;
extern const std::array<uint8_t, 256 * 8> FONT_8X8_DATA;

// The set with `height` scan lines per glyph (8, 14 or 16); any other height gets the 8x16.
inline std::span<const uint8_t> bios_font(int height) {
    switch (height) {
        case 8: return FONT_8X8_DATA;
        case 14: return FONT_8X14_DATA;
        default: return FONT_8X16_DATA;
    }
}

}  // namespace basrun::platform
