/*
 * Puts a monochrome text adapter on the machine: CPU accesses to its window pass through decode
 * into m_video, while port accesses reach the CRT controller, mode control and status. The
 * handlers call virtual methods, so a derived card changes decoding and register behaviour without
 * its own attach.
 */
#include "platform/devices/video/monochrome_adapter.h"

#include "platform/ports.h"

namespace basrun::platform {

MonochromeAdapter::MonochromeAdapter(Scheduler& scheduler, uint32_t memory_size)
    : m_retrace(scheduler, MDA_TIMING), m_video(memory_size, 0) {}

MonochromeAdapter::~MonochromeAdapter() {
    if (m_memory != nullptr) m_memory->unmap(*this);
}

void MonochromeAdapter::attach(Memory& memory, PortBus& ports) {
    m_memory = &memory;
    // Claims the window to its end although decode here answers only below B8000h, which leaves
    // the upper half to an override.
    memory.map(VIDEO_WINDOW_B000, VIDEO_WINDOW_END, *this);
    m_crtc.register_ports(ports, CRTC_BASE, CrtcMirrors::EveryEvenOddPair);
    ports.map_write8(MODE_CONTROL_PORT, [this](uint16_t, uint8_t value) { write_mode_control(value); });
    ports.map_read8(STATUS_PORT, [this](uint16_t) { return read_status(); });
    register_extra_ports(ports);
}

uint8_t MonochromeAdapter::read_status() {
    // Unused bits float high on the real card.
    uint8_t status = 0xF0;
    if (m_retrace.display_inactive())
        status |= STATUS_DISPLAY_INACTIVE;
    else
        status |= STATUS_VIDEO_DOT;
    return status;
}

int64_t MonochromeAdapter::decode(uint32_t linear) const {
    if (linear >= VIDEO_WINDOW_B800) return -1;
    // With 4 KB, B1234h gives 1234h % 1000h = 234h, the same byte as B0234h.
    return (linear - VIDEO_WINDOW_B000) % m_video.size();
}

uint8_t MonochromeAdapter::read(uint32_t linear) {
    const int64_t offset = decode(linear);
    // An address that decodes to -1 reads FFh, and write drops it.
    return offset < 0 ? 0xFF : m_video[size_t(offset)];
}

void MonochromeAdapter::write(uint32_t linear, uint8_t value) {
    const int64_t offset = decode(linear);
    if (offset >= 0) m_video[size_t(offset)] = value;
}

}  // namespace basrun::platform
