#pragma once
// The interpreter's working state: CS, IP, SS and SP held in locals while instructions run,
// and the fetch, stack and addressing primitives every instruction is built from.
//
// IP is kept as a host pointer into the window onto CS. The loop tests once per instruction
// that the longest instruction would fit below the window's end; an instruction that might not
// (at the end of the segment, below mapped memory, in mapped memory) is copied out first and
// runs from that copy, so its operands are read without a test either.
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

// An address the interpreter reads or writes: segment:offset and the window onto its segment,
// through which a value that lies wholly in plain RAM is one host access.
struct Operand {
    const SegmentWindow& window;
    uint16_t segment;
    uint16_t offset;
};

// Memory's own path for a value outside a window (mapped memory, the offset wrap). Out of line
// and cold, so that the loop's hot paths need not keep their registers across it.
template <typename T>
[[gnu::noinline, gnu::cold]] T read_outside_window(Memory& memory, uint16_t segment, uint16_t offset) {
    if constexpr (sizeof(T) == 1)
        return memory.read8(segment, offset);
    else if constexpr (sizeof(T) == 2)
        return memory.read16(segment, offset);
    else if constexpr (sizeof(T) == 4)
        return memory.read32(segment, offset);
    else
        return memory.read64(segment, offset);
}
// An instruction at CS:IP that may not lie wholly in plain RAM, copied into `to`.
[[gnu::noinline, gnu::cold]] void copy_instruction(Memory& memory, uint16_t cs, uint16_t ip,
                                                   uint8_t (&to)[MAX_INSTRUCTION_SIZE]);

template <typename T>
[[gnu::noinline, gnu::cold]] void write_outside_window(Memory& memory, uint16_t segment, uint16_t offset, T value) {
    if constexpr (sizeof(T) == 1)
        memory.write8(segment, offset, value);
    else if constexpr (sizeof(T) == 2)
        memory.write16(segment, offset, value);
    else if constexpr (sizeof(T) == 4)
        memory.write32(segment, offset, value);
    else
        memory.write64(segment, offset, value);
}

struct ExecutionContext {
    explicit ExecutionContext(Cpu& owner) : cpu(owner), memory(owner.m_memory), regs(owner.m_regs), fpu(*owner.m_fpu) {
        load();
    }

    Cpu& cpu;
    Memory& memory;
    Registers& regs;
    Fpu& fpu;
    uint16_t cs = 0;
    uint16_t ss = 0;
    uint16_t sp = 0;
    // The loop looks up from its instructions when the count of instructions it has begun
    // reaches `look_at`: at the end of the budget, or at once when the CPU's attention flag was
    // raised. Only native code, port I/O, a mapped device and a few instructions can raise the
    // flag, and each of those moves `look_at` afterwards, so the flag itself is not read
    // between instructions. `left` counts down to the mark.
    uint64_t look_at = 0;
    uint64_t left = 0;
    uint64_t committed = 0;  // instructions begun and already added to the CPU's count
    bool stored = false;     // the registers hold the cached values

    BASRUN_HOT uint64_t executed() const { return look_at - left; }
    BASRUN_HOT void look_at_instruction(uint64_t count) {
        const uint64_t now = executed();
        look_at = count;
        left = count - now;
    }

    // Windows onto CS, SS and DS, and the last segment reached through a far address. They
    // follow the segment registers, and are made again whenever the mapping may have changed
    // (after native code and port I/O).
    SegmentWindow code, stack, data, far;
    uint16_t data_segment = 0;
    uint32_t far_segment = NO_SEGMENT;
    uint32_t layout = 0;
    bool windows_made = false;
    static constexpr uint32_t NO_SEGMENT = 0x10000;

    // The next byte of the instruction stream. IP is `pc` less `origin`: the window's base, or
    // for an instruction run from `copied`, where IP would be were the copy in the segment.
    const uint8_t* pc = nullptr;
    uintptr_t origin = 0;
    // An instruction that begins below here lies wholly in the code window.
    uintptr_t window_end = 0;

    BASRUN_HOT uint16_t ip() const { return uint16_t(uintptr_t(pc) - origin); }
    BASRUN_HOT void set_ip(uint16_t offset) { pc = code.base + offset; }
    BASRUN_HOT bool instruction_in_window() const { return uintptr_t(pc) < window_end; }

