#pragma once
// The I/O port bus. Devices register byte handlers (and word handlers where the hardware
// decodes 16-bit accesses); a word access without a word handler is two byte accesses, low port
// first. Unmapped ports read FFh and ignore writes, as on a PC with nothing on the bus.

#include <cstdint>
#include <functional>
#include <vector>

namespace basrun::platform {

class PortBus {
public:
    using Read8 = std::function<uint8_t(uint16_t port)>;
    using Write8 = std::function<void(uint16_t port, uint8_t value)>;
    using Read16 = std::function<uint16_t(uint16_t port)>;
    using Write16 = std::function<void(uint16_t port, uint16_t value)>;

    PortBus();
    void map_read8(uint16_t port, Read8 handler);
    void map_write8(uint16_t port, Write8 handler);
    void map_read16(uint16_t port, Read16 handler);
    void map_write16(uint16_t port, Write16 handler);
    void unmap(uint16_t port);

    uint8_t in8(uint16_t port);
    void out8(uint16_t port, uint8_t value);
    uint16_t in16(uint16_t port);
    void out16(uint16_t port, uint16_t value);

private:
    struct Handlers {
        Read8 read8;
        Write8 write8;
        Read16 read16;
        Write16 write16;
    };
    Handlers& slot(uint16_t port);
    const Handlers* find(uint16_t port) const;

    std::vector<uint16_t> m_index;  // port -> 1 + position in m_handlers, 0 when unmapped
    std::vector<Handlers> m_handlers;
};

}  // namespace basrun::platform
