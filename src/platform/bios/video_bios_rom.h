#pragma once
// The video ROM at C000h: the character sets and the static functionality table, where the
// BIOS reports them (INT 10h AH=11h AL=30h, AH=1Bh; vectors 1Fh and 43h), so programs can
// PEEK them. The same layout serves every adapter; only the EGA's and the VGA's carry the
// option ROM header, as a card's ROM does.
//
//   C000:0000  option ROM header (EGA, VGA): 55h AAh, size in 512-byte blocks; with the
//              640 x 400 hardware the word 4150h at 003Ch
//   C000:0100  8x8 set, 256 x 8 bytes (the upper 128 glyphs from C000:0500 for INT 1Fh)
//   C000:0900  8x14 set, 256 x 14 bytes
//   C000:1700  8x16 set, 256 x 16 bytes
//   C000:2700  static functionality table, 16 bytes:
//              00h-02h modes 0-7, 8-0Fh, 10h-13h supported (bit n = mode n of the group)
//              07h scan lines (bit 0 200, bit 1 350, bit 2 400), 08h character blocks,
//              09h blocks active at once, 0Ah-0Bh other functions, 0Eh save pointer functions
//   C000:2710  the 9-dot alternate glyph table: empty (its terminating 00h only), as the
//              8-dot sets serve every character
//   C000:2720  the 640 x 400 mode's default character-table descriptor, 18 bytes: 16h,
//              13 zero bytes, the far address of the glyphs of characters 80h-FFh (16 bytes
//              each; here the upper half of the 8x16 set)
//
// With the 640 x 400 hardware the machine ROM carries its identification: the bytes
// 4Fh 4Ch 49h 56h at FC00:0050.

#include <cstdint>

#include "platform/devices/video/display_config.h"
#include "platform/memory.h"

namespace basrun::platform {

constexpr uint16_t VIDEO_ROM_SEGMENT = 0xC000;
constexpr uint16_t OPTION_ROM_MARK = 0xAA55;
constexpr uint16_t FONT_8X8_OFFSET = 0x0100;
constexpr uint16_t FONT_8X8_UPPER_OFFSET = 0x0500;
constexpr uint16_t FONT_8X14_OFFSET = 0x0900;
constexpr uint16_t FONT_8X16_OFFSET = 0x1700;
constexpr uint16_t STATIC_FUNCTIONALITY_OFFSET = 0x2700;
constexpr uint16_t STATIC_FUNCTIONALITY_SIZE = 16;
constexpr uint16_t ALTERNATE_GLYPHS_OFFSET = 0x2710;
constexpr uint16_t CHARACTER_TABLE_OFFSET = 0x2720;
constexpr uint16_t VIDEO_ROM_SIZE = 0x2800;

// The character-table descriptor the 640 x 400 mode draws characters 80h-FFh through.
constexpr uint8_t CHARACTER_TABLE_MARK = 0x16;
constexpr uint16_t CHARACTER_TABLE_GLYPHS = 0x0E;  // offset of the far address of the glyphs
constexpr uint16_t CHARACTER_TABLE_SIZE = 18;

constexpr uint16_t MACHINE_ROM_SEGMENT = 0xFC00;
constexpr uint16_t MACHINE_ROM_ALT400_OFFSET = 0x0050;

class VideoRom {
public:
    explicit VideoRom(Memory& memory) : m_memory(memory) {}

    void install(const DisplayConfig& config);

    // The ROM address of the set with `height` lines per glyph (8, 14 or 16).
    static FarAddress font(uint8_t height);
    static FarAddress static_functionality() { return {VIDEO_ROM_SEGMENT, STATIC_FUNCTIONALITY_OFFSET}; }
    static FarAddress alternate_glyphs() { return {VIDEO_ROM_SEGMENT, ALTERNATE_GLYPHS_OFFSET}; }
    static FarAddress character_table() { return {VIDEO_ROM_SEGMENT, CHARACTER_TABLE_OFFSET}; }

private:
    void write_option_rom_header(const DisplayConfig& config);
    void write_static_functionality(const DisplayConfig& config);
    void write_character_table();
    void write_alt400_identification(const DisplayConfig& config);

    Memory& m_memory;
};

}  // namespace basrun::platform