    BASRUN_HOT void load() {
        const uint16_t at = regs.ip;
        sp = regs.sp();
        if (memory.layout_version() != layout || !windows_made) {
            cs = regs.cs();
            ss = regs.ss();
            refresh_windows();
        } else {
            // Native code mostly leaves the segments as they were: keep their windows.
            if (regs.cs() != cs) make_code_window(regs.cs());
            if (regs.ss() != ss) set_ss(regs.ss());
            if (regs.ds() != data_segment) set_ds(regs.ds());
        }
        go_to(at);
        stored = false;
    }
    BASRUN_HOT void store() {
        regs.cs() = cs;
        regs.ip = ip();
        regs.ss() = ss;
        regs.sp() = sp;
        cpu.m_instructions += executed() - committed;
        committed = executed();
        stored = true;
    }
    BASRUN_HOT void refresh_windows() {
        make_code_window(cs);
        stack = memory.window(ss);
        data_segment = regs.ds();
        data = memory.window(data_segment);
        far_segment = NO_SEGMENT;
        layout = memory.layout_version();
        windows_made = true;
    }
    BASRUN_HOT void after_device_access() {
        if (__builtin_expect(memory.layout_version() != layout, 0)) {
            const uint16_t at = ip();
            refresh_windows();
            go_to(at);
        }
        notice_attention();
    }
    BASRUN_HOT void make_code_window(uint16_t segment) {
        cs = segment;
        code = memory.window(segment);
        window_end =
            uintptr_t(code.base) + (code.limit >= MAX_INSTRUCTION_SIZE ? code.limit - MAX_INSTRUCTION_SIZE + 1 : 0);
    }
    // IP at `offset` of the code window, leaving a copied instruction.
    BASRUN_HOT void go_to(uint16_t offset) {
        set_ip(offset);
        origin = uintptr_t(code.base);
    }
    // A new CS with IP unchanged.
    BASRUN_HOT void set_cs(uint16_t segment) {
        const uint16_t at = ip();
        make_code_window(segment);
        go_to(at);
    }
    BASRUN_HOT void set_ss(uint16_t segment) {
        ss = segment;
        stack = memory.window(segment);
    }
    BASRUN_HOT void set_ds(uint16_t segment) {
        regs.ds() = segment;
        data_segment = segment;
        data = memory.window(segment);
    }
    BASRUN_HOT void jump_far(FarAddress target) {
        if (target.segment != cs) {
            make_code_window(target.segment);
            go_to(target.offset);
        } else {
            set_ip(target.offset);
        }
    }

    // Operands in the three cached segments and in any other.
    BASRUN_HOT Operand in_data(uint16_t offset) const { return {data, data_segment, offset}; }
    BASRUN_HOT Operand in_stack(uint16_t offset) const { return {stack, ss, offset}; }
    BASRUN_HOT Operand in_segment(uint16_t segment, uint16_t offset) {
        if (segment != far_segment) {
            far = memory.window(segment);
            far_segment = segment;
        }
        return {far, segment, offset};
    }

    // Values of 1, 2, 4 or 8 bytes: one host access inside the window, Memory's own path
    // (mapped memory, the offset wrap) outside it.
    template <typename T>
    BASRUN_HOT T read(const Operand& at) {
        if (at.window.holds(at.offset, sizeof(T))) [[likely]]
            return at.window.load<T>(at.offset);
        const T value = read_outside_window<T>(memory, at.segment, at.offset);
        notice_attention();
        return value;
    }
    template <typename T>
    BASRUN_HOT void write(const Operand& at, T value) {
        if (at.window.holds(at.offset, sizeof(T))) [[likely]] {
            at.window.store<T>(at.offset, value);
            return;
        }
        write_outside_window<T>(memory, at.segment, at.offset, value);
        notice_attention();
    }

    // Instruction stream: the loop made sure the whole instruction can be read at `pc`.
    template <typename T>
    BASRUN_HOT T fetch() {
        T v;
        std::memcpy(&v, pc, sizeof v);
        pc += sizeof v;
        return v;
    }
    BASRUN_HOT uint8_t fetch8() { return fetch<uint8_t>(); }
    BASRUN_HOT uint16_t fetch16() { return fetch<uint16_t>(); }
    BASRUN_HOT uint32_t fetch32() { return fetch<uint32_t>(); }
    BASRUN_HOT uint64_t fetch64() { return fetch<uint64_t>(); }
    // Runs the next instruction at once when it is `NEXT`, saving a dispatch; for pairs the
    // compiler emits together (an operation and its overflow check). The instruction counts
    // as usual, and is not taken when the loop has to look up first.
    template <Opcode NEXT>
    BASRUN_HOT void fuse();

