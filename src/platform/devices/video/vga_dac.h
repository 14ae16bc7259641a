#pragma once
// The VGA colour lookup table (DAC): 256 entries of 6-bit red, green, blue.
//
//   port  r/w  use
//   3C6h  r/w  pixel mask, ANDed with every colour index before lookup
//   3C7h  w    read index: the entry 3C9h reads next
//   3C7h  r    state: 00h after a write index, 03h after a read index
//   3C8h  r/w  write index: the entry 3C9h writes next
//   3C9h  r/w  data: red, green, blue in turn; after blue the index moves to the next entry

#include <array>
#include <cstdint>

namespace basrun::platform {

class PortBus;

struct DacColour {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    friend constexpr bool operator==(DacColour, DacColour) = default;
};

class VgaDac {
public:
    static constexpr uint16_t PIXEL_MASK_PORT = 0x3C6;
    static constexpr uint16_t READ_INDEX_PORT = 0x3C7;
    static constexpr uint16_t STATE_PORT = 0x3C7;
    static constexpr uint16_t WRITE_INDEX_PORT = 0x3C8;
    static constexpr uint16_t DATA_PORT = 0x3C9;
    static constexpr int ENTRY_COUNT = 256;
    static constexpr uint8_t STATE_WRITING = 0x00;
    static constexpr uint8_t STATE_READING = 0x03;

    void register_ports(PortBus& ports);

    void set_read_index(uint8_t index);
    void set_write_index(uint8_t index);
    uint8_t write_index() const { return m_write_index; }
    uint8_t read_data();
    void write_data(uint8_t value);
    uint8_t state() const { return m_state; }

    uint8_t pixel_mask() const { return m_pixel_mask; }
    void set_pixel_mask(uint8_t mask) { m_pixel_mask = mask; }
    const DacColour& entry(uint8_t index) const { return m_entries[index]; }
    void set_entry(uint8_t index, DacColour colour);
    // The colour shown for a colour index, after the pixel mask.
    const DacColour& lookup(uint8_t index) const { return m_entries[index & m_pixel_mask]; }

private:
    static uint8_t& component(DacColour& colour, int which);

    std::array<DacColour, ENTRY_COUNT> m_entries{};
    uint8_t m_pixel_mask = 0xFF;
    uint8_t m_read_index = 0;
    uint8_t m_write_index = 0;
    int m_read_component = 0;
    int m_write_component = 0;
    uint8_t m_state = STATE_WRITING;
};

}  // namespace basrun::platform
