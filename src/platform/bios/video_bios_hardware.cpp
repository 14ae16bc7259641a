// Programming the display adapter for a mode, through its ports as a ROM BIOS does.

#include <algorithm>
#include <array>

#include "platform/bios/bios_data_area.h"
#include "platform/bios/video_bios.h"
#include "platform/devices/video/colour_graphics_adapter.h"
#include "platform/devices/video/ega_vga_adapter.h"
#include "platform/devices/video/hercules_adapter.h"
#include "platform/ports.h"

namespace basrun::platform {

namespace {

using Crtc6845 = std::array<uint8_t, 16>;

// 6845 timings: horizontal total, displayed, sync position, sync width, vertical total,
// adjust, displayed rows, sync row, interlace, maximum scan line, cursor start and end.
constexpr Crtc6845 CGA_TEXT_40 = {0x38, 0x28, 0x2D, 0x0A, 0x1F, 0x06, 0x19, 0x1C, 0x02, 0x07, 0x06, 0x07};
constexpr Crtc6845 CGA_TEXT_80 = {0x71, 0x50, 0x5A, 0x0A, 0x1F, 0x06, 0x19, 0x1C, 0x02, 0x07, 0x06, 0x07};
constexpr Crtc6845 CGA_GRAPHICS = {0x38, 0x28, 0x2D, 0x0A, 0x7F, 0x06, 0x64, 0x70, 0x02, 0x01, 0x06, 0x07};
constexpr Crtc6845 MDA_TEXT = {0x61, 0x50, 0x52, 0x0F, 0x19, 0x06, 0x19, 0x19, 0x02, 0x0D, 0x0B, 0x0C};
// 720 x 348: 45 character clocks of 16 dots, 87 rows of 4 scan lines (the four banks).
constexpr Crtc6845 HERCULES_GRAPHICS = {0x35, 0x2D, 0x2E, 0x07, 0x5B, 0x02, 0x57, 0x57, 0x02, 0x03, 0x00, 0x00};
// 640 x 400: 100 rows of 4 scan lines (the four banks) in a frame of 449 lines.
constexpr Crtc6845 ALT400_GRAPHICS = {0x38, 0x28, 0x2D, 0x0A, 0x6F, 0x01, 0x64, 0x68, 0x02, 0x03, 0x06, 0x07};

struct CgaModeSetting {
    uint8_t mode;
    const Crtc6845* crtc;
    uint8_t mode_control;
    uint8_t colour_select;
};

// Mode control bits: 01h 80 columns, 02h graphics, 04h no burst, 08h video on, 10h 640 dots,
// 20h blink.
constexpr std::array<CgaModeSetting, 10> CGA_SETTINGS = {{
    {0x00, &CGA_TEXT_40, 0x2C, 0x30},
    {0x01, &CGA_TEXT_40, 0x28, 0x30},
    {0x02, &CGA_TEXT_80, 0x2D, 0x30},
    {0x03, &CGA_TEXT_80, 0x29, 0x30},
    {0x04, &CGA_GRAPHICS, 0x2A, 0x30},
    {0x05, &CGA_GRAPHICS, 0x2E, 0x30},
    {0x06, &CGA_GRAPHICS, 0x1E, 0x3F},
    {0x07, &MDA_TEXT, 0x29, 0x00},
    {0x08, &HERCULES_GRAPHICS, 0x0A, 0x00},
    {ALT400_MODE, &ALT400_GRAPHICS, 0x1E, 0x3F},
}};

// EGA/VGA settings per mode; the CRT controller values that depend on the scan lines and
// the character height are computed in program_ega_vga.
struct EgaModeSetting {
    uint8_t mode;
    uint8_t clocking;        // sequencer 01h, before the 8/9-dot choice
    uint8_t map_mask;        // sequencer 02h
    uint8_t memory_mode;     // sequencer 04h
    uint8_t graphics_mode;   // graphics controller 05h
    uint8_t graphics_misc;   // graphics controller 06h
    uint8_t attribute_mode;  // attribute controller 10h
    uint8_t plane_enable;    // attribute controller 12h
    uint8_t crtc_mode;       // CRT controller 17h
    uint8_t underline;       // CRT controller 14h
};

// Mode 40h is mode 6's single plane at B800h with row scan bits 0 and 1 as address bits 13
// and 14 (CRT controller 17h bits 0 and 1 clear): four banks of 100 rows.
constexpr std::array<EgaModeSetting, 15> EGA_SETTINGS = {{
    {0x00, 0x08, 0x03, 0x02, 0x10, 0x0E, 0x08, 0x0F, 0xA3, 0x1F},
    {0x01, 0x08, 0x03, 0x02, 0x10, 0x0E, 0x08, 0x0F, 0xA3, 0x1F},
    {0x02, 0x00, 0x03, 0x02, 0x10, 0x0E, 0x08, 0x0F, 0xA3, 0x1F},
    {0x03, 0x00, 0x03, 0x02, 0x10, 0x0E, 0x08, 0x0F, 0xA3, 0x1F},
    {0x04, 0x09, 0x03, 0x02, 0x30, 0x0F, 0x01, 0x03, 0xA2, 0x00},
    {0x05, 0x09, 0x03, 0x02, 0x30, 0x0F, 0x01, 0x03, 0xA2, 0x00},
    {0x06, 0x01, 0x01, 0x06, 0x00, 0x0D, 0x01, 0x01, 0xC2, 0x00},
    {0x07, 0x00, 0x03, 0x02, 0x10, 0x0A, 0x0E, 0x0F, 0xA3, 0x0D},
    {0x0D, 0x09, 0x0F, 0x06, 0x00, 0x05, 0x01, 0x0F, 0xE3, 0x00},
    {0x0E, 0x01, 0x0F, 0x06, 0x00, 0x05, 0x01, 0x0F, 0xE3, 0x00},
    {0x0F, 0x01, 0x0F, 0x06, 0x00, 0x05, 0x0B, 0x05, 0xE3, 0x0D},
    {0x10, 0x01, 0x0F, 0x06, 0x00, 0x05, 0x01, 0x0F, 0xE3, 0x0F},
    {0x11, 0x01, 0x0F, 0x06, 0x00, 0x05, 0x01, 0x01, 0xE3, 0x00},
    {0x12, 0x01, 0x0F, 0x06, 0x00, 0x05, 0x01, 0x0F, 0xE3, 0x00},
    {ALT400_MODE, 0x01, 0x01, 0x06, 0x00, 0x0D, 0x01, 0x01, 0xC0, 0x00},
}};
// On a 64 KB EGA the 350-line modes chain the planes in pairs (even bytes in planes 0 and 2,
// odd bytes in 1 and 3), leaving two bits per pixel.
constexpr EgaModeSetting EGA_64K_MODE_0F = {0x0F, 0x01, 0x0F, 0x00, 0x10, 0x07, 0x0B, 0x05, 0xE3, 0x0D};
constexpr EgaModeSetting EGA_64K_MODE_10 = {0x10, 0x01, 0x0F, 0x00, 0x10, 0x07, 0x01, 0x05, 0xE3, 0x0F};
constexpr std::array<uint8_t, 16> P_64K_COLOUR = {0x00, 0x3B, 0x00, 0x00, 0x3D, 0x3F, 0x00, 0x00,
                                                  0x00, 0x3B, 0x00, 0x00, 0x3D, 0x3F, 0x00, 0x00};
constexpr EgaModeSetting EGA_MODE_13 = {0x13, 0x01, 0x0F, 0x0E, 0x40, 0x05, 0x41, 0x0F, 0xA3, 0x40};

constexpr uint16_t MONO_CRTC_INDEX = 0x3B4;
constexpr uint16_t COLOUR_CRTC_INDEX = 0x3D4;
constexpr uint8_t CLOCK_8_DOTS = 0x01;
constexpr uint8_t MISC_COLOUR = 0x67;
constexpr uint8_t MISC_MONO = 0x66;
constexpr uint8_t VGA_DOUBLE_SCAN = 0x80;
constexpr uint8_t CRTC_MAX_SCAN = 0x09;
constexpr uint8_t CRTC_OVERFLOW = 0x07;
constexpr uint8_t CRTC_DISPLAY_END = 0x12;
constexpr uint8_t FOUR_BANK_ROW_SCANS = 4;
constexpr uint8_t PALETTE_SOURCE = 0x20;

constexpr std::array<uint8_t, 16> P16 = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                                         0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17};
constexpr std::array<uint8_t, 16> P64 = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                         0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
constexpr std::array<uint8_t, 16> PMONO = {0x00, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08,
                                           0x10, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18};
constexpr std::array<uint8_t, 16> P_MONO_GRAPHICS = {0x00, 0x08, 0x00, 0x00, 0x18, 0x18, 0x00, 0x00,
                                                     0x00, 0x08, 0x00, 0x00, 0x00, 0x18, 0x00, 0x00};
constexpr std::array<uint8_t, 16> P_MONO_640 = {0x00, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F,
                                                0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F};
constexpr std::array<uint8_t, 16> P_IDENTITY = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

template <typename Table>
auto find_setting(const Table& table, uint8_t mode) -> const typename Table::value_type* {
    for (const auto& setting : table) {
        if (setting.mode == mode) return &setting;
    }
    return nullptr;
}

// Bits 8 and 9 of the vertical display end (bit 9 only on the VGA), with the line compare's
// bit 8 set.
uint8_t crtc_overflow(uint16_t display_end) {
    return uint8_t((display_end >> 8 & 1) << 1 | (display_end >> 9 & 1) << 6 | 0x10);
}

const EgaModeSetting& ega_setting(const VideoMode& mode, bool chained) {
    if (mode.number == 0x13) return EGA_MODE_13;
    if (!chained) return *find_setting(EGA_SETTINGS, mode.number);
    return mode.number == 0x0F ? EGA_64K_MODE_0F : EGA_64K_MODE_10;
}

}  // namespace

