#pragma once
// Port I/O: the port number and the value travel on the word stack. A device may map or unmap
// memory or raise an interrupt request on any port access, so the loop checks afterwards.

#include "platform/cpu/context.h"
#include "platform/ports.h"

namespace basrun::platform {

template <>
BASRUN_HOT void execute<Opcode::IN8>(ExecutionContext& c) {
    const uint16_t port = c.pop16();
    PortBus* ports = c.cpu.port_bus();
    const uint16_t value = ports ? ports->in8(port) : 0xFF;
    c.after_device_access();
    c.push16(value);
}
template <>
BASRUN_HOT void execute<Opcode::OUT8>(ExecutionContext& c) {
    const uint16_t value = c.pop16();
    const uint16_t port = c.pop16();
    if (PortBus* ports = c.cpu.port_bus()) ports->out8(port, uint8_t(value));
    c.after_device_access();
}
template <>
BASRUN_HOT void execute<Opcode::IN16>(ExecutionContext& c) {
    const uint16_t port = c.pop16();
    PortBus* ports = c.cpu.port_bus();
    const uint16_t value = ports ? ports->in16(port) : 0xFFFF;
    c.after_device_access();
    c.push16(value);
}
template <>
BASRUN_HOT void execute<Opcode::OUT16>(ExecutionContext& c) {
    const uint16_t value = c.pop16();
    const uint16_t port = c.pop16();
    if (PortBus* ports = c.cpu.port_bus()) ports->out16(port, value);
    c.after_device_access();
}

}  // namespace basrun::platform