    // The word stack at SS:SP.
    BASRUN_HOT void push16(uint16_t v) {
        sp = uint16_t(sp - 2);
        write<uint16_t>(in_stack(sp), v);
    }
    BASRUN_HOT uint16_t pop16() {
        const uint16_t v = read<uint16_t>(in_stack(sp));
        sp = uint16_t(sp + 2);
        return v;
    }
    BASRUN_HOT uint16_t peek16(uint16_t depth_bytes = 0) {
        return read<uint16_t>(in_stack(uint16_t(sp + depth_bytes)));
    }
    BASRUN_HOT void push32(uint32_t v) {
        sp = uint16_t(sp - 4);
        write<uint32_t>(in_stack(sp), v);
    }
    BASRUN_HOT uint32_t pop32() {
        const uint32_t v = read<uint32_t>(in_stack(sp));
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
            case Reg::CS: set_cs(value); break;
            case Reg::SS: set_ss(value); break;
            case Reg::SP: sp = value; break;
            case Reg::DS: set_ds(value); break;
            default: regs.r[number] = value; break;
        }
    }
    BASRUN_HOT uint8_t fetch_register() {
        const uint8_t number = fetch8();
        if (__builtin_expect(number >= REGISTER_COUNT, 0)) fault("invalid register number", 2);
        return number;
    }

    BASRUN_HOT uint16_t flags() const { return regs.flags; }
    BASRUN_HOT void set_flags(uint16_t f) { regs.flags = f; }

    // Interrupt entry (INT n, the traps, hardware interrupts): the 8086 frame.
    BASRUN_HOT void enter_interrupt(uint8_t vector) {
        push16(regs.flags);
        push16(cs);
        push16(ip());
        regs.flags = uint16_t(regs.flags & ~(flag::IF | flag::TF));
        jump_far(memory.read_far(0, uint16_t(vector * 4)));
    }

    // FLAGS as loaded by POPF and IRET: the fixed bits keep their values.
    static constexpr uint16_t WRITABLE_FLAGS = 0x0FD5;
    BASRUN_HOT void load_flags(uint16_t value) {
        const uint16_t before = regs.flags;
        regs.flags = uint16_t((value & WRITABLE_FLAGS) | flag::FIXED_ONES);
        if (Cpu::needs_attention(before, regs.flags)) request_attention();
    }
    BASRUN_HOT void request_attention() {
        cpu.m_attention = true;
        look_at_instruction(executed());
    }
    // After anything that may have raised the flag from outside the loop.
    BASRUN_HOT void notice_attention() {
        if (cpu.m_attention) look_at_instruction(executed());
    }
    BASRUN_HOT void halt() {
        cpu.m_halted = true;
        request_attention();
    }

    BASRUN_HOT void call_native(uint16_t id) {
        store();
        cpu.call_native(id);
        load();
        notice_attention();
    }

    // FP instructions end here: an unmasked exception traps with the next instruction's
    // address as the return address.
    BASRUN_HOT void finish_float() {
        if (__builtin_expect(fpu.trap_pending(), 0)) {
            fpu.acknowledge_trap();
            enter_interrupt(FPU_EXCEPTION_VECTOR);
        }
    }

    // Faults leave IP at the faulting instruction, `fetched` bytes back: the start of an
    // instruction is not kept while it runs, as only these few places need it. The throwing
    // itself is out of line so that the context's address never leaves the loop.
    [[noreturn]] BASRUN_HOT void fault(std::string_view what, uint16_t fetched) {
        pc -= fetched;
        store();
        throw_cpu_fault(what, cs, regs.ip);
    }
    [[noreturn]] BASRUN_HOT void invalid_instruction(uint8_t byte) {
        pc -= 1;
        store();
        throw_invalid_instruction(byte, cs, regs.ip);
    }

    // The next instruction, when it may not lie wholly in the code window: copied through
    // Memory byte by byte (as many bytes as its opcode says), to run from the copy. The loop
    // looks up after it, and leave_copy() goes back to the segment.
    BASRUN_HOT uint8_t fetch_copied_instruction() {
        const uint16_t at = ip();
        uint8_t(&copied)[MAX_INSTRUCTION_SIZE] = cpu.m_copied_instruction;
        copy_instruction(memory, cs, at, copied);
        origin = uintptr_t(copied) - at;
        pc = copied + 1;
        look_at_instruction(executed());
        return copied[0];
    }
    BASRUN_HOT void leave_copy() {
        if (uintptr_t(pc) - uintptr_t(cpu.m_copied_instruction) <= MAX_INSTRUCTION_SIZE) go_to(ip());
        origin = uintptr_t(code.base);
    }

    // Whether the `size` bytes at SS:offset lie clear of the code just ahead. Instructions run
    // as one step are chosen by their code before any of them writes: a stack slot that is
    // their own code (stack and code in one place, as only a damaged program has them) would
    // change what one by one runs, so such a slot keeps them apart.
    static constexpr uintptr_t CODE_AHEAD = 16;
    BASRUN_HOT bool clear_of_code(uint16_t offset, uint16_t size) const {
        // The slot [at, at + size) meets [code, code + CODE_AHEAD) exactly when at - code lies
        // in (-size, CODE_AHEAD): one unsigned comparison.
        const uintptr_t at = uintptr_t(stack.base) + offset, code = uintptr_t(pc) - 1;
        return at + (size - 1) - code >= CODE_AHEAD + (size - 1);
    }

    // Whether the instruction at `pc` is `next` and may run now as part of the one before.
    BASRUN_HOT bool next_is(Opcode next, uint64_t instructions = 1) const {
        return left >= instructions && instruction_in_window() && *pc == uint8_t(next);
    }
};

// One specialisation per opcode, in the exec_*.h files; a missing one does not compile.
template <Opcode OPCODE>
void execute(ExecutionContext& c) = delete;

template <Opcode NEXT>
BASRUN_HOT void ExecutionContext::fuse() {
    if (!next_is(NEXT)) return;
    --left;
    ++pc;
    execute<NEXT>(*this);
}

}  // namespace basrun::platform
