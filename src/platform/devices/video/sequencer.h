#pragma once
// The EGA/VGA sequencer register block.
//
//   port  r/w  use
//   3C4h  r/w  index (read back on the VGA)
//   3C5h  r/w  data
//
//   reg  meaning
//   00h  reset
//   01h  clocking mode: bit 0 8-dot characters (else 9), bit 3 dot clock / 2 (40 columns,
//        320 dots), bit 5 screen off
//   02h  map mask: planes 0-3 that CPU writes reach
//   03h  character map select: bits 1-0 (and bit 4 on the VGA) the font block for
//        attributes with bit 3 clear, bits 3-2 (and bit 5) the block for bit 3 set
//   04h  memory mode: bit 1 more than 64 KB, bit 2 odd/even off (sequential planes),
//        bit 3 chain-4 (address bits 1-0 pick the plane)
//
// Fonts live in plane 2, 32 bytes per character, in blocks of 256 characters: block n at
// (n mod 4) x 16 KB, plus 8 KB for blocks 4-7 (VGA).

#include <cstdint>

#include "platform/devices/video/indexed_registers.h"

namespace basrun::platform {

class Sequencer : public IndexedRegisters<5> {
public:
    static constexpr uint16_t INDEX_PORT = 0x3C4;
    static constexpr uint16_t DATA_PORT = 0x3C5;
    static constexpr uint8_t CLOCKING_MODE = 0x01;
    static constexpr uint8_t MAP_MASK = 0x02;
    static constexpr uint8_t CHARACTER_MAP = 0x03;
    static constexpr uint8_t MEMORY_MODE = 0x04;
    static constexpr uint8_t CLOCK_8_DOTS = 0x01;
    static constexpr uint8_t CLOCK_HALF = 0x08;
    static constexpr uint8_t CLOCK_SCREEN_OFF = 0x20;
    static constexpr uint8_t MEMORY_ODD_EVEN_OFF = 0x04;
    static constexpr uint8_t MEMORY_CHAIN_4 = 0x08;
    static constexpr int FONT_PLANE = 2;
    static constexpr uint32_t FONT_GLYPH_BYTES = 32;

    void register_ports(PortBus& ports) { IndexedRegisters::register_ports(ports, INDEX_PORT); }
    uint8_t map_mask() const { return raw(MAP_MASK) & 0x0F; }
    bool chain_4() const { return (raw(MEMORY_MODE) & MEMORY_CHAIN_4) != 0; }
    bool odd_even() const { return (raw(MEMORY_MODE) & MEMORY_ODD_EVEN_OFF) == 0; }
    bool half_clock() const { return (raw(CLOCKING_MODE) & CLOCK_HALF) != 0; }
    bool eight_dot() const { return (raw(CLOCKING_MODE) & CLOCK_8_DOTS) != 0; }

    // The font block a text attribute's characters come from.
    uint8_t font_block(uint8_t attribute) const {
        const uint8_t select = raw(CHARACTER_MAP);
        return (attribute & 0x08) != 0 ? uint8_t((select >> 2 & 3) | (select >> 5 & 1) << 2)
                                       : uint8_t((select & 3) | (select >> 4 & 1) << 2);
    }
    static constexpr uint32_t font_block_offset(uint8_t block) {
        return uint32_t(block & 3) * 0x4000 + uint32_t(block >> 2 & 1) * 0x2000;
    }
};

}  // namespace basrun::platform
