/*
 * Maps the adapter's memory window and ports, stores what is written to the mode and colour
 * registers, and builds the status byte from the retrace clock at each read.
 */
#include "platform/devices/video/colour_graphics_adapter.h"

#include "platform/ports.h"

namespace basrun::platform {

ColourGraphicsAdapter::~ColourGraphicsAdapter() {
    // The pointer is null if attach was never called, and then there is nothing to unmap.
    if (m_memory != nullptr) m_memory->unmap(*this);
}

void ColourGraphicsAdapter::attach(Memory& memory, PortBus& ports) {
    m_memory = &memory;
    memory.map(VIDEO_WINDOW_B800, VIDEO_WINDOW_END, *this);
    m_crtc.register_ports(ports, CRTC_BASE, CrtcMirrors::EveryEvenOddPair);
    ports.map_write8(MODE_CONTROL_PORT, [this](uint16_t, uint8_t value) { m_mode_control = value; });
    ports.map_write8(COLOUR_SELECT_PORT, [this](uint16_t, uint8_t value) { m_colour_select = value; });
    ports.map_read8(STATUS_PORT, [this](uint16_t) { return read_status(); });
    if (m_alt400 == Alt400::Present)
        ports.map_write8(LINES_400_PORT, [this](uint16_t, uint8_t value) { m_lines_400 = value & LINES_400_ON; });
}

uint8_t ColourGraphicsAdapter::read_status() {
    // Bits 4 to 7 read as ones, bits 1 and 2 as zeros.
    uint8_t status = 0xF0;
    if (m_retrace.display_inactive()) status |= STATUS_DISPLAY_INACTIVE;
    if (m_retrace.in_vertical_retrace()) status |= STATUS_VERTICAL_RETRACE;
    return status;
}

}  // namespace basrun::platform
