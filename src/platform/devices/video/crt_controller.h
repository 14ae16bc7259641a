#pragma once
// The CRT controller register block (6845 on MDA, CGA and Hercules; the EGA and VGA keep the
// same index/data pair and numbering, with more registers).
//
//   port         r/w  use
//   base+0 (4)   w    index register (the EGA and VGA also read it back)
//   base+1 (5)   r/w  data of the indexed register
//
//   reg  meaning                          reg  meaning
//   01h  horizontal displayed (chars)     0Ah  cursor start line, bit 5 cursor off
//   06h  vertical displayed (6845 rows)   0Bh  cursor end line
//   07h  overflow (EGA/VGA: bits 8-9 of   0Ch  start address high
//        the vertical display end)        0Dh  start address low
//   09h  maximum scan line (bits 4-0)     0Eh  cursor location high
//   12h  vertical display end (EGA/VGA)   0Fh  cursor location low
//   13h  offset: words per row / 2        17h  mode control (EGA/VGA)
//
// A 6845 reads back only the cursor location and the light pen registers (0Eh-11h); the
// others read FFh. The VGA reads back everything.

#include <array>
#include <cstdint>

namespace basrun::platform {

class PortBus;

enum class CrtcReadback : uint8_t { CursorOnly, All };
enum class CrtcMirrors : uint8_t { None, EveryEvenOddPair };

class CrtController {
public:
    static constexpr int REGISTER_COUNT = 0x19;
    static constexpr uint8_t HORIZONTAL_DISPLAYED = 0x01;
    static constexpr uint8_t VERTICAL_DISPLAYED = 0x06;
    static constexpr uint8_t OVERFLOW = 0x07;
    static constexpr uint8_t MAX_SCAN_LINE = 0x09;
    static constexpr uint8_t CURSOR_START = 0x0A;
    static constexpr uint8_t CURSOR_END = 0x0B;
    static constexpr uint8_t START_HIGH = 0x0C;
    static constexpr uint8_t START_LOW = 0x0D;
    static constexpr uint8_t CURSOR_HIGH = 0x0E;
    static constexpr uint8_t CURSOR_LOW = 0x0F;
    static constexpr uint8_t VERTICAL_DISPLAY_END = 0x12;
    static constexpr uint8_t OFFSET = 0x13;
    static constexpr uint8_t MODE_CONTROL = 0x17;
    static constexpr uint8_t CURSOR_DISABLE = 0x20;

    explicit CrtController(CrtcReadback readback) : m_readback(readback) {}

    // Maps base+4 and base+5 (base 3B0h or 3D0h); with mirrors, every even port of the
    // 8-port block is the index and every odd one the data, as on the MDA and the CGA.
    void register_ports(PortBus& ports, uint16_t base, CrtcMirrors mirrors);
    void unregister_ports(PortBus& ports, uint16_t base);

    uint8_t index() const { return m_index; }
    void write_index(uint8_t value) { m_index = value; }
    uint8_t read_data() const;
    void write_data(uint8_t value);

    uint8_t reg(uint8_t index) const { return index < REGISTER_COUNT ? m_registers[index] : 0; }
    void set_reg(uint8_t index, uint8_t value) {
        if (index < REGISTER_COUNT) m_registers[index] = value;
    }

    uint16_t start_address() const { return word(START_HIGH, START_LOW); }
    uint16_t cursor_location() const { return word(CURSOR_HIGH, CURSOR_LOW); }
    uint8_t cursor_start() const { return m_registers[CURSOR_START] & 0x1F; }
    uint8_t cursor_end() const { return m_registers[CURSOR_END] & 0x1F; }
    bool cursor_disabled() const { return (m_registers[CURSOR_START] & CURSOR_DISABLE) != 0; }
    uint8_t character_height() const { return uint8_t((m_registers[MAX_SCAN_LINE] & 0x1F) + 1); }

private:
    uint16_t word(uint8_t high, uint8_t low) const { return uint16_t(m_registers[high] << 8 | m_registers[low]); }

    CrtcReadback m_readback;
    uint8_t m_index = 0;
    std::array<uint8_t, REGISTER_COUNT> m_registers{};
};

}  // namespace basrun::platform
