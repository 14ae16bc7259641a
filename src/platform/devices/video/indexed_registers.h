#pragma once
// An index/data register pair as the EGA and VGA use it for the sequencer and the graphics
// controller: a write to the index port selects a register, the data port reads or writes it.
// An index beyond the block reads FFh and ignores writes.

#include <array>
#include <cstdint>

#include "platform/ports.h"

namespace basrun::platform {

template <int COUNT>
class IndexedRegisters {
public:
    static constexpr int REGISTER_COUNT = COUNT;

    void register_ports(PortBus& ports, uint16_t index_port) {
        const uint16_t data_port = uint16_t(index_port + 1);
        ports.map_write8(index_port, [this](uint16_t, uint8_t value) { m_index = value; });
        ports.map_read8(index_port, [this](uint16_t) { return m_index; });
        ports.map_write8(data_port, [this](uint16_t, uint8_t value) { set_reg(m_index, value); });
        ports.map_read8(data_port, [this](uint16_t) { return reg(m_index); });
    }

    uint8_t reg(uint8_t index) const { return index < COUNT ? m_registers[index] : 0xFF; }
    void set_reg(uint8_t index, uint8_t value) {
        if (index < COUNT) m_registers[index] = value;
    }

protected:
    uint8_t raw(uint8_t index) const { return m_registers[index]; }

private:
    uint8_t m_index = 0;
    std::array<uint8_t, COUNT> m_registers{};
};

}  // namespace basrun::platform