uint16_t VideoBios::crtc_port() const { return m_mode->monochrome ? MONO_CRTC_INDEX : COLOUR_CRTC_INDEX; }

bool VideoBios::chained_planes(const VideoMode& mode) const {
    return m_config.adapter == DisplayAdapter::Ega && video_memory_kb(m_config) <= 64 && mode.height == 350 &&
           mode.layout == VideoLayout::Planar;
}

void VideoBios::write_crtc(uint8_t index, uint8_t value) {
    m_ports.out8(crtc_port(), index);
    m_ports.out8(uint16_t(crtc_port() + 1), value);
}

void VideoBios::write_graphics(uint8_t index, uint8_t value) {
    m_ports.out8(GraphicsController::INDEX_PORT, index);
    m_ports.out8(GraphicsController::DATA_PORT, value);
}

void VideoBios::write_map_mask(uint8_t planes) {
    m_ports.out8(Sequencer::INDEX_PORT, Sequencer::MAP_MASK);
    m_ports.out8(Sequencer::DATA_PORT, planes);
}

void VideoBios::write_attribute(uint8_t index, uint8_t value) {
    m_ports.in8(uint16_t(crtc_port() + 6));  // input status 1: the flip-flop to index
    m_ports.out8(AttributeController::PORT, index);
    m_ports.out8(AttributeController::PORT, value);
}

