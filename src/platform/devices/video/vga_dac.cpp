/*
 * Puts the colour table behind its ports, where three successive data bytes make up one entry.
 * Reading and writing each keep their own index and component position, so neither disturbs the
 * other. Choosing an index restarts its triple at red and sets the state that the state port
 * reports.
 */
#include "platform/devices/video/vga_dac.h"

#include "platform/ports.h"

namespace basrun::platform {

namespace {

constexpr uint8_t SIX_BITS = 0x3F;
constexpr int COMPONENTS = 3;

}  // namespace

void VgaDac::register_ports(PortBus& ports) {
    ports.map_write8(PIXEL_MASK_PORT, [this](uint16_t, uint8_t value) { m_pixel_mask = value; });
    ports.map_read8(PIXEL_MASK_PORT, [this](uint16_t) { return m_pixel_mask; });
    ports.map_write8(READ_INDEX_PORT, [this](uint16_t, uint8_t value) { set_read_index(value); });
    ports.map_read8(STATE_PORT, [this](uint16_t) { return m_state; });
    ports.map_write8(WRITE_INDEX_PORT, [this](uint16_t, uint8_t value) { set_write_index(value); });
    ports.map_read8(WRITE_INDEX_PORT, [this](uint16_t) { return m_write_index; });
    ports.map_write8(DATA_PORT, [this](uint16_t, uint8_t value) { write_data(value); });
    ports.map_read8(DATA_PORT, [this](uint16_t) { return read_data(); });
}

uint8_t& VgaDac::component(DacColour& colour, int which) {
    return which == 0 ? colour.red : which == 1 ? colour.green : colour.blue;
}

void VgaDac::set_read_index(uint8_t index) {
    m_read_index = index;
    m_read_component = 0;
    m_state = STATE_READING;
}

// A triple left unfinished is abandoned here, but the components already written stay in the
// table, since write_data stores each one at once.
void VgaDac::set_write_index(uint8_t index) {
    m_write_index = index;
    m_write_component = 0;
    m_state = STATE_WRITING;
}

uint8_t VgaDac::read_data() {
    const uint8_t value = component(m_entries[m_read_index], m_read_component);
    if (++m_read_component == COMPONENTS) {
        m_read_component = 0;
        // The 8-bit index wraps from 255 to 0, so it stays inside the 256 entries.
        ++m_read_index;
    }
    return value;
}

void VgaDac::write_data(uint8_t value) {
    // Only the low six bits are kept: FFh is stored as 3Fh. After index 5, three bytes fill entry
    // 5 and the fourth is entry 6's red.
    component(m_entries[m_write_index], m_write_component) = uint8_t(value & SIX_BITS);
    if (++m_write_component == COMPONENTS) {
        m_write_component = 0;
        ++m_write_index;
    }
}

void VgaDac::set_entry(uint8_t index, DacColour colour) {
    m_entries[index] = {uint8_t(colour.red & SIX_BITS), uint8_t(colour.green & SIX_BITS),
                        uint8_t(colour.blue & SIX_BITS)};
}

}  // namespace basrun::platform
