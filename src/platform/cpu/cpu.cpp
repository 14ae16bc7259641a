#include "platform/cpu/cpu.h"

#include <fmt/format.h>

#include <limits>

#include "platform/cpu/context.h"
#include "platform/cpu/fpu.h"
#include "platform/cpu/opcodes.h"
#include "platform/cpu/traps.h"

namespace basrun::platform {

void throw_cpu_fault(std::string_view what, uint16_t cs, uint16_t ip) {
    throw CpuFault(fmt::format("{} at {:04X}:{:04X}", what, cs, ip));
}

void throw_invalid_instruction(uint8_t byte, uint16_t cs, uint16_t ip) {
    throw_cpu_fault(fmt::format("invalid instruction {:02X}", byte), cs, ip);
}

Cpu::Cpu(Memory& memory, NativeTable& natives) : m_memory(memory), m_natives(natives), m_fpu(std::make_unique<Fpu>()) {
    m_nested_return_id =
        natives.add("cpu: return from a nested interrupt run", [](Cpu& cpu) { cpu.return_from_nested_run(); });
}

Cpu::~Cpu() = default;

NativeTable& Cpu::natives() { return m_natives; }

void Cpu::set_interrupt_source(InterruptSource* source) {
    m_interrupt_source = source;
    m_attention = true;
}

void Cpu::notify_interrupt_pending() { m_attention = true; }

void Cpu::push32(uint32_t value) {
    m_regs.sp() = uint16_t(m_regs.sp() - 4);
    m_memory.write32(m_regs.ss(), m_regs.sp(), value);
}

uint32_t Cpu::pop32() {
    const uint32_t value = m_memory.read32(m_regs.ss(), m_regs.sp());
    m_regs.sp() = uint16_t(m_regs.sp() + 4);
    return value;
}

void Cpu::request_stop() {
    m_stop_requested = true;
    m_attention = true;
}

void Cpu::charge_work(uint64_t instructions) {
    m_instructions += instructions;
    request_stop();
}

bool Cpu::halted() const { return m_halted; }

void Cpu::clear_halt() { m_halted = false; }

uint64_t Cpu::instructions_executed() const { return m_instructions; }

void Cpu::interrupt(uint8_t vector) {
    ExecutionContext c(*this);
    c.enter_interrupt(vector);
    c.store();
}

bool Cpu::take_hardware_interrupt() {
    if (!(m_regs.flags & flag::IF) || !m_interrupt_source || !m_interrupt_source->interrupt_pending()) return false;
    const uint8_t vector = m_interrupt_source->acknowledge_interrupt();
    m_halted = false;
    interrupt(vector);
    return true;
}

void Cpu::call_native(uint16_t id) {
    if (!m_natives.contains(id)) {
        m_regs.ip = uint16_t(m_regs.ip - instruction_size(Opcode::NATIVE));
        throw_cpu_fault(fmt::format("undefined native handler {}", id), m_regs.cs(), m_regs.ip);
    }
    // Whatever else a handler changes that the loop must see (a pending interrupt, a stop, a
    // nested run) raises the attention flag itself; FLAGS is checked here.
    const uint16_t flags_before = m_regs.flags;
    try {
        m_natives.handler(id)(*this);
    } catch (const NativeUnwind& unwind) {
        // Inside a nested run (a DOS or BIOS service letting a handler run) the unwind leaves
        // the service too, as if the native routine that called it had thrown: it is
        // delivered at the outermost native call.
        if (m_nested_depth > 0) throw;
        unwind.deliver(*this);
    }
    if (needs_attention(flags_before, m_regs.flags)) m_attention = true;
}

void Cpu::return_from_nested_run() {
    if (m_nested_depth == 0) {
        throw_cpu_fault("return from a nested run outside one", m_regs.cs(),
                        uint16_t(m_regs.ip - instruction_size(Opcode::NATIVE)));
    }
    m_nested_returned = true;
    m_attention = true;
}

void Cpu::run_interrupt_nested(uint8_t vector) {
    const uint16_t resume_cs = m_regs.cs();
    const uint16_t resume_ip = m_regs.ip;
    const uint16_t resume_flags = m_regs.flags;
    const uint16_t resume_sp = m_regs.sp();
    const uint16_t resume_bp = m_regs.bp();

    const FarAddress stub = NESTED_RETURN_STUB;
    m_memory.write8(stub.segment, stub.offset, uint8_t(Opcode::NATIVE));
    m_memory.write16(stub.segment, uint16_t(stub.offset + 1), m_nested_return_id);
    m_regs.cs() = stub.segment;
    m_regs.ip = stub.offset;
    interrupt(vector);

    struct DepthGuard {
        Cpu& cpu;
        explicit DepthGuard(Cpu& c) : cpu(c) { ++cpu.m_nested_depth; }
        ~DepthGuard() {
            --cpu.m_nested_depth;
            cpu.m_nested_returned = false;
            // The nested loop took the notifications that came meanwhile; the loop of the
            // native code's caller looks again.
            cpu.m_attention = true;
        }
    } guard(*this);

    try {
        while (!m_nested_returned) {
            run(std::numeric_limits<uint64_t>::max());
            // Nothing inside the CPU can end a halt here: time stands still until we return.
            if (m_halted && !m_nested_returned) {
                throw_cpu_fault("halted inside a nested interrupt run", m_regs.cs(), m_regs.ip);
            }
        }
    } catch (const NativeUnwind&) {
        // Leaving the interrupt handler without its IRET: the service that ran it is left as
        // it was before the interrupt, so the unwind reads as the service's own.
        m_regs.flags = resume_flags;
        m_regs.sp() = resume_sp;
        m_regs.bp() = resume_bp;
        m_regs.cs() = resume_cs;
        m_regs.ip = resume_ip;
        throw;
    }
    m_regs.cs() = resume_cs;
    m_regs.ip = resume_ip;
}

}  // namespace basrun::platform
