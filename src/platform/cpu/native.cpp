/*
 * Numbers C++ handlers and writes the stubs through which emulated code reaches them. Both kinds
 * of binding go through one path, which registers the handler first, then writes its number behind
 * a NATIVE opcode and returns the stub's address. Retiring replaces only the handler, so stubs
 * already written keep their number.
 */
#include "platform/cpu/native.h"

#include <stdexcept>

#include "platform/cpu/context.h"
#include "platform/cpu/cpu.h"
#include "platform/cpu/opcodes.h"

namespace basrun::platform {

void NativeHandler::unset(void*, Cpu&) { throw std::logic_error("a native handler without a callable was called"); }

uint16_t NativeTable::add(std::string name, NativeHandler handler) {
    if (m_entries.size() > 0xFFFF) throw std::logic_error("native handler table full");
    m_entries.push_back({std::move(name), std::move(handler)});
    m_handlers.push_back(&m_entries.back().handler);
    return uint16_t(m_handlers.size() - 1);
}

void NativeTable::retire(uint16_t id) {
    Entry& entry = m_entries.at(id);
    // Assigned in place, since m_handlers points at this very object.
    entry.handler = [name = entry.name](Cpu& cpu) {
        auto& regs = cpu.regs();
        // ip is already past the instruction, so its size is subtracted to report where the stub
        // starts.
        throw_cpu_fault("call of the retired native routine \"" + name + "\"", regs.cs(),
                        uint16_t(regs.ip - instruction_size(Opcode::NATIVE)));
    };
}

FarAddress NativeCodeArea::bind_routine(std::string name, NativeHandler handler) {
    return emit(std::move(name), std::move(handler), StubKind::Routine);
}

FarAddress NativeCodeArea::bind_interrupt(std::string name, NativeHandler handler) {
    return emit(std::move(name), std::move(handler), StubKind::Interrupt);
}

FarAddress NativeCodeArea::emit(std::string name, NativeHandler handler, StubKind kind) {
    const bool with_iret = kind == StubKind::Interrupt;
    const uint32_t size = instruction_size(Opcode::NATIVE) + (with_iret ? 1 : 0);
    // Summed in 32 bits: a 3-byte stub at 0xFFFE gives 0x10001, which 16 bits would wrap to 1.
    // Checking before add keeps a full area from using up a number.
    if (uint32_t(m_next) + size > m_end) throw std::logic_error("native code area full: " + name);
    const FarAddress address{m_segment, m_next};
    const uint16_t id = m_table.add(std::move(name), std::move(handler));
    m_bound.push_back(id);
    m_memory.write8(m_segment, m_next, uint8_t(Opcode::NATIVE));
    m_memory.write16(m_segment, uint16_t(m_next + 1), id);
    if (with_iret) m_memory.write8(m_segment, uint16_t(m_next + 3), uint8_t(Opcode::IRET));
    m_next = uint16_t(m_next + size);
    return address;
}

void NativeCodeArea::retire_handlers() {
    for (const uint16_t id : m_bound) m_table.retire(id);
    // A second call then retires nothing.
    m_bound.clear();
}

}  // namespace basrun::platform
