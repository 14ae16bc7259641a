/*
 * Routes port reads and writes to registered handlers through a 65536-entry index into a vector of
 * handler records. The map calls go through slot, which creates a record the first time a port is
 * seen; accesses go through find, which yields null for a port without one. Word accesses that
 * find no word handler go back through in8 and out8.
 */
#include "platform/ports.h"

namespace basrun::platform {

PortBus::PortBus() : m_index(0x10000, 0) {}

PortBus::Handlers& PortBus::slot(uint16_t port) {
    if (m_index[port] == 0) {
        m_handlers.emplace_back();
        m_index[port] = uint16_t(m_handlers.size());
    }
    return m_handlers[m_index[port] - 1];
}

const PortBus::Handlers* PortBus::find(uint16_t port) const {
    const uint16_t i = m_index[port];
    return i == 0 ? nullptr : &m_handlers[i - 1];
}

void PortBus::map_read8(uint16_t port, Read8 handler) { slot(port).read8 = std::move(handler); }
void PortBus::map_write8(uint16_t port, Write8 handler) { slot(port).write8 = std::move(handler); }
void PortBus::map_read16(uint16_t port, Read16 handler) { slot(port).read16 = std::move(handler); }
void PortBus::map_write16(uint16_t port, Write16 handler) { slot(port).write16 = std::move(handler); }

// The emptied record keeps its place, so the index stays valid and mapping the port again reuses
// it.
void PortBus::unmap(uint16_t port) {
    if (m_index[port] != 0) m_handlers[m_index[port] - 1] = Handlers{};
}

uint8_t PortBus::in8(uint16_t port) {
    const auto* h = find(port);
    return h && h->read8 ? h->read8(port) : 0xFF;
}

void PortBus::out8(uint16_t port, uint8_t value) {
    const auto* h = find(port);
    if (h && h->write8) h->write8(port, value);
}

uint16_t PortBus::in16(uint16_t port) {
    const auto* h = find(port);
    if (h && h->read16) return h->read16(port);
    const uint8_t low = in8(port);
    // The port number wraps, so FFFFh pairs with port 0.
    return uint16_t(low | (in8(uint16_t(port + 1)) << 8));
}

void PortBus::out16(uint16_t port, uint16_t value) {
    const auto* h = find(port);
    if (h && h->write16) {
        h->write16(port, value);
        return;
    }
    out8(port, uint8_t(value));
    out8(uint16_t(port + 1), uint8_t(value >> 8));
}

}  // namespace basrun::platform
