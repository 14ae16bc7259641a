// Calls, returns, interrupts (software and hardware), faults, the instruction budget and
// nested interrupt runs.

#include <fmt/format.h>

#include <optional>
#include <string>

#include "cpu_test_fixture.h"

namespace basrun::platform::testing {
namespace {

class FakeInterruptController : public InterruptSource {
public:
    bool interrupt_pending() const override { return m_pending.has_value(); }
    uint8_t acknowledge_interrupt() override {
        ++m_acknowledged;
        const uint8_t vector = *m_pending;
        m_pending.reset();
        return vector;
    }
    void request(Cpu& cpu, uint8_t vector) {
        m_pending = vector;
        cpu.notify_interrupt_pending();
    }
    int acknowledged() const { return m_acknowledged; }

private:
    std::optional<uint8_t> m_pending;
    int m_acknowledged = 0;
};

constexpr uint16_t NATIVE_SEGMENT = 0x4000;

class CpuControl : public CpuFixture {
protected:
    NativeCodeArea area{memory, natives, NATIVE_SEGMENT, 0x0000, 0x1000};
    FakeInterruptController pic;
};

TEST_F(CpuControl, FarCallIsFiveBytesAndReturnsRemovingArguments) {
    auto a = code();
    Label routine = a.new_label();
    a.push(0x1111).push(0x2222);
    const uint16_t call_at = a.here();
    a.callf(routine);
    const uint16_t after_call = a.here();
    a.push(0x3333).hlt();
    a.bind(routine).pushr(Reg::SP).popr(Reg::BX).retfa(4);
    run(a);
    EXPECT_EQ(after_call - call_at, 5);
    // Inside the routine SP pointed at the return offset, segment above it.
    EXPECT_EQ(regs().bx(), STACK_TOP - 8);
    EXPECT_EQ(word_at(STACK_TOP - 8), after_call);
    EXPECT_EQ(word_at(STACK_TOP - 6), CODE);
    // Both arguments removed; only the word pushed after the call is left.
    EXPECT_EQ(sp(), STACK_TOP - 2);
    EXPECT_EQ(top(), 0x3333);
}

TEST_F(CpuControl, FarTransfersThroughPointersAndJumps) {
    auto a = code();
    Label routine = a.new_label(), far_target = a.new_label(), near_target = a.new_label(), done = a.new_label();
    a.push(CODE).push_offset(routine).callfi();  // segment pushed first
    a.pushr(Reg::DX).jmpf(far_target);
    a.push(0xBAD).hlt();
    a.bind(routine).movi(Reg::DX, 1).retf();
    a.bind(far_target).push(2).push_offset(near_target).jmpi();
    a.push(0xBAD).hlt();
    a.bind(near_target).push(3).jmp(done);
    a.push(0xBAD);
    a.bind(done).hlt();
    run(a);
    EXPECT_EQ(sp(), STACK_TOP - 6);
    EXPECT_EQ(top(0), 3);
    EXPECT_EQ(top(1), 2);
    EXPECT_EQ(top(2), 1);
}

TEST_F(CpuControl, NearCallAndRetnWithArguments) {
    auto a = code();
    Label routine = a.new_label();
    a.push(7).push(8).calln(routine);
    const uint16_t after_call = a.here();
    a.hlt();
    a.bind(routine).pushr(Reg::SP).popr(Reg::BX).retna(4);
    run(a);
    EXPECT_EQ(regs().bx(), STACK_TOP - 6);
    EXPECT_EQ(word_at(STACK_TOP - 6), after_call);
    EXPECT_EQ(sp(), STACK_TOP);
    EXPECT_EQ(regs().ip, after_call + 1);
}

// The patch trap rewrites the 4-byte operand of a far call and returns to the call, which then
// goes straight to the new target: the operand must be read afresh each time.
TEST_F(CpuControl, FarCallOperandRewrittenInPlace) {
    auto a = code();
    Label routine = a.new_label();
    int trap_calls = 0;
    const FarAddress trap = area.bind_routine("patch trap", [&](Cpu& c) {
        ++trap_calls;
        const uint16_t return_ip = c.pop16();
        const uint16_t return_cs = c.pop16();
        const auto call_ip = uint16_t(return_ip - 5);
        c.memory().write_far(return_cs, uint16_t(call_ip + 1), a.address_of(routine));
        c.regs().cs() = return_cs;
        c.regs().ip = call_ip;
    });
    Label loop = a.new_label();
    a.movi(Reg::CX, 3);
    a.bind(loop).callf(trap);
    a.pushr(Reg::CX).push(1).sub().dup().popr(Reg::CX).jtrue(loop).hlt();
    a.bind(routine).ld16_abs(0x40).push(1).add().st16_abs(0x40).retf();
    run(a);
    EXPECT_EQ(trap_calls, 1);
    EXPECT_EQ(word_at(0x40), 3);
}

TEST_F(CpuControl, InterruptFrameAndIret) {
    auto handler = handler_at(0x200);
    handler.pushf().popr(Reg::BX).movi(Reg::AX, 0x1234).iret();
    install_handler(0x61, handler);
    auto a = code();
    a.stc().int_(0x61);
    const uint16_t after_int = a.here();
    a.pushf().hlt();
    run(a);
    EXPECT_EQ(regs().ax(), 0x1234);
    // Inside the handler IF (and TF) were clear; IRET gave back the caller's FLAGS.
    EXPECT_EQ(regs().bx(), flag::FIXED_ONES | flag::CF);
    EXPECT_EQ(top(), flag::FIXED_ONES | flag::IF | flag::CF);
    EXPECT_EQ(sp(), STACK_TOP - 2);
    EXPECT_EQ(regs().ip, after_int + 2);

    // The frame itself: FLAGS, CS, IP from the top down.
    install_recorder(0x62);
    restart();
    auto b = code();
    b.int_(0x62);
    run(b);
    ASSERT_TRUE(stopped_in_recorder(0x62));
    const TrapFrame frame = trap_frame();
    EXPECT_EQ(frame.ip, ORIGIN + 2);
    EXPECT_EQ(frame.cs, CODE);
    EXPECT_EQ(frame.flags, flag::FIXED_ONES | flag::IF);
}

TEST_F(CpuControl, CpuInterruptEntersLikeInt) {
    install_recorder(0x70);
    cpu.interrupt(0x70);
    EXPECT_EQ(regs().cs(), HANDLERS);
    EXPECT_EQ(regs().ip, recorder_offset(0x70));
    EXPECT_EQ(sp(), STACK_TOP - 6);
    EXPECT_EQ(top(0), ORIGIN);
    EXPECT_EQ(top(1), CODE);
    EXPECT_FALSE(flag_set(flag::IF));
}

TEST_F(CpuControl, FaultsLeaveTheRun) {
    struct Case {
        const char* name;
        void (*emit)(Assembler&);
        std::string message;
        uint16_t ip;  // where IP is left
    };
    const Case cases[] = {
        {"undefined opcode", [](Assembler& a) { a.nop().byte(uint8_t(OPCODE_COUNT)); },
         fmt::format("invalid instruction {:02X} at 1000:0101", OPCODE_COUNT), 0x101},
        {"opcode FFh", [](Assembler& a) { a.byte(0xFF); }, "invalid instruction FF at 1000:0100", 0x100},
        {"dead halt", [](Assembler& a) { a.cli().hlt(); }, "halted with interrupts disabled at 1000:0101", 0x101},
        {"undefined native", [](Assembler& a) { a.native(999); }, "undefined native handler 999 at 1000:0100", 0x100},
        {"nested return outside a nested run", [](Assembler& a) { a.jmpf(Cpu::NESTED_RETURN_STUB); },
         "return from a nested run outside one at F000:FFF0", 0xFFF3},
    };
    // The stub is only written by a nested run; put it there as one would leave it.
    memory.write8(0xF000, 0xFFF0, uint8_t(Opcode::NATIVE));
    memory.write16(0xF000, 0xFFF1, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        auto a = code();
        c.emit(a);
        a.load_into(memory);
        try {
            cpu.run(100);
            ADD_FAILURE() << "no fault";
        } catch (const CpuFault& fault) {
            EXPECT_EQ(fault.what(), c.message);
        }
        EXPECT_EQ(regs().ip, c.ip);
    }
}

// Fetches go through memory with the offset wrapping inside CS, operands included.
TEST_F(CpuControl, InstructionFetchWrapsWithinCs) {
    Assembler a({CODE, 0xFFFE});
    a.push(0xBEEF).hlt();  // opcode at FFFE, operand at FFFF and 0000, HLT at 0001
    a.load_into(memory);
    memory.write8(CODE + 0x1000, 0x0000, uint8_t(Opcode::NOP));  // linearly next: not used
    regs().ip = 0xFFFE;
    cpu.run(10);
    EXPECT_TRUE(cpu.halted());
    EXPECT_EQ(top(), 0xBEEF);
    EXPECT_EQ(regs().ip, 0x0002);
    EXPECT_EQ(regs().cs(), CODE);
}

TEST_F(CpuControl, BudgetAndInstructionCount) {
    auto a = code();
    for (int i = 0; i < 10; ++i) a.push(uint16_t(i));
    a.hlt();
    a.load_into(memory);
    EXPECT_EQ(cpu.run(4), 4u);
    EXPECT_EQ(regs().ip, ORIGIN + 12);
    EXPECT_EQ(cpu.instructions_executed(), 4u);
    EXPECT_EQ(cpu.run(0), 0u);
    EXPECT_EQ(cpu.run(100), 7u);  // six pushes and the HLT
    EXPECT_TRUE(cpu.halted());
    EXPECT_EQ(cpu.instructions_executed(), 11u);
    // Halted with nothing pending: nothing runs.
    EXPECT_EQ(cpu.run(100), 0u);
}

TEST_F(CpuControl, RequestStopFromNativeCode) {
    const FarAddress stop = area.bind_interrupt("stop", [](Cpu& c) { c.request_stop(); });
    memory.write_far(0, 0x65 * 4, stop);
    auto a = code();
    a.push(1).int_(0x65).push(2).push(3).hlt();
    a.load_into(memory);
    // INT, the stub's NATIVE, then the stop: the IRET has not run yet.
    EXPECT_EQ(cpu.run(100), 3u);
    EXPECT_EQ(regs().cs(), NATIVE_SEGMENT);
    EXPECT_EQ(cpu.run(100), 4u);  // IRET, push, push, hlt
    EXPECT_EQ(top(), 3);
}

// A device asserting its line while native code runs is seen at the next instruction
// boundary, and only with IF set.
TEST_F(CpuControl, HardwareInterruptsBetweenInstructionsWithIfSet) {
    cpu.set_interrupt_source(&pic);
    install_recorder(0x08);
    // A far routine runs with IF as its caller had it: taken as soon as the routine returned.
    const FarAddress routine = area.bind_routine("raise irq 0", [&](Cpu& c) {
        pic.request(c, 0x08);
        c.regs().ip = c.pop16();
        c.regs().cs() = c.pop16();
    });
    // An interrupt service runs with IF clear: the request waits for the stub's IRET.
    const FarAddress service = area.bind_interrupt("raise irq 0", [&](Cpu& c) { pic.request(c, 0x08); });
    memory.write_far(0, 0x66 * 4, service);

    struct Case {
        const char* name;
        void (*emit)(Assembler&, FarAddress);
    };
    const Case cases[] = {
        {"far routine", [](Assembler& a, FarAddress r) { a.callf(r); }},
        {"interrupt service", [](Assembler& a, FarAddress) { a.int_(0x66); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        auto a = code();
        c.emit(a, routine);
        const uint16_t next = a.here();
        a.push(0xBAD).hlt();
        run(a);
        ASSERT_TRUE(stopped_in_recorder(0x08));
        EXPECT_EQ(trap_frame().ip, next);
        EXPECT_EQ(trap_frame().cs, CODE);
        EXPECT_EQ(sp(), STACK_TOP - 8);
    }
    EXPECT_EQ(pic.acknowledged(), 2);
}

TEST_F(CpuControl, MaskedInterruptWaitsForSti) {
    cpu.set_interrupt_source(&pic);
    install_recorder(0x09);
    auto a = code();
    a.cli().nop().nop();
    const uint16_t at_sti = a.here();
    a.sti().push(0xBAD).hlt();
    a.load_into(memory);
    EXPECT_EQ(cpu.run(2), 2u);  // CLI, NOP
    pic.request(cpu, 0x09);
    EXPECT_EQ(cpu.run(2), 2u);  // NOP, STI; then taken before the PUSH
    EXPECT_EQ(regs().cs(), HANDLERS);
    EXPECT_EQ(regs().ip, recorder_offset(0x09));
    EXPECT_EQ(top(0), at_sti + 1);
    EXPECT_EQ(pic.acknowledged(), 1);
}

// The loop looks up after native code only for what it must see: an interrupt the native code
// asked for, or IF set with one already waiting. Either is taken right after the call.
TEST_F(CpuControl, NativeCodeThatEnablesAnInterruptHasItTakenOnReturn) {
    struct Case {
        const char* name;
        bool if_before;  // IF when the native routine is called
        bool request_inside;
    };
    const Case cases[] = {
        {"requested by the routine", true, true},
        {"waiting, IF set by the routine", false, false},
        {"requested by the routine with IF set by it", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        FakeInterruptController source;
        cpu.set_interrupt_source(&source);
        install_recorder(0x0A);
        const FarAddress routine = area.bind_routine(c.name, [&](Cpu& cpu) {
            if (c.request_inside) source.request(cpu, 0x0A);
            cpu.regs().set(flag::IF, true);
            cpu.regs().ip = cpu.pop16();
            cpu.regs().cs() = cpu.pop16();
        });
        auto a = code();
        if (!c.if_before) a.cli();
        a.callf(routine);
        const uint16_t after_call = a.here();
        a.push(0xBAD).hlt();
        a.load_into(memory);
        if (!c.if_before) {
            EXPECT_EQ(cpu.run(1), 1u);  // CLI
            if (!c.request_inside) source.request(cpu, 0x0A);
        }
        EXPECT_EQ(cpu.run(1), 1u);  // CALLF
        EXPECT_EQ(regs().cs(), NATIVE_SEGMENT) << "IF clear holds a waiting interrupt back";
        EXPECT_EQ(cpu.run(1), 1u);  // the NATIVE stub; the interrupt is taken after it
        EXPECT_EQ(regs().cs(), HANDLERS);
        EXPECT_EQ(regs().ip, recorder_offset(0x0A));
        EXPECT_EQ(top(0), after_call);
        EXPECT_EQ(source.acknowledged(), 1);
    }
}

TEST_F(CpuControl, PendingInterruptWakesAHalt) {
    cpu.set_interrupt_source(&pic);
    auto handler = handler_at(0x300);
    handler.ld16_abs(0x50).push(1).add().st16_abs(0x50).iret();
    install_handler(0x0A, handler);
    auto a = code();
    a.hlt().push(0x77).hlt();
    run(a);
    ASSERT_TRUE(cpu.halted());
    EXPECT_EQ(cpu.run(10), 0u);
    ASSERT_TRUE(cpu.halted());
    pic.request(cpu, 0x0A);
    cpu.run(100);
    EXPECT_EQ(word_at(0x50), 1);
    EXPECT_EQ(top(), 0x77);
    EXPECT_TRUE(cpu.halted());
    EXPECT_EQ(regs().cs(), CODE);
}

// A native service lets an emulated handler run to its IRET and carries on with its own
// registers intact.
TEST_F(CpuControl, RunInterruptNested) {
    auto tick = handler_at(0x400);
    tick.ld16_abs(0x60).push(1).add().st16_abs(0x60).movi(Reg::AX, 0xAAAA).iret();
    install_handler(0x1C, tick);

    Registers before{}, after{};
    uint16_t count_seen = 0;
    const FarAddress service = area.bind_interrupt("wait", [&](Cpu& c) {
        before = c.regs();
        c.run_interrupt_nested(0x1C);
        c.run_interrupt_nested(0x1C);
        after = c.regs();
        count_seen = c.memory().read16(DATA, 0x60);
    });
    memory.write_far(0, 0x67 * 4, service);

    auto a = code();
    a.int_(0x67).push(0x55).hlt();
    // INT, NATIVE, IRET, PUSH, HLT, and twice the handler's six plus the return stub.
    EXPECT_EQ(run(a), 5u + 2 * 7);
    EXPECT_EQ(cpu.instructions_executed(), 5u + 2 * 7);
    EXPECT_EQ(count_seen, 2);
    EXPECT_EQ(after.ip, before.ip);
    EXPECT_EQ(after.cs(), before.cs());
    EXPECT_EQ(after.sp(), before.sp());
    EXPECT_EQ(after.flags, before.flags);
    EXPECT_EQ(after.ax(), 0xAAAA);  // what the handler left
    EXPECT_EQ(top(), 0x55);
    EXPECT_EQ(sp(), STACK_TOP - 2);
}

// A stop asked for inside a nested run waits until the service has returned.
TEST_F(CpuControl, StopInsideANestedRunIsDeferred) {
    const FarAddress stop = area.bind_interrupt("stop", [](Cpu& c) { c.request_stop(); });
    memory.write_far(0, 0x65 * 4, stop);
    auto tick = handler_at(0x400);
    tick.int_(0x65).push(1).st16_abs(0x60).iret();
    install_handler(0x1C, tick);
    bool returned = false;
    const FarAddress service = area.bind_interrupt("wait", [&](Cpu& c) {
        c.run_interrupt_nested(0x1C);
        returned = true;
    });
    memory.write_far(0, 0x67 * 4, service);

    auto a = code();
    a.int_(0x67).push(0x55).hlt();
    run(a);
    EXPECT_TRUE(returned);
    EXPECT_EQ(word_at(0x60), 1);
    EXPECT_FALSE(cpu.halted());
    EXPECT_EQ(regs().cs(), NATIVE_SEGMENT);  // stopped right after the service's NATIVE
}

TEST_F(CpuControl, HaltInsideANestedRunFaults) {
    auto tick = handler_at(0x400);
    tick.sti().hlt().iret();
    install_handler(0x1C, tick);
    const FarAddress service = area.bind_interrupt("wait", [](Cpu& c) { c.run_interrupt_nested(0x1C); });
    memory.write_far(0, 0x67 * 4, service);
    auto a = code();
    a.int_(0x67).hlt();
    a.load_into(memory);
    EXPECT_THROW(cpu.run(100), CpuFault);
}

TEST_F(CpuControl, ProgramExitLeavesConsistentRegisters) {
    const FarAddress exit = area.bind_routine("exit", [](Cpu& c) {
        c.regs().ax() = 0x4C03;
        throw ProgramExit{3};
    });
    auto a = code();
    a.push(1).callf(exit).hlt();
    a.load_into(memory);
    try {
        cpu.run(100);
        FAIL() << "no exit";
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.code, 3);
    }
    EXPECT_EQ(regs().ax(), 0x4C03);
    EXPECT_EQ(regs().cs(), NATIVE_SEGMENT);
    EXPECT_EQ(regs().ip, exit.offset + 3);
    EXPECT_EQ(sp(), STACK_TOP - 6);
    EXPECT_EQ(cpu.instructions_executed(), 3u);
}

}  // namespace
}  // namespace basrun::platform::testing
