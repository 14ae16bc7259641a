/*
 * Takes index and data in turn through one port and turns 4-bit attributes into colour values from
 * the stored registers.
 */
#include "platform/devices/video/attribute_controller.h"

#include "platform/ports.h"

namespace basrun::platform {

void AttributeController::register_ports(PortBus& ports) {
    ports.map_write8(PORT, [this](uint16_t, uint8_t value) { write(value); });
    ports.map_read8(PORT, [this](uint16_t) { return m_index; });
    ports.map_read8(DATA_READ_PORT, [this](uint16_t) { return reg(m_index & INDEX_MASK); });
}

void AttributeController::write(uint8_t value) {
    if (!m_expect_data) {
        m_index = uint8_t(value & (INDEX_MASK | PALETTE_SOURCE));
    } else {
        // Indexes 15h to 1Fh have no register, and set_reg drops them.
        set_reg(m_index & INDEX_MASK, value);
    }
    m_expect_data = !m_expect_data;
}

uint8_t AttributeController::colour_for(uint8_t attribute) const {
    // Plane enable masks the attribute before the lookup: 0Fh with planes 07h uses entry 7.
    const uint8_t entry = m_registers[attribute & (m_registers[PLANE_ENABLE] & 0x0F)];
    const uint8_t select = m_registers[COLOUR_SELECT];
    const uint8_t low = (mode_control() & MODE_P54_SELECT) != 0 ? uint8_t((entry & 0x0F) | (select & 0x03) << 4)
                                                                : uint8_t(entry & 0x3F);
    // With P54 set, entry 0Ah and select 07h give 3Ah, then 7Ah.
    return uint8_t(low | (select & 0x0C) << 4);
}

}  // namespace basrun::platform
