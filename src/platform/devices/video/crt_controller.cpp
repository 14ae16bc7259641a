/*
 * Gives access to a register file through an index port and the data port after it: the index
 * written first selects the register for later data accesses. The readback kind decides which
 * registers, and whether the index itself, can be read.
 */
#include "platform/devices/video/crt_controller.h"

#include "platform/ports.h"

namespace basrun::platform {

namespace {

constexpr uint16_t INDEX_OFFSET = 4;
constexpr uint16_t BLOCK_SIZE = 8;
constexpr uint8_t FIRST_READABLE_6845 = 0x0E;
constexpr uint8_t LAST_READABLE_6845 = 0x11;

}  // namespace

void CrtController::register_ports(PortBus& ports, uint16_t base, CrtcMirrors mirrors) {
    const auto map_pair = [&](uint16_t index_port) {
        ports.map_write8(index_port, [this](uint16_t, uint8_t value) { write_index(value); });
        ports.map_write8(uint16_t(index_port + 1), [this](uint16_t, uint8_t value) { write_data(value); });
        ports.map_read8(uint16_t(index_port + 1), [this](uint16_t) { return read_data(); });
        if (m_readback == CrtcReadback::All) ports.map_read8(index_port, [this](uint16_t) { return m_index; });
    };
    if (mirrors == CrtcMirrors::EveryEvenOddPair) {
        // With base 3D0h the index ports are 3D0h, 3D2h, 3D4h and 3D6h, all reaching the same
        // registers.
        for (uint16_t port = base; port < base + BLOCK_SIZE; port = uint16_t(port + 2)) map_pair(port);
    } else {
        map_pair(uint16_t(base + INDEX_OFFSET));
    }
}

void CrtController::unregister_ports(PortBus& ports, uint16_t base) {
    // Covers the whole block of eight, whichever mirroring was registered.
    for (uint16_t port = base; port < base + BLOCK_SIZE; ++port) ports.unmap(port);
}

uint8_t CrtController::read_data() const {
    if (m_index >= REGISTER_COUNT) return 0xFF;
    // In this mode index 0Eh returns its register, while 0Ch reads FFh.
    if (m_readback == CrtcReadback::CursorOnly && (m_index < FIRST_READABLE_6845 || m_index > LAST_READABLE_6845))
        return 0xFF;
    return m_registers[m_index];
}

void CrtController::write_data(uint8_t value) {
    if (m_index < REGISTER_COUNT) m_registers[m_index] = value;
}

}  // namespace basrun::platform
