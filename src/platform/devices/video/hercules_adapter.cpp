#include "platform/devices/video/hercules_adapter.h"

#include "platform/ports.h"

namespace basrun::platform {

uint8_t HerculesAdapter::read_status() {
    uint8_t status = uint8_t(MonochromeAdapter::read_status() & ~STATUS_NOT_VERTICAL_RETRACE);
    if (!retrace().in_vertical_retrace()) status |= STATUS_NOT_VERTICAL_RETRACE;
    return status;
}

void HerculesAdapter::write_mode_control(uint8_t value) {
    // Graphics and page 1 stay off until the configuration switch allows them, so a program
    // written for the monochrome adapter cannot switch them on by accident.
    if ((m_configuration & CONFIG_ALLOW_GRAPHICS) == 0) value = uint8_t(value & ~(MODE_GRAPHICS | MODE_PAGE_1));
    MonochromeAdapter::write_mode_control(value);
}

int64_t HerculesAdapter::decode(uint32_t linear) const {
    if (linear < VIDEO_WINDOW_B800) return linear - VIDEO_WINDOW_B000;
    if ((m_configuration & CONFIG_PAGE_1) == 0) return -1;
    return linear - VIDEO_WINDOW_B000;
}

void HerculesAdapter::register_extra_ports(PortBus& ports) {
    ports.map_write8(CONFIGURATION_PORT, [this](uint16_t, uint8_t value) { m_configuration = value & 0x03; });
}

}  // namespace basrun::platform
