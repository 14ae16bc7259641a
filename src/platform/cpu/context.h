#pragma once
// The interpreter's working state: CS, IP, SS and SP held in locals while instructions run,
// and the fetch, stack and addressing primitives every instruction is built from.
//
// The cached registers are the truth while the loop runs; store() writes them back before
// anything outside the loop looks at the registers (a native handler, an interrupt entry, a
// fault), and load() reads them again afterwards. A context lives on the stack of one loop and
// its address never escapes, so the compiler keeps the cached registers in machine registers.

#include <cstdint>
#include <string_view>

#include "platform/cpu/cpu.h"
#include "platform/cpu/fpu.h"
#include "platform/cpu/opcodes.h"
#include "platform/cpu/registers.h"
#include "platform/cpu/traps.h"
#include "platform/memory.h"

#define BASRUN_HOT [[gnu::always_inline]] inline

namespace basrun::platform {

[[noreturn]] void throw_cpu_fault(std::string_view what, uint16_t cs, uint16_t ip);
[[noreturn]] void throw_invalid_instruction(uint8_t byte, uint16_t cs, uint16_t ip);

struct ExecutionContext {
    explicit ExecutionContext(Cpu& owner) : cpu(owner), memory(owner.m_memory), regs(owner.m_regs), fpu(*owner.m_fpu) {
        load();
    }

    Cpu& cpu;
    Memory& memory;
    Registers& regs;
    Fpu& fpu;
    uint16_t cs = 0;
    uint16_t ip = 0;
    uint16_t ss = 0;
    uint16_t sp = 0;
    uint16_t instruction_ip = 0;  // offset of the instruction being executed
    uint64_t executed = 0;        // instructions begun by this loop
    uint64_t committed = 0;       // of those, already added to the CPU's count
    bool stored = false;          // the registers hold the cached values

    BASRUN_HOT void load() {
        cs = regs.cs();
        ip = regs.ip;
        ss = regs.ss();
        sp = regs.sp();
        stored = false;
    }
    BASRUN_HOT void store() {
        regs.cs() = cs;
        regs.ip = ip;
        regs.ss() = ss;
        regs.sp() = sp;
        cpu.m_instructions += executed - committed;
        committed = executed;
        stored = true;
    }

    // Instruction stream; offsets wrap within CS.
    BASRUN_HOT uint8_t fetch8() { return memory.read8(cs, ip++); }
    BASRUN_HOT uint16_t fetch16() {
        const uint16_t v = memory.read16(cs, ip);
        ip = uint16_t(ip + 2);
        return v;
    }
    BASRUN_HOT uint32_t fetch32() {
        const uint32_t v = memory.read32(cs, ip);
        ip = uint16_t(ip + 4);
        return v;
    }
    BASRUN_HOT uint64_t fetch64() {
        const uint64_t v = memory.read64(cs, ip);
        ip = uint16_t(ip + 8);
        return v;
    }

    // The word stack at SS:SP.
    BASRUN_HOT void push16(uint16_t v) {
        sp = uint16_t(sp - 2);
        memory.write16(ss, sp, v);
    }
    BASRUN_HOT uint16_t pop16() {
        const uint16_t v = memory.read16(ss, sp);
        sp = uint16_t(sp + 2);
        return v;
    }
    BASRUN_HOT uint16_t peek16(uint16_t depth_bytes = 0) { return memory.read16(ss, uint16_t(sp + depth_bytes)); }
    BASRUN_HOT void push32(uint32_t v) {
        sp = uint16_t(sp - 4);
        memory.write32(ss, sp, v);
    }
    BASRUN_HOT uint32_t pop32() {
        const uint32_t v = memory.read32(ss, sp);
        sp = uint16_t(sp + 4);
        return v;
    }

    // Register access by number, through the cached copies of CS, SS and SP.
    BASRUN_HOT uint16_t read_register(uint8_t number) {
        switch (Reg(number)) {
            case Reg::CS: return cs;
            case Reg::SS: return ss;
            case Reg::SP: return sp;
            default: return regs.r[number];
        }
    }
    BASRUN_HOT void write_register(uint8_t number, uint16_t value) {
        switch (Reg(number)) {
            case Reg::CS: cs = value; break;
            case Reg::SS: ss = value; break;
            case Reg::SP: sp = value; break;
            default: regs.r[number] = value; break;
        }
    }
    BASRUN_HOT uint8_t fetch_register() {
        const uint8_t number = fetch8();
        if (__builtin_expect(number >= REGISTER_COUNT, 0)) fault("invalid register number");
        return number;
    }

    BASRUN_HOT uint16_t flags() const { return regs.flags; }
    BASRUN_HOT void set_flags(uint16_t f) { regs.flags = f; }

    // Interrupt entry (INT n, the traps, hardware interrupts): the 8086 frame.
    BASRUN_HOT void enter_interrupt(uint8_t vector) {
        push16(regs.flags);
        push16(cs);
        push16(ip);
        regs.flags = uint16_t(regs.flags & ~(flag::IF | flag::TF));
        const FarAddress handler = memory.read_far(0, uint16_t(vector * 4));
        cs = handler.segment;
        ip = handler.offset;
    }

    // FLAGS as loaded by POPF and IRET: the fixed bits keep their values.
    static constexpr uint16_t WRITABLE_FLAGS = 0x0FD5;
    BASRUN_HOT void load_flags(uint16_t value) {
        regs.flags = uint16_t((value & WRITABLE_FLAGS) | flag::FIXED_ONES);
        cpu.m_attention = true;  // IF may have just been set
    }
    BASRUN_HOT void request_attention() { cpu.m_attention = true; }
    BASRUN_HOT void halt() {
        cpu.m_halted = true;
        cpu.m_attention = true;
    }

    BASRUN_HOT void call_native(uint16_t id) {
        store();
        cpu.call_native(id);
        load();
    }

    // FP instructions end here: an unmasked exception traps with the next instruction's
    // address as the return address.
    BASRUN_HOT void finish_float() {
        if (__builtin_expect(fpu.trap_pending(), 0)) {
            fpu.acknowledge_trap();
            enter_interrupt(FPU_EXCEPTION_VECTOR);
        }
    }

    // Faults leave IP at the faulting instruction. The throwing itself is out of line so that
    // the context's address never leaves the loop.
    [[noreturn]] BASRUN_HOT void fault(std::string_view what) {
        ip = instruction_ip;
        store();
        throw_cpu_fault(what, cs, ip);
    }
    [[noreturn]] BASRUN_HOT void invalid_instruction(uint8_t byte) {
        ip = instruction_ip;
        store();
        throw_invalid_instruction(byte, cs, ip);
    }
};

// One specialisation per opcode, in the exec_*.h files; a missing one does not compile.
template <Opcode OPCODE>
void execute(ExecutionContext& c) = delete;

}  // namespace basrun::platform
