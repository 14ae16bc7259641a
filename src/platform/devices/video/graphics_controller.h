#pragma once
// The EGA/VGA graphics controller register block; the data path it steers is PlanarMemory.
//
//   port  r/w  use
//   3CEh  r/w  index
//   3CFh  r/w  data
//
//   reg  meaning
//   00h  set/reset: the value per plane for write mode 0 (where enabled) and write mode 3
//   01h  enable set/reset: planes that take set/reset in write mode 0
//   02h  colour compare (read mode 1)
//   03h  data rotate: bits 2-0 rotate count, bits 4-3 function (replace, AND, OR, XOR)
//   04h  read map select (read mode 0)
//   05h  mode: bits 1-0 write mode, bit 3 read mode, bit 4 odd/even reads,
//        bit 5 CGA shift (interleaved 2-bit pixels), bit 6 256-colour shift (VGA)
//   06h  miscellaneous: bit 0 graphics, bit 1 chain odd/even planes,
//        bits 3-2 memory map (0 A000h 128 KB, 1 A000h 64 KB, 2 B000h 32 KB, 3 B800h 32 KB)
//   07h  colour don't care (read mode 1)
//   08h  bit mask: bits taken from the data path, others kept from the latches

#include <cstdint>

#include "platform/devices/video/indexed_registers.h"

namespace basrun::platform {

enum class LogicalFunction : uint8_t { Replace = 0, And = 1, Or = 2, Xor = 3 };

class GraphicsController : public IndexedRegisters<9> {
public:
    static constexpr uint16_t INDEX_PORT = 0x3CE;
    static constexpr uint16_t DATA_PORT = 0x3CF;
    static constexpr uint8_t SET_RESET = 0x00;
    static constexpr uint8_t ENABLE_SET_RESET = 0x01;
    static constexpr uint8_t COLOUR_COMPARE = 0x02;
    static constexpr uint8_t DATA_ROTATE = 0x03;
    static constexpr uint8_t READ_MAP = 0x04;
    static constexpr uint8_t MODE = 0x05;
    static constexpr uint8_t MISCELLANEOUS = 0x06;
    static constexpr uint8_t COLOUR_DONT_CARE = 0x07;
    static constexpr uint8_t BIT_MASK = 0x08;
    static constexpr uint8_t MODE_READ_COMPARE = 0x08;
    static constexpr uint8_t MODE_ODD_EVEN = 0x10;
    static constexpr uint8_t MODE_CGA_SHIFT = 0x20;
    static constexpr uint8_t MODE_256_COLOUR = 0x40;
    static constexpr uint8_t MISC_GRAPHICS = 0x01;
    static constexpr uint8_t MISC_CHAIN_ODD_EVEN = 0x02;
    static constexpr int MISC_MAP_SHIFT = 2;

    void register_ports(PortBus& ports) { IndexedRegisters::register_ports(ports, INDEX_PORT); }

    uint8_t set_reset() const { return raw(SET_RESET) & 0x0F; }
    uint8_t enable_set_reset() const { return raw(ENABLE_SET_RESET) & 0x0F; }
    uint8_t colour_compare() const { return raw(COLOUR_COMPARE) & 0x0F; }
    uint8_t rotate_count() const { return raw(DATA_ROTATE) & 0x07; }
    LogicalFunction function() const { return LogicalFunction((raw(DATA_ROTATE) >> 3) & 3); }
    uint8_t read_map() const { return raw(READ_MAP) & 0x03; }
    uint8_t write_mode() const { return raw(MODE) & 0x03; }
    bool read_compare() const { return (raw(MODE) & MODE_READ_COMPARE) != 0; }
    bool odd_even_reads() const { return (raw(MODE) & MODE_ODD_EVEN) != 0; }
    bool cga_shift() const { return (raw(MODE) & MODE_CGA_SHIFT) != 0; }
    bool colour_256() const { return (raw(MODE) & MODE_256_COLOUR) != 0; }
    bool graphics() const { return (raw(MISCELLANEOUS) & MISC_GRAPHICS) != 0; }
    bool chain_odd_even() const { return (raw(MISCELLANEOUS) & MISC_CHAIN_ODD_EVEN) != 0; }
    uint8_t memory_map() const { return (raw(MISCELLANEOUS) >> MISC_MAP_SHIFT) & 3; }
    uint8_t colour_dont_care() const { return raw(COLOUR_DONT_CARE) & 0x0F; }
    uint8_t bit_mask() const { return raw(BIT_MASK); }
};

}  // namespace basrun::platform
