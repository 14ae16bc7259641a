#pragma once
// The compiled-code CPU: an interpreter for the bytecode described in docs/bytecode.md.

#include <cstdint>
#include <memory>

#include "platform/cpu/native.h"
#include "platform/cpu/opcodes.h"
#include "platform/cpu/registers.h"
#include "platform/memory.h"

namespace basrun::platform {

// Whoever delivers hardware interrupts (the interrupt controller).
class InterruptSource {
public:
    virtual ~InterruptSource() = default;
    virtual bool interrupt_pending() const = 0;
    // Called only when interrupt_pending(); returns the vector to take.
    virtual uint8_t acknowledge_interrupt() = 0;
};

class Fpu;
class PortBus;

class Cpu {
public:
    Cpu(Memory& memory, NativeTable& natives);
    ~Cpu();
    Cpu(const Cpu&) = delete;
    Cpu& operator=(const Cpu&) = delete;

    // Inline: every native call reaches its registers, memory and FP stack through these.
    Registers& regs() { return m_regs; }
    Memory& memory() { return m_memory; }
    NativeTable& natives();
    Fpu& fpu() { return *m_fpu; }

    void set_interrupt_source(InterruptSource* source);
    // Where IN and OUT go; without a bus every port reads FFh.
    void set_port_bus(PortBus* ports) { m_ports = ports; }
    PortBus* port_bus() const { return m_ports; }
    // The interrupt source calls this whenever its pending state may have changed.
    void notify_interrupt_pending();

    // Stack of words at SS:SP. Inline: native routines pop their return addresses with these.
    void push16(uint16_t value) {
        m_regs.sp() = uint16_t(m_regs.sp() - 2);
        m_memory.write16(m_regs.ss(), m_regs.sp(), value);
    }
    uint16_t pop16() {
        const uint16_t value = m_memory.read16(m_regs.ss(), m_regs.sp());
        m_regs.sp() = uint16_t(m_regs.sp() + 2);
        return value;
    }
    void push32(uint32_t value);  // high word first, so the value lies little-endian at SS:SP
    uint32_t pop32();

    // Runs at most `max_instructions`; returns how many ran. Returns early when the CPU halts
    // or request_stop() was called. Hardware interrupts are taken between instructions.
    // The budget counts this loop's instructions; the result also counts those of nested runs
    // inside native handlers (so it may exceed the budget by them), for the clock's sake.
    // A halted CPU runs nothing until an interrupt is taken. HLT with IF clear throws
    // CpuFault, as do undefined instructions.
    uint64_t run(uint64_t max_instructions);
    void request_stop();
    // From native code: counts `instructions` for the work a native routine does on the
    // program's behalf (cells written, bytes moved), and has the run loop look up, so that an
    // instruction budget bounds that work too.
    void charge_work(uint64_t instructions);
    bool halted() const;
    // Leaves the halted state without an interrupt (a program being started afresh).
    void clear_halt();

    // Enters interrupt `vector` as INT n does (FLAGS, CS, IP pushed; IF and TF cleared).
    void interrupt(uint8_t vector);
    // From native code: runs interrupt `vector`'s handler to its IRET and comes back, for the
    // BIOS and DOS services that must let emulated interrupt handlers run while they wait.
    void run_interrupt_nested(uint8_t vector);

    uint64_t instructions_executed() const;

    // Where run_interrupt_nested() points the nested handler's return: the reset-vector slot
    // of the BIOS segment, which nothing else uses once the machine is up. The stub (NATIVE and
    // its handler number, 3 bytes) is written there before each nested run.
    static constexpr FarAddress NESTED_RETURN_STUB = {0xF000, 0xFFF0};

private:
    friend struct ExecutionContext;

    // Whether a change of FLAGS is one the loop must look at: IF set (a pending interrupt may
    // now be taken) or TF changed.
    static constexpr bool needs_attention(uint16_t before, uint16_t after) {
        return ((after & ~before) & flag::IF) || ((after ^ before) & flag::TF);
    }

    // Calls native handler `id` with the registers stored; delivers NativeUnwind.
    void call_native(uint16_t id);
    // Takes a pending hardware interrupt if IF allows; returns whether one was taken.
    bool take_hardware_interrupt();
    void return_from_nested_run();

    Memory& m_memory;
    NativeTable& m_natives;
    Registers m_regs;
    std::unique_ptr<Fpu> m_fpu;
    InterruptSource* m_interrupt_source = nullptr;
    PortBus* m_ports = nullptr;
    uint64_t m_instructions = 0;
    uint16_t m_nested_return_id = 0;
    int m_nested_depth = 0;
    // Set whenever the loop must look up from the next instruction, and only then: the
    // interrupt source's pending state may have changed, IF was set, a stop was asked for, the
    // CPU halted, a nested run came back.
    bool m_attention = false;
    bool m_stop_requested = false;
    bool m_halted = false;
    bool m_nested_returned = false;
    // The instruction the loop runs from a copy (see ExecutionContext). Not in the context
    // itself, whose address must not escape the loop.
    uint8_t m_copied_instruction[MAX_INSTRUCTION_SIZE] = {};
};

}  // namespace basrun::platform