void VideoBios::program_hardware(const VideoMode& mode) {
    if (is_ega_family())
        program_ega_vga(mode);
    else
        program_cga_family(mode);
}

void VideoBios::program_cga_family(const VideoMode& mode) {
    const CgaModeSetting* setting = find_setting(CGA_SETTINGS, mode.number);
    const uint16_t base = mode.monochrome ? MonochromeAdapter::CRTC_BASE : ColourGraphicsAdapter::CRTC_BASE;
    if (m_config.adapter == DisplayAdapter::Hercules) {
        // Graphics and the second page are allowed while the driver is resident.
        m_ports.out8(HerculesAdapter::CONFIGURATION_PORT, mode.number == HERCULES_GRAPHICS_MODE ? 0x03 : 0x00);
    }
    if (m_config.adapter == DisplayAdapter::Cga && alt400_available(m_config)) {
        m_ports.out8(ColourGraphicsAdapter::LINES_400_PORT,
                     mode.number == ALT400_MODE ? ColourGraphicsAdapter::LINES_400_ON : 0x00);
    }
    m_ports.out8(uint16_t(base + 8), uint8_t(setting->mode_control & ~0x08));  // video off
    for (uint8_t index = 0; index < setting->crtc->size(); ++index) write_crtc(index, (*setting->crtc)[index]);
    m_ports.out8(uint16_t(base + 8), setting->mode_control);
    if (!mode.monochrome) m_ports.out8(uint16_t(base + 9), setting->colour_select);
    m_data_area.set_mode_control(setting->mode_control);
    m_data_area.set_cga_palette(setting->colour_select);
}

