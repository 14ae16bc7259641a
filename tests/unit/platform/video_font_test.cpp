/*
 * Checks the tables that bios_font returns for heights 8, 14 and 16. A helper cuts one glyph out
 * of the flat table as a row vector, which the tests compare with known bytes or scan for lit dots
 * over all 256 codes.
 */
#include "platform/video/bios_fonts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace basrun::platform;

namespace {

// Glyphs lie end to end, one byte per row, so code 41h at height 16 takes bytes 1040 to 1055.
std::vector<uint8_t> glyph(int height, int code) {
    const auto font = bios_font(height);
    return {font.begin() + code * height, font.begin() + (code + 1) * height};
}

}  // namespace

TEST(VideoFonts, KnownGlyphsHaveTheirRows) {
    // Rows 2 and 3 here, 3Ch and 42h, OR to the 7Eh in row 1 of the 8-line glyph.
    EXPECT_EQ(glyph(16, 'A'), (std::vector<uint8_t>{0x00, 0x00, 0x3C, 0x42, 0x42, 0x42, 0x42, 0x7E, 0x42, 0x42, 0x42,
                                                    0x42, 0x00, 0x00, 0x00, 0x00}));
    // The 8x8 set ORs row pairs of the 8x16 one.
    EXPECT_EQ(glyph(8, 'A'), (std::vector<uint8_t>{0x00, 0x7E, 0x42, 0x7E, 0x42, 0x42, 0x00, 0x00}));
    // Full block and the shades: solid, and patterns that stay patterns in every size.
    for (const int height : {8, 14, 16}) {
        EXPECT_EQ(glyph(height, 0xDB), std::vector<uint8_t>(size_t(height), 0xFF)) << height;
        const std::vector<uint8_t> dark = glyph(height, 0xB2);
        EXPECT_EQ(dark[0], 0xEE) << height;
        EXPECT_EQ(dark[1], 0xBB) << height;
    }
}

TEST(VideoFonts, OnlyTheThreeBlankCodesAreBlank) {
    for (const int height : {8, 14, 16}) {
        for (int code = 0; code < 256; ++code) {
            const std::vector<uint8_t> rows = glyph(height, code);
            const bool blank = std::all_of(rows.begin(), rows.end(), [](uint8_t row) { return row == 0; });
            EXPECT_EQ(blank, code == 0x00 || code == 0x20 || code == 0xFF) << height << " code " << code;
        }
    }
}
