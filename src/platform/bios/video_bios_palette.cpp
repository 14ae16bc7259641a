// Palette services: the CGA colour select register (AH=0Bh), the EGA/VGA attribute palette
// and the VGA DAC (AH=10h).

#include "platform/bios/bios_data_area.h"
#include "platform/bios/video_bios.h"
#include "platform/devices/video/colour_graphics_adapter.h"
#include "platform/devices/video/ega_vga_adapter.h"
#include "platform/devices/video/hercules_adapter.h"
#include "platform/ports.h"

namespace basrun::platform {

namespace {

constexpr uint8_t COLOUR_SELECT_COLOUR = 0x1F;  // colour and intensity bits
constexpr uint8_t COLOUR_SELECT_PALETTE_1 = 0x20;
constexpr uint8_t ATTRIBUTE_MODE = 0x10;
constexpr uint8_t ATTRIBUTE_BLINK = 0x08;
constexpr uint8_t PALETTE_SOURCE = 0x20;
constexpr uint8_t OVERSCAN = 0x11;

}  // namespace

// Replaces the low five bits of the saved colour select byte and keeps the palette bit. The byte
// is saved on every adapter because set_cga_palette later takes the intensity from it.
void VideoBios::set_cga_background(uint8_t colour) {
    const uint8_t value =
        uint8_t((m_data_area.cga_palette() & ~COLOUR_SELECT_COLOUR) | (colour & COLOUR_SELECT_COLOUR));
    m_data_area.set_cga_palette(value);
    if (!is_ega_family()) {
        m_ports.out8(ColourGraphicsAdapter::COLOUR_SELECT_PORT, value);
        return;
    }
    // The EGA and VGA show the CGA background as palette register 0 in graphics, and the
    // border (overscan) in text.
    const uint8_t ega = uint8_t((colour & 0x07) | (colour & 0x10 ? 0x10 : 0));
    if (is_text_mode())
        set_palette_register(OVERSCAN, ega);
    else
        set_palette_register(0, ega);
}

// Only bit 0 of `palette` counts, so 2 selects the same colours as 0.
void VideoBios::set_cga_palette(uint8_t palette) {
    const uint8_t value = uint8_t((m_data_area.cga_palette() & ~COLOUR_SELECT_PALETTE_1) |
                                  ((palette & 1) != 0 ? COLOUR_SELECT_PALETTE_1 : 0));
    m_data_area.set_cga_palette(value);
    if (!is_ega_family()) {
        m_ports.out8(ColourGraphicsAdapter::COLOUR_SELECT_PORT, value);
        return;
    }
    // Palette 0 green, red, brown; palette 1 cyan, magenta, white; bright when the background
    // intensity bit is set.
    const uint8_t bright = (value & 0x10) != 0 ? 0x10 : 0;
    // Colours go up in steps of two: palette 0 gives 2, 4, 6 and palette 1 gives 3, 5, 7. With
    // intensity set, palette 0 becomes 12h, 14h, 16h.
    const uint8_t first = (palette & 1) != 0 ? 3 : 2;
    for (uint8_t index = 1; index <= 3; ++index)
        set_palette_register(index, uint8_t((first + 2 * (index - 1)) | bright));
}

// The step is charged even where the adapter has no attribute palette and nothing is written.
void VideoBios::set_palette_register(uint8_t index, uint8_t value) {
    charge_steps(1);
    if (!is_ega_family() || m_config.adapter == DisplayAdapter::Mcga) return;
    write_attribute(index, value);
    // Setting bit 5 of the index hands the palette back to the display; while it is clear the
    // screen is blanked.
    m_ports.out8(AttributeController::PORT, PALETTE_SOURCE);
}

std::optional<uint8_t> VideoBios::palette_register(uint8_t index) {
    charge_steps(1);
    // The EGA's attribute registers cannot be read back.
    if (m_config.adapter != DisplayAdapter::Vga) return std::nullopt;
    // Reading the input status register resets the attribute controller's flip-flop, so the next
    // write to its port is taken as an index and not as data.
    m_ports.in8(uint16_t(crtc_port() + 6));
    m_ports.out8(AttributeController::PORT, index);
    const uint8_t value = m_ports.in8(AttributeController::DATA_READ_PORT);
    // The flip-flop is reset again so that the write below, which turns the display back on, is
    // also taken as an index.
    m_ports.in8(uint16_t(crtc_port() + 6));
    m_ports.out8(AttributeController::PORT, PALETTE_SOURCE);
    return value;
}

void VideoBios::set_blink(bool blink) {
    if (!is_ega_family()) {
        // These adapters blink through bit 5 of the mode control register, which is updated from
        // the copy in the data area.
        const uint8_t control = uint8_t(blink ? m_data_area.mode_control() | 0x20 : m_data_area.mode_control() & ~0x20);
        m_data_area.set_mode_control(control);
        m_ports.out8(uint16_t(crtc_port() + 4), control);
        return;
    }
    // Where the register cannot be read, a base value is assumed: 08h in text, 01h in graphics.
    // Turning blink off in text then writes 00h.
    const uint8_t mode = palette_register(ATTRIBUTE_MODE).value_or(is_text_mode() ? 0x08 : 0x01);
    set_palette_register(ATTRIBUTE_MODE, blink ? uint8_t(mode | ATTRIBUTE_BLINK) : uint8_t(mode & ~ATTRIBUTE_BLINK));
}

void VideoBios::set_dac_register(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
    charge_steps(1);
    if (m_config.adapter != DisplayAdapter::Vga && m_config.adapter != DisplayAdapter::Mcga) return;
    // One index write serves all three components. The DAC takes them strictly as red, green,
    // blue, so none may be skipped or reordered.
    m_ports.out8(VgaDac::WRITE_INDEX_PORT, index);
    m_ports.out8(VgaDac::DATA_PORT, red);
    m_ports.out8(VgaDac::DATA_PORT, green);
    m_ports.out8(VgaDac::DATA_PORT, blue);
}

Rgb6 VideoBios::dac_register(uint8_t index) {
    charge_steps(1);
    if (m_config.adapter != DisplayAdapter::Vga && m_config.adapter != DisplayAdapter::Mcga) return {0, 0, 0};
    m_ports.out8(VgaDac::READ_INDEX_PORT, index);
    // Each read moves the DAC on to its next component, so the order of these reads decides which
    // colour is which.
    const uint8_t red = m_ports.in8(VgaDac::DATA_PORT);
    const uint8_t green = m_ports.in8(VgaDac::DATA_PORT);
    const uint8_t blue = m_ports.in8(VgaDac::DATA_PORT);
    return {red, green, blue};
}

}  // namespace basrun::platform
