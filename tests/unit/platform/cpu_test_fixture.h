#pragma once
// A bare CPU over its own memory: code at 1000:0100, data and stack in segment 2000h
// (DS = SS), IF set so that HLT ends a run. Interrupt vectors point at HLT-terminated
// handlers only where a test installs them.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/cpu/assembler.h"
#include "platform/cpu/cpu.h"
#include "platform/cpu/fpu.h"
#include "platform/cpu/native.h"
#include "platform/cpu/traps.h"
#include "platform/memory.h"

namespace basrun::platform::testing {

class CpuFixture : public ::testing::Test {
public:
    static constexpr uint16_t CODE = 0x1000;
    static constexpr uint16_t ORIGIN = 0x0100;
    static constexpr uint16_t DATA = 0x2000;
    static constexpr uint16_t STACK_TOP = 0xFF00;
    static constexpr uint16_t HANDLERS = 0x3000;  // segment for test interrupt handlers

protected:
    CpuFixture() { restart(); }

    // Registers as at the start of each program.
    void restart() {
        Registers& r = cpu.regs();
        r.cs() = CODE;
        r.ip = ORIGIN;
        r.ds() = DATA;
        r.ss() = DATA;
        r.es() = DATA;
        r.sp() = STACK_TOP;
        r.bp() = STACK_TOP;
        r.flags = flag::FIXED_ONES | flag::IF;
    }

    Assembler code() const { return Assembler({CODE, ORIGIN}); }

    // Loads the program and runs it until it halts (or `limit` instructions ran).
    uint64_t run(const Assembler& program, uint64_t limit = 100000) {
        program.load_into(memory);
        cpu.clear_halt();
        return cpu.run(limit);
    }

    // Installs `handler` (assembled at HANDLERS:offset) on interrupt `vector`.
    void install_handler(uint8_t vector, Assembler& handler) {
        handler.load_into(memory);
        memory.write_far(0, uint16_t(vector * 4), handler.origin());
    }
    Assembler handler_at(uint16_t offset) const { return Assembler({HANDLERS, offset}); }

    // A handler for `vector` that records FLAGS as it found them and halts:
    // HANDLERS:vector*16  pushf; sti; hlt
    void install_recorder(uint8_t vector) {
        auto handler = handler_at(recorder_offset(vector));
        handler.pushf().sti().hlt();
        install_handler(vector, handler);
    }
    static uint16_t recorder_offset(uint8_t vector) { return uint16_t(vector * 16); }
    bool stopped_in_recorder(uint8_t vector) {
        return cpu.halted() && regs().cs() == HANDLERS && regs().ip == recorder_offset(vector) + 3;
    }
    // What a recorder found on the stack: the interrupt frame under its own PUSHF.
    struct TrapFrame {
        uint16_t flags_in_handler;
        uint16_t ip;
        uint16_t cs;
        uint16_t flags;
    };
    TrapFrame trap_frame() { return {top(0), top(1), top(2), top(3)}; }

    Registers& regs() { return cpu.regs(); }
    uint16_t sp() { return cpu.regs().sp(); }
    uint16_t word_at(uint16_t offset) { return memory.read16(DATA, offset); }
    uint16_t top(int index = 0) { return memory.read16(DATA, uint16_t(sp() + 2 * index)); }
    uint32_t top_long() { return memory.read32(DATA, sp()); }
    bool flag_set(uint16_t f) { return (cpu.regs().flags & f) != 0; }

    Memory memory;
    NativeTable natives;
    Cpu cpu{memory, natives};
};

}  // namespace basrun::platform::testing