void VideoBios::program_ega_vga(const VideoMode& mode) {
    const EgaModeSetting& setting = ega_setting(mode, chained_planes(mode));
    const uint8_t cell = character_height_for(mode, m_config, text_scan_lines());
    const bool text = mode.layout == VideoLayout::Text;
    // Scan lines on the display: the VGA shows 200-line modes twice over 400 lines.
    const bool double_scan = double_scanned(mode);
    const uint16_t shown_lines = uint16_t((text ? mode.rows * cell : mode.height) * (double_scan ? 2 : 1));
    const bool nine_dots = m_config.adapter == DisplayAdapter::Vga && text;

    m_ports.out8(EgaVgaAdapter::MISC_OUTPUT_WRITE_PORT, mode.monochrome ? MISC_MONO : MISC_COLOUR);

    const std::array<uint8_t, 5> sequencer = {0x03, uint8_t(setting.clocking | (nine_dots ? 0 : CLOCK_8_DOTS)),
                                              setting.map_mask, 0x00, setting.memory_mode};
    for (uint8_t index = 0; index < sequencer.size(); ++index) {
        m_ports.out8(Sequencer::INDEX_PORT, index);
        m_ports.out8(Sequencer::DATA_PORT, sequencer[index]);
    }

    const uint8_t columns = mode.layout == VideoLayout::Linear256 ? 80 : mode.columns;
    uint8_t max_scan = text ? uint8_t(cell - 1) : 0;
    // CGA layouts take two scan lines per row (the row's bank), the four-bank layout four;
    // mode 13h repeats each line.
    if (mode.layout == VideoLayout::CgaGraphics) max_scan = 1;
    if (mode.layout == VideoLayout::FourBank) max_scan = FOUR_BANK_ROW_SCANS - 1;
    if (mode.number == 0x13) max_scan = 0x41;
    if (double_scan && mode.number != 0x13) max_scan |= VGA_DOUBLE_SCAN;
    const uint16_t display_end = uint16_t((mode.number == 0x13 ? 400 : shown_lines) - 1);
    const uint8_t offset = uint8_t(mode.layout == VideoLayout::Linear256 ? 40 : mode.columns / 2);
    const std::array<std::pair<uint8_t, uint8_t>, 12> crtc = {{
        {0x11, 0x00},  // unlock registers 0-7 on the VGA
        {0x01, uint8_t(columns - 1)},
        {CRTC_OVERFLOW, crtc_overflow(display_end)},
        {CRTC_MAX_SCAN, max_scan},
        {0x0A, uint8_t(text ? cell - 2 : 0)},
        {0x0B, uint8_t(text ? cell - 1 : 0)},
        {0x0C, 0x00},
        {0x0D, 0x00},
        {CRTC_DISPLAY_END, uint8_t(display_end)},
        {0x13, offset},
        {0x14, setting.underline},
        {0x17, setting.crtc_mode},
    }};
    for (const auto& [index, value] : crtc) write_crtc(index, value);

    const std::array<uint8_t, 9> graphics = {0, 0, 0, 0, 0, setting.graphics_mode, setting.graphics_misc, 0x0F, 0xFF};
    for (uint8_t index = 0; index < graphics.size(); ++index) {
        m_ports.out8(GraphicsController::INDEX_PORT, index);
        m_ports.out8(GraphicsController::DATA_PORT, graphics[index]);
    }

    write_attribute(0x10, setting.attribute_mode);
    write_attribute(0x11, 0x00);
    write_attribute(0x12, setting.plane_enable);
    write_attribute(0x13, nine_dots ? 0x08 : 0x00);
    write_attribute(0x14, 0x00);
    load_default_palette(mode);
    m_ports.in8(uint16_t(crtc_port() + 6));
    m_ports.out8(AttributeController::PORT, PALETTE_SOURCE);  // hand the palette back to the display
}

bool VideoBios::double_scanned(const VideoMode& mode) const {
    if (m_config.adapter == DisplayAdapter::Ega || !is_ega_family()) return false;
    const uint16_t lines = mode.layout == VideoLayout::Text
                               ? uint16_t(mode.rows * character_height_for(mode, m_config, text_scan_lines()))
                               : mode.height;
    return lines == 200;
}

