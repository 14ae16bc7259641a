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

}  // namespace

void VideoRom::install(const DisplayConfig& config) {
    m_memory.write_bytes(VIDEO_ROM_SEGMENT, FONT_8X8_OFFSET, bios_font(8));
    m_memory.write_bytes(VIDEO_ROM_SEGMENT, FONT_8X14_OFFSET, bios_font(14));
    m_memory.write_bytes(VIDEO_ROM_SEGMENT, FONT_8X16_OFFSET, bios_font(16));
    write_static_functionality(config);
    m_memory.write8(VIDEO_ROM_SEGMENT, ALTERNATE_GLYPHS_OFFSET, 0x00);
}

FarAddress VideoRom::font(uint8_t height) {
    switch (height) {
    case 8: return {VIDEO_ROM_SEGMENT, FONT_8X8_OFFSET};
    case 14: return {VIDEO_ROM_SEGMENT, FONT_8X14_OFFSET};
    default: return {VIDEO_ROM_SEGMENT, FONT_8X16_OFFSET};
    }
}

void VideoRom::write_static_functionality(const DisplayConfig& config) {
    std::array<uint8_t, STATIC_FUNCTIONALITY_SIZE> table{};
    for (int group = 0; group < MODE_GROUPS; ++group) {
        for (int bit = 0; bit < MODES_PER_GROUP; ++bit) {
            if (video_mode_supported(uint8_t(group * MODES_PER_GROUP + bit), config))
                table[group] |= uint8_t(1 << bit);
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

}  // namespace basrun::platform
