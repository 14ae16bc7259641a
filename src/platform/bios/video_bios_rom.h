#pragma once
// The video ROM at C000h: the character sets and the static functionality table, where the
// BIOS reports them (INT 10h AH=11h AL=30h, AH=1Bh; vectors 1Fh and 43h), so programs can
// PEEK them. The same layout serves every adapter.
//
//   C000:0000  8x8 set, 256 x 8 bytes (the upper 128 glyphs from C000:0400 for INT 1Fh)
//   C000:0800  8x14 set, 256 x 14 bytes
//   C000:1600  8x16 set, 256 x 16 bytes
//   C000:2600  static functionality table, 16 bytes:
//              00h-02h modes 0-7, 8-0Fh, 10h-13h supported (bit n = mode n of the group)
//              07h scan lines (bit 0 200, bit 1 350, bit 2 400), 08h character blocks,
//              09h blocks active at once, 0Ah-0Bh other functions, 0Eh save pointer functions
//   C000:2610  the 9-dot alternate glyph table: empty (its terminating 00h only), as the
//              8-dot sets serve every character

#include <cstdint>

#include "platform/devices/video/display_config.h"
#include "platform/memory.h"

namespace basrun::platform {

constexpr uint16_t VIDEO_ROM_SEGMENT = 0xC000;
constexpr uint16_t FONT_8X8_OFFSET = 0x0000;
constexpr uint16_t FONT_8X8_UPPER_OFFSET = 0x0400;
constexpr uint16_t FONT_8X14_OFFSET = 0x0800;
constexpr uint16_t FONT_8X16_OFFSET = 0x1600;
constexpr uint16_t STATIC_FUNCTIONALITY_OFFSET = 0x2600;
constexpr uint16_t STATIC_FUNCTIONALITY_SIZE = 16;
constexpr uint16_t ALTERNATE_GLYPHS_OFFSET = 0x2610;

class VideoRom {
public:
    explicit VideoRom(Memory& memory) : m_memory(memory) {}

    void install(const DisplayConfig& config);

    // The ROM address of the set with `height` lines per glyph (8, 14 or 16).
    static FarAddress font(uint8_t height);
    static FarAddress static_functionality() { return {VIDEO_ROM_SEGMENT, STATIC_FUNCTIONALITY_OFFSET}; }
    static FarAddress alternate_glyphs() { return {VIDEO_ROM_SEGMENT, ALTERNATE_GLYPHS_OFFSET}; }

private:
    void write_static_functionality(const DisplayConfig& config);

    Memory& m_memory;
};

}  // namespace basrun::platform