// The CPU's way into video memory in the current mode, after the BIOS went round it to reach
// the font plane.
void VideoBios::program_memory_access(const VideoMode& mode) {
    const EgaModeSetting& setting = ega_setting(mode, chained_planes(mode));
    const std::array<std::pair<uint8_t, uint8_t>, 2> sequencer = {
        {{Sequencer::MAP_MASK, setting.map_mask}, {Sequencer::MEMORY_MODE, setting.memory_mode}}};
    for (const auto& [index, value] : sequencer) {
        m_ports.out8(Sequencer::INDEX_PORT, index);
        m_ports.out8(Sequencer::DATA_PORT, value);
    }
    const std::array<std::pair<uint8_t, uint8_t>, 3> graphics = {
        {{GraphicsController::READ_MAP, 0x00},
         {GraphicsController::MODE, setting.graphics_mode},
         {GraphicsController::MISCELLANEOUS, setting.graphics_misc}}};
    for (const auto& [index, value] : graphics) {
        m_ports.out8(GraphicsController::INDEX_PORT, index);
        m_ports.out8(GraphicsController::DATA_PORT, value);
    }
}

// Text rows of `height` scan lines: the character cell and the displayed lines.
void VideoBios::program_text_lines(uint8_t rows, uint8_t height) {
    const bool double_scan = double_scanned(*m_mode);
    const uint16_t display_end = uint16_t(rows * height * (double_scan ? 2 : 1) - 1);
    write_crtc(CRTC_MAX_SCAN, uint8_t((height - 1) | (double_scan ? VGA_DOUBLE_SCAN : 0)));
    write_crtc(CRTC_OVERFLOW, crtc_overflow(display_end));
    write_crtc(CRTC_DISPLAY_END, uint8_t(display_end));
}

// The attribute palette (and on the VGA the DAC) a mode starts with: the DAC holds the 64
// EGA colours, except in mode 13h, which shows the default colour table directly.
void VideoBios::load_default_palette(const VideoMode& mode) {
    const bool vga_dac = m_config.adapter != DisplayAdapter::Ega;
    const bool enhanced = m_config.monitor != Monitor::Colour;
    std::array<uint8_t, 16> palette = enhanced ? P64 : P16;
    if (mode.monochrome) palette = mode.layout == VideoLayout::Text ? PMONO : P_MONO_GRAPHICS;
    if (mode.layout == VideoLayout::CgaGraphics) {
        palette = enhanced ? std::array<uint8_t, 16>{0x00, 0x3B, 0x3D, 0x3F}
                           : std::array<uint8_t, 16>{0x00, 0x13, 0x15, 0x17};
        if (mode.bits_per_pixel == 1) palette[1] = enhanced ? 0x3F : 0x17;
    }
    if (mode.number == 0x10 && chained_planes(mode)) palette = P_64K_COLOUR;
    if (mode.number == 0x11 || mode.number == ALT400_MODE) palette = P_MONO_640;
    if (mode.number == 0x13) palette = P_IDENTITY;
    for (uint8_t index = 0; index < palette.size(); ++index) write_attribute(index, palette[index]);

    if (!vga_dac) return;
    m_ports.out8(VgaDac::PIXEL_MASK_PORT, 0xFF);
    m_ports.out8(VgaDac::WRITE_INDEX_PORT, 0x00);
    if (mode.number == 0x13) {
        for (const Rgb6& colour : vga_default_colours()) {
            m_ports.out8(VgaDac::DATA_PORT, colour.red);
            m_ports.out8(VgaDac::DATA_PORT, colour.green);
            m_ports.out8(VgaDac::DATA_PORT, colour.blue);
        }
        return;
    }
    for (int value = 0; value < 64; ++value) {
        const Rgb6 colour = ega_colour(uint8_t(value));
        m_ports.out8(VgaDac::DATA_PORT, colour.red);
        m_ports.out8(VgaDac::DATA_PORT, colour.green);
        m_ports.out8(VgaDac::DATA_PORT, colour.blue);
    }
}

void VideoBios::clear_video_memory(const VideoMode& mode) {
    if (mode.layout == VideoLayout::Text) {
        const uint32_t cells =
            std::min<uint32_t>(uint32_t(mode.page_bytes) * video_page_count(mode, m_config) / 2, 0x4000);
        fill_text_cells(0, cells, ' ', 0x07);
        return;
    }
    if (mode.layout == VideoLayout::Planar) {
        // Map mask already selects every plane used; write mode 0 without set/reset.
        charge_steps(0x10000);
        m_memory.fill(mode.segment, 0, 0x10000, 0);
        return;
    }
    const uint32_t size = mode.layout == VideoLayout::Linear256 ? 0x10000
                          : mode.layout == VideoLayout::FourBank
                              ? uint32_t(mode.page_bytes) * video_page_count(mode, m_config)
                              : 0x4000;
    charge_steps(size);
    m_memory.fill(mode.segment, 0, size, 0);
}

}  // namespace basrun::platform
