// Character generator services (AH=11h) and the scan-line choice of text modes (AH=12h
// BL=30h). Text fonts live in plane 2 of the EGA and VGA, where the display reads them; the
// BIOS reaches the plane by switching the sequencer and the graphics controller to it and back.

#include <algorithm>

#include "platform/bios/bios_data_area.h"
#include "platform/bios/video_bios.h"
#include "platform/cpu/registers.h"
#include "platform/devices/video/ega_vga_adapter.h"
#include "platform/ports.h"

namespace basrun::platform {

namespace {

constexpr uint16_t FONT_PLANE_SEGMENT = 0xA000;
// Only plane 2 accepts writes, so loading glyphs leaves the characters and attributes in planes 0
// and 1 alone.
constexpr uint8_t FONT_PLANE_MAP_MASK = 1 << Sequencer::FONT_PLANE;
constexpr uint8_t FONT_PLANE_MEMORY_MODE = 0x07;    // more than 64 KB, sequential, no chain-4
constexpr uint8_t FONT_PLANE_MISCELLANEOUS = 0x04;  // A000h, 64 KB, text, no chaining
constexpr uint8_t EGA_FONT_BLOCKS = 4;
// Also used for the MCGA, since load_font singles out only the EGA.
constexpr uint8_t VGA_FONT_BLOCKS = 8;
constexpr uint8_t EGA_BLOCK_SPECIFIER_BITS = 0x0F;
constexpr uint8_t VGA_BLOCK_SPECIFIER_BITS = 0x3F;
constexpr uint16_t GLYPH_COUNT = 256;
// A glyph has a 32-byte slot in the font plane; a taller one would run into the next character's.
constexpr uint8_t MAX_GLYPH_HEIGHT = 32;
// Pages of the standard 25 rows keep the mode's size; other row counts take the screen plus
// 256 bytes.
constexpr uint16_t PAGE_SLACK = 256;

// INT 10h AH=11h AL=21h-24h, BL: how many rows graphics text has.
uint8_t graphics_rows(uint8_t specifier, uint8_t given) {
    // A result of 0, from an unknown specifier or from a given count of 0, makes set_graphics_font
    // work out the rows from the mode's height.
    switch (specifier) {
        case 0: return given;
        case 1: return 14;
        case 2: return 25;
        case 3: return 43;
        default: return 0;
    }
}

}  // namespace

// Opens plane 2 at A000h, copies the glyphs and puts the mode's own memory access back. Callers
// check block and height beforehand, and m_mode must already be the mode on display, as set_mode
// ensures.
void VideoBios::write_font_plane(uint8_t block, FarAddress glyphs, uint8_t height, uint16_t first, uint16_t count) {
    const std::array<std::pair<uint8_t, uint8_t>, 2> sequencer = {
        {{Sequencer::MAP_MASK, FONT_PLANE_MAP_MASK}, {Sequencer::MEMORY_MODE, FONT_PLANE_MEMORY_MODE}}};
    for (const auto& [index, value] : sequencer) {
        m_ports.out8(Sequencer::INDEX_PORT, index);
        m_ports.out8(Sequencer::DATA_PORT, value);
    }
    const std::array<std::pair<uint8_t, uint8_t>, 3> graphics = {
        {{GraphicsController::READ_MAP, Sequencer::FONT_PLANE},
         {GraphicsController::MODE, 0x00},
         {GraphicsController::MISCELLANEOUS, FONT_PLANE_MISCELLANEOUS}}};
    for (const auto& [index, value] : graphics) {
        m_ports.out8(GraphicsController::INDEX_PORT, index);
        m_ports.out8(GraphicsController::DATA_PORT, value);
    }
    const uint32_t base = Sequencer::font_block_offset(block);
    // Stops at character 255: first 200 with count 100 writes 56 glyphs. A first of 256 or more
    // writes none, which also keeps the subtraction from wrapping.
    const uint16_t written = first < GLYPH_COUNT ? std::min<uint16_t>(count, uint16_t(GLYPH_COUNT - first)) : 0;
    charge_steps(uint32_t(written) * height);
    for (uint16_t glyph = 0; glyph < written; ++glyph) {
        // Source glyphs are packed by height, while those in the plane lie in fixed slots. At
        // height 14, glyph 3 is read from byte 42 but written three whole slots past the first.
        const uint32_t at = base + (first + glyph) * Sequencer::FONT_GLYPH_BYTES;
        for (uint8_t line = 0; line < height; ++line) {
            const uint8_t bits = m_memory.read8(glyphs.segment, uint16_t(glyphs.offset + glyph * height + line));
            m_memory.write8(FONT_PLANE_SEGMENT, uint16_t(at + line), bits);
        }
    }
    // Without this, the program's next writes to video memory would still go to the font plane.
    program_memory_access(*m_mode);
}

// Every check comes before the first port write, so a refused call leaves the display as it was.
// Without fitting, only the glyphs change and the row count and character height stay.
bool VideoBios::load_font(uint8_t block, FarAddress glyphs, uint8_t height, uint16_t first, uint16_t count,
                          FitRows fit) {
    const uint8_t blocks = m_config.adapter == DisplayAdapter::Ega ? EGA_FONT_BLOCKS : VGA_FONT_BLOCKS;
    if (!is_ega_family() || !is_text_mode() || block >= blocks || height == 0 || height > MAX_GLYPH_HEIGHT)
        return false;
    write_font_plane(block, glyphs, height, first, count);
    if (fit == FitRows::No) return true;

    // The displayed lines stay; the rows are as many as the new height fits into them.
    const uint16_t lines = uint16_t(m_mode->rows * character_height_for(*m_mode, m_config, text_scan_lines()));
    const uint8_t rows = uint8_t(std::clamp<uint16_t>(lines / height, 1, 255));
    program_text_lines(rows, height);
    record_text_geometry(rows, height);
    // 50 rows of 80 columns take 8000 bytes plus the slack, 8256 in all. set_active_page
    // multiplies by this member while programs read the data area, so both must hold the same
    // value.
    m_page_bytes = rows == m_mode->rows ? m_mode->page_bytes : uint16_t(rows * m_mode->columns * 2 + PAGE_SLACK);
    m_data_area.set_video_page_size(m_page_bytes);
    set_cursor_shape(uint8_t(height - 2), uint8_t(height - 1));
    return true;
}

bool VideoBios::load_rom_font(uint8_t block, uint8_t height, FitRows fit) {
    if (height != 8 && height != 14 && height != 16) return false;
    return load_font(block, VideoRom::font(height), height, 0, GLYPH_COUNT, fit);
}

bool VideoBios::select_font_blocks(uint8_t specifier) {
    if (!is_ega_family()) return false;
    // Bits outside the mask are dropped: 3Fh becomes 0Fh on an EGA.
    const uint8_t bits = m_config.adapter == DisplayAdapter::Ega ? EGA_BLOCK_SPECIFIER_BITS : VGA_BLOCK_SPECIFIER_BITS;
    m_ports.out8(Sequencer::INDEX_PORT, Sequencer::CHARACTER_MAP);
    m_ports.out8(Sequencer::DATA_PORT, uint8_t(specifier & bits));
    return true;
}

void VideoBios::set_upper_graphics_font(FarAddress glyphs) { m_memory.write_far(0, FONT_UPPER_VECTOR * 4, glyphs); }

bool VideoBios::set_graphics_font(FarAddress glyphs, uint8_t height, uint8_t rows) {
    if (!is_ega_family() || height == 0 || height > MAX_GLYPH_HEIGHT) return false;
    m_memory.write_far(0, GRAPHICS_FONT_VECTOR * 4, glyphs);
    // In a text mode only the vector changes, and the next mode set points it at a ROM font again.
    if (is_text_mode()) return true;
    // With rows 0, a 350-line mode and a 14-line font give 25 rows.
    record_text_geometry(rows != 0 ? rows : uint8_t(m_mode->height / height), height);
    return true;
}

// Bit 4 of AL turns a plain load into one that fits the rows, which lets each pair of cases share
// a call. The results are not passed on: a refused request leaves the registers unchanged.
void VideoBios::font_interrupt(Registers& regs) {
    const uint8_t function = regs.al();
    const FitRows fit = (function & 0x10) != 0 ? FitRows::Yes : FitRows::No;
    const FarAddress user_glyphs{regs.es(), regs.bp()};
    switch (function) {
        case 0x00:
        case 0x10: load_font(regs.bl(), user_glyphs, regs.bh(), regs.dx(), regs.cx(), fit); break;
        case 0x01:
        case 0x11: load_rom_font(regs.bl(), 14, fit); break;
        case 0x02:
        case 0x12: load_rom_font(regs.bl(), 8, fit); break;
        case 0x04:
        case 0x14: load_rom_font(regs.bl(), 16, fit); break;
        case 0x03: select_font_blocks(regs.bl()); break;
        case 0x20: set_upper_graphics_font(user_glyphs); break;
        case 0x21: set_graphics_font(user_glyphs, uint8_t(regs.cx()), graphics_rows(regs.bl(), regs.dl())); break;
        case 0x22: set_graphics_font(VideoRom::font(14), 14, graphics_rows(regs.bl(), regs.dl())); break;
        case 0x23: set_graphics_font(VideoRom::font(8), 8, graphics_rows(regs.bl(), regs.dl())); break;
        case 0x24: set_graphics_font(VideoRom::font(16), 16, graphics_rows(regs.bl(), regs.dl())); break;
        case 0x30: {
            const FarAddress font = font_address(regs.bh());
            regs.es() = font.segment;
            regs.bp() = font.offset;
            // CX and DL describe the text now on screen, not the font whose address is returned:
            // asking for the 8x8 font in a 25-row, 16-line mode gives CX 16 and DL 24.
            regs.cx() = m_character_height;
            regs.set_dl(uint8_t(m_rows - 1));
            break;
        }
        default: break;
    }
}

}  // namespace basrun::platform
