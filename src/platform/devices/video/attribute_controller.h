#pragma once
// The EGA/VGA attribute controller: index and data share one port, told apart by a flip-flop.
//
//   port  r/w  use
//   3C0h  w    index (bits 4-0, bit 5 = palette address source: set for the display to run)
//              and data alternately; reading input status 1 (3BAh/3DAh) resets to index
//   3C0h  r    index (VGA)
//   3C1h  r    data of the indexed register (VGA)
//
//   reg      meaning
//   00h-0Fh  palette: attribute -> colour value (EGA 6 bits rgbRGB, VGA index into the DAC)
//   10h      mode control: bit 0 graphics, bit 1 monochrome, bit 2 line graphics (9th dot),
//            bit 3 blink, bit 6 8-bit colour (256 colours), bit 7 bits 5-4 from 14h
//   11h      overscan (border) colour
//   12h      colour plane enable
//   13h      horizontal pixel panning
//   14h      colour select (VGA): bits 3-2 colour bits 7-6, bits 1-0 bits 5-4

#include <array>
#include <cstdint>

namespace basrun::platform {

class PortBus;

class AttributeController {
public:
    static constexpr uint16_t PORT = 0x3C0;
    static constexpr uint16_t DATA_READ_PORT = 0x3C1;
    static constexpr int REGISTER_COUNT = 0x15;
    static constexpr uint8_t PALETTE_COUNT = 16;
    static constexpr uint8_t MODE_CONTROL = 0x10;
    static constexpr uint8_t OVERSCAN = 0x11;
    static constexpr uint8_t PLANE_ENABLE = 0x12;
    static constexpr uint8_t PANNING = 0x13;
    static constexpr uint8_t COLOUR_SELECT = 0x14;
    static constexpr uint8_t INDEX_MASK = 0x1F;
    static constexpr uint8_t PALETTE_SOURCE = 0x20;
    static constexpr uint8_t MODE_GRAPHICS = 0x01;
    static constexpr uint8_t MODE_MONOCHROME = 0x02;
    static constexpr uint8_t MODE_LINE_GRAPHICS = 0x04;
    static constexpr uint8_t MODE_BLINK = 0x08;
    static constexpr uint8_t MODE_8_BIT = 0x40;
    static constexpr uint8_t MODE_P54_SELECT = 0x80;

    void register_ports(PortBus& ports);

    void write(uint8_t value);
    void reset_flip_flop() { m_expect_data = false; }
    bool expects_data() const { return m_expect_data; }
    uint8_t index() const { return m_index; }

    uint8_t reg(uint8_t index) const { return index < REGISTER_COUNT ? m_registers[index] : 0; }
    void set_reg(uint8_t index, uint8_t value) {
        if (index < REGISTER_COUNT) m_registers[index] = value;
    }
    uint8_t mode_control() const { return m_registers[MODE_CONTROL]; }
    bool blink() const { return (mode_control() & MODE_BLINK) != 0; }
    // With the palette address source clear the CPU owns the palette and the screen shows
    // the overscan colour.
    bool display_enabled() const { return (m_index & PALETTE_SOURCE) != 0; }

    // The colour value for a 4-bit attribute as the palette, plane enable and (VGA) colour
    // select make it: on the VGA an index into the DAC, on the EGA a 6-bit rgbRGB value.
    uint8_t colour_for(uint8_t attribute) const;

private:
    bool m_expect_data = false;
    uint8_t m_index = 0;
    std::array<uint8_t, REGISTER_COUNT> m_registers{};
};

}  // namespace basrun::platform
