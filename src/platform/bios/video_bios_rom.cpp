/*
 * Fills the video ROM area of emulated memory with fonts, capability tables and identification
 * bytes that programs can look up. install() runs all the writers, and those that depend on the
 * hardware check the configuration themselves. The areas are separate, so the writers do not
 * depend on each other's order. The address functions return fixed locations, so their answers are
 * only useful once install() has run.
 */
#include "platform/bios/video_bios_rom.h"

#include <array>

#include "platform/bios/video_bios_modes.h"
#include "platform/video/bios_fonts.h"

namespace basrun::platform {

namespace {

constexpr uint8_t SCAN_200 = 0x01;
constexpr uint8_t SCAN_350 = 0x02;
constexpr uint8_t SCAN_400 = 0x04;
constexpr int MODE_GROUPS = 3;
constexpr int MODES_PER_GROUP = 8;
constexpr uint16_t OPTION_ROM_BLOCK = 512;
constexpr uint16_t OPTION_ROM_ALT400_WORD_OFFSET = 0x003C;
constexpr uint16_t OPTION_ROM_ALT400_WORD = 0x4150;
constexpr std::array<uint8_t, 4> MACHINE_ROM_ALT400_BYTES = {0x4F, 0x4C, 0x49, 0x56};

}  // namespace

void VideoRom::install(const DisplayConfig& config) {
    write_option_rom_header(config);
    m_memory.write_bytes(VIDEO_ROM_SEGMENT, FONT_8X8_OFFSET, bios_font(8));
    m_memory.write_bytes(VIDEO_ROM_SEGMENT, FONT_8X14_OFFSET, bios_font(14));
    m_memory.write_bytes(VIDEO_ROM_SEGMENT, FONT_8X16_OFFSET, bios_font(16));
    write_static_functionality(config);
    m_memory.write8(VIDEO_ROM_SEGMENT, ALTERNATE_GLYPHS_OFFSET, 0x00);
    write_character_table();
    write_alt400_identification(config);
}

// Any height other than 8 or 14 yields the 8x16 set.
FarAddress VideoRom::font(uint8_t height) {
    switch (height) {
        case 8: return {VIDEO_ROM_SEGMENT, FONT_8X8_OFFSET};
        case 14: return {VIDEO_ROM_SEGMENT, FONT_8X14_OFFSET};
        default: return {VIDEO_ROM_SEGMENT, FONT_8X16_OFFSET};
    }
}

void VideoRom::write_option_rom_header(const DisplayConfig& config) {
    if (config.adapter != DisplayAdapter::Ega && config.adapter != DisplayAdapter::Vga) return;
    m_memory.write16(VIDEO_ROM_SEGMENT, 0x0000, OPTION_ROM_MARK);
    // The size is counted in 512-byte blocks: 2800h / 512 = 20.
    m_memory.write8(VIDEO_ROM_SEGMENT, 0x0002, uint8_t(VIDEO_ROM_SIZE / OPTION_ROM_BLOCK));
    if (alt400_available(config))
        m_memory.write16(VIDEO_ROM_SEGMENT, OPTION_ROM_ALT400_WORD_OFFSET, OPTION_ROM_ALT400_WORD);
}

void VideoRom::write_static_functionality(const DisplayConfig& config) {
    // Bytes not assigned below, such as 03h-06h, are reported as zero.
    std::array<uint8_t, STATIC_FUNCTIONALITY_SIZE> table{};
    for (int group = 0; group < MODE_GROUPS; ++group) {
        for (int bit = 0; bit < MODES_PER_GROUP; ++bit) {
            // Group 1, bit 5 stands for mode 0Dh. An MCGA gets 7Fh, 00h and 0Ah in the three
            // bytes. Numbers 14h-17h are asked for too but match no mode.
            if (video_mode_supported(uint8_t(group * MODES_PER_GROUP + bit), config)) table[group] |= uint8_t(1 << bit);
        }
    }
    const bool vga = config.adapter == DisplayAdapter::Vga;
    table[7] = vga ? uint8_t(SCAN_200 | SCAN_350 | SCAN_400) : SCAN_400;
    table[8] = vga ? 8 : 4;  // character blocks
    table[9] = vga ? 2 : 1;  // blocks shown at once
    // 0Ah: bit 0 all modes on all displays, 1 grey summing, 2 loadable fonts, 3 default
    // palette loading, 4 cursor emulation, 5 64-colour palette, 6 DAC, 7 DAC paging (VGA).
    table[0x0A] = vga ? 0xFF : 0xEC;
    // 0Bh: bit 2 save/restore, bit 3 display combination.
    table[0x0B] = vga ? 0x0C : 0x08;
    m_memory.write_bytes(VIDEO_ROM_SEGMENT, STATIC_FUNCTIONALITY_OFFSET, table);
}

void VideoRom::write_character_table() {
    std::array<uint8_t, CHARACTER_TABLE_SIZE> table{};
    table[0] = CHARACTER_TABLE_MARK;
    // The zeroed table must be written before the pointer, which lies inside it at 0Eh-11h and
    // would otherwise be wiped.
    m_memory.write_bytes(VIDEO_ROM_SEGMENT, CHARACTER_TABLE_OFFSET, table);
    // The pointer skips 128 glyphs of 16 bytes: 1700h + 800h = 1F00h, the glyph of character 80h.
    m_memory.write_far(VIDEO_ROM_SEGMENT, uint16_t(CHARACTER_TABLE_OFFSET + CHARACTER_TABLE_GLYPHS),
                       {VIDEO_ROM_SEGMENT, uint16_t(FONT_8X16_OFFSET + 0x80 * 16)});
}

void VideoRom::write_alt400_identification(const DisplayConfig& config) {
    // Unlike the word in the option ROM header, this mark depends only on the 640 x 400 hardware
    // and not on the adapter test made there.
    if (!alt400_available(config)) return;
    m_memory.write_bytes(MACHINE_ROM_SEGMENT, MACHINE_ROM_ALT400_OFFSET, MACHINE_ROM_ALT400_BYTES);
}

}  // namespace basrun::platform
