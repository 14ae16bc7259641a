/*
 * Wires the EGA/VGA register blocks and the plane memory to the machine's ports and video window.
 * Most ports are mapped once in attach; the CRT controller and input status 1 move when a
 * miscellaneous output write changes bit 0. Sequencer and graphics controller settings reach
 * memory accesses through the references that m_planes keeps to both blocks.
 */
#include "platform/devices/video/ega_vga_adapter.h"

#include <cassert>

#include "platform/ports.h"

namespace basrun::platform {

namespace {

// The EGA reads back only the cursor; the VGA everything.
CrtcReadback crtc_readback(DisplayAdapter adapter) {
    return adapter == DisplayAdapter::Ega ? CrtcReadback::CursorOnly : CrtcReadback::All;
}

}  // namespace

EgaVgaAdapter::EgaVgaAdapter(Scheduler& scheduler, DisplayAdapter adapter, uint16_t memory_kb)
    : m_kind(adapter),
      m_memory_kb(memory_kb),
      m_crtc(crtc_readback(adapter)),
      m_planes(m_sequencer, m_graphics, memory_kb),
      m_retrace(scheduler, adapter == DisplayAdapter::Ega ? MDA_TIMING : VGA_TIMING) {
    assert(has_ega_registers(adapter));
}

EgaVgaAdapter::~EgaVgaAdapter() {
    if (m_memory != nullptr) m_memory->unmap(m_planes);
}

void EgaVgaAdapter::attach(Memory& memory, PortBus& ports) {
    m_memory = &memory;
    m_ports = &ports;
    memory.map(VIDEO_WINDOW_A000, VIDEO_WINDOW_END, m_planes);
    m_sequencer.register_ports(ports);
    m_graphics.register_ports(ports);
    m_attributes.register_ports(ports);
    if (has_dac()) m_dac.register_ports(ports);
    ports.map_write8(MISC_OUTPUT_WRITE_PORT, [this](uint16_t, uint8_t value) { write_misc_output(value); });
    // The switch sense line reads high: a colour display is attached.
    ports.map_read8(INPUT_STATUS_0_PORT, [](uint16_t) { return uint8_t(STATUS0_SWITCH_SENSE); });
    if (m_kind != DisplayAdapter::Ega)
        ports.map_read8(MISC_OUTPUT_READ_PORT, [this](uint16_t) { return m_misc_output; });
    map_crtc_ports();
}

void EgaVgaAdapter::write_misc_output(uint8_t value) {
    m_misc_output = value;
    // Before attach there is no bus, so the value is only stored, and attach later maps the ports
    // it selects.
    if (m_ports != nullptr) map_crtc_ports();
}

// The CRT controller and input status 1 answer at 3Bxh or 3Dxh, never both.
void EgaVgaAdapter::map_crtc_ports() {
    const uint16_t base = crtc_base();
    // A write that leaves bit 0 alone, such as 23h after 03h, ends here without touching the
    // handlers. The optional is empty until the first mapping, so the first call always goes on.
    if (m_mapped_crtc_base == base) return;
    if (m_mapped_crtc_base) m_crtc.unregister_ports(*m_ports, *m_mapped_crtc_base);
    if (m_mapped_crtc_base) m_ports->unmap(uint16_t(*m_mapped_crtc_base + STATUS_OFFSET));
    m_crtc.register_ports(*m_ports, base, CrtcMirrors::None);
    m_ports->map_read8(uint16_t(base + STATUS_OFFSET), [this](uint16_t) { return read_input_status_1(); });
    m_mapped_crtc_base = base;
}

uint8_t EgaVgaAdapter::read_input_status_1() {
    // This must happen on each read: programs read the port so that their next write to 3C0h is
    // taken as an index, not data.
    m_attributes.reset_flip_flop();
    uint8_t status = 0;
    if (m_retrace.display_inactive()) status |= STATUS_DISPLAY_INACTIVE;
    if (m_retrace.in_vertical_retrace()) status |= STATUS_VERTICAL_RETRACE;
    return status;
}

}  // namespace basrun::platform
