// Native code: the handler table, stubs in emulated memory, the NATIVE instruction, the typed
// far-routine adapter, NativeUnwind delivery and retired handlers.

#include "platform/cpu/native_call.h"

#include <fmt/format.h>

#include <memory>
#include <stdexcept>
#include <utility>

#include "cpu_test_fixture.h"

namespace basrun::platform::testing {
namespace {

constexpr uint16_t NATIVE_SEGMENT = 0x4000;

class NativeCall : public CpuFixture {
protected:
    NativeCodeArea area{memory, natives, NATIVE_SEGMENT, 0x0100, 0x0200};
};

TEST_F(NativeCall, StubsInMemory) {
    const FarAddress routine = area.bind_routine("routine", [](Cpu&) {});
    const FarAddress service = area.bind_interrupt("service", [](Cpu&) {});
    const FarAddress next = area.bind_routine("next", [](Cpu&) {});
    EXPECT_EQ(routine, (FarAddress{NATIVE_SEGMENT, 0x0100}));
    EXPECT_EQ(service, (FarAddress{NATIVE_SEGMENT, 0x0103}));
    EXPECT_EQ(next, (FarAddress{NATIVE_SEGMENT, 0x0107}));
    // The CPU registered its own handler first; ours follow.
    const uint16_t id = memory.read16(NATIVE_SEGMENT, 0x0101);
    EXPECT_EQ(memory.read8(NATIVE_SEGMENT, 0x0100), uint8_t(Opcode::NATIVE));
    EXPECT_EQ(natives.name(id), "routine");
    EXPECT_EQ(memory.read8(NATIVE_SEGMENT, 0x0103), uint8_t(Opcode::NATIVE));
    EXPECT_EQ(natives.name(memory.read16(NATIVE_SEGMENT, 0x0104)), "service");
    EXPECT_EQ(memory.read8(NATIVE_SEGMENT, 0x0106), uint8_t(Opcode::IRET));
    EXPECT_EQ(memory.read16(NATIVE_SEGMENT, 0x0108), id + 2);
}

TEST_F(NativeCall, AreaRefusesToOverflowItsRange) {
    NativeCodeArea small{memory, natives, NATIVE_SEGMENT, 0x0300, 0x0307};
    small.bind_routine("a", [](Cpu&) {});
    small.bind_routine("b", [](Cpu&) {});
    EXPECT_THROW(small.bind_routine("c", [](Cpu&) {}), std::logic_error);
    EXPECT_EQ(memory.read8(NATIVE_SEGMENT, 0x0306), 0) << "nothing written past the end";
}

// Retiring drops each handler the area bound, with what it holds; its stub then faults, naming
// the routine and the stub, and the other handlers in the table are untouched.
TEST_F(NativeCall, RetiredHandlersFaultAndReleaseWhatTheyHeld) {
    NativeCodeArea owner{memory, natives, NATIVE_SEGMENT, 0x0400, 0x0500};
    auto held = std::make_shared<int>(0);
    const std::weak_ptr<int> watch = held;
    const FarAddress gone = owner.bind_routine("gone", [held](Cpu&) { ++*held; });
    const FarAddress also_gone = owner.bind_interrupt("also gone", [held](Cpu&) { ++*held; });
    held.reset();
    bool kept_ran = false;
    const FarAddress kept = area.bind_routine("kept", far_routine([&] { kept_ran = true; }));
    owner.retire_handlers();
    EXPECT_TRUE(watch.expired()) << "the table still holds the retired handlers' state";

    auto p = code();
    p.callf(kept).hlt();
    run(p);
    EXPECT_TRUE(kept_ran);
    for (const auto& [stub, name] : {std::pair{gone, "gone"}, std::pair{also_gone, "also gone"}}) {
        auto q = code();
        q.callf(stub).hlt();
        try {
            run(q);
            ADD_FAILURE() << "the retired stub of " << name << " ran";
        } catch (const CpuFault& fault) {
            EXPECT_EQ(fault.what(), fmt::format("call of the retired native routine \"{}\" at {:04X}:{:04X}", name,
                                                stub.segment, stub.offset));
        }
    }
}

// The handler sees IP past the NATIVE instruction and may change any state.
TEST_F(NativeCall, HandlerRunsWithIpPastTheInstruction) {
    uint16_t seen_ip = 0;
    auto a = code();
    Label elsewhere = a.new_label();
    const uint16_t id = natives.add("jump", [&](Cpu& c) {
        seen_ip = c.regs().ip;
        c.regs().ax() = 0x4242;
        c.regs().ip = a.offset_of(elsewhere);
    });
    a.native(id);
    const uint16_t after = a.here();
    a.push(0xBAD).hlt();
    a.bind(elsewhere).pushr(Reg::AX).hlt();
    run(a);
    EXPECT_EQ(seen_ip, after);
    EXPECT_EQ(top(), 0x4242);
}

// Handlers may add handlers while they run; the running one must survive the table growing.
TEST_F(NativeCall, TableGrowsWhileAHandlerRuns) {
    int calls = 0;
    const uint16_t id = natives.add("grow", [&](Cpu& c) {
        for (int i = 0; i < 5000; ++i) c.natives().add("filler", [](Cpu&) {});
        ++calls;
    });
    auto a = code();
    a.native(id).native(id).hlt();
    run(a);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(natives.name(id), "grow");
}

// Arguments pushed in source order come out as the parameters, whatever their sizes.
TEST_F(NativeCall, TypedAdapterReadsArgumentsInSourceOrder) {
    struct Seen {
        uint16_t a = 0;
        int16_t b = 0;
        uint32_t c = 0;
        int32_t d = 0;
        float e = 0;
        double f = 0;
        FarAddress g;
    } seen;
    const FarAddress routine =
        area.bind_routine("seven", far_routine([&](uint16_t a, int16_t b, uint32_t c, int32_t d, float e, double f,
                                                   FarAddress g) { seen = {a, b, c, d, e, f, g}; }));
    auto p = code();
    p.push(0x1234).push(uint16_t(-5)).pushl(0xDEADBEEF).pushl(uint32_t(-70000));
    p.fldi(1.25).fsts_stk().fldi(-0.1).fstd_stk();
    p.push(0xB800).push(0x0010);  // a far address: segment pushed first
    p.callf(routine);
    const uint16_t after = p.here();
    p.hlt();
    run(p);
    EXPECT_EQ(seen.a, 0x1234);
    EXPECT_EQ(seen.b, -5);
    EXPECT_EQ(seen.c, 0xDEADBEEFu);
    EXPECT_EQ(seen.d, -70000);
    EXPECT_EQ(seen.e, 1.25f);
    EXPECT_EQ(seen.f, -0.1);
    EXPECT_EQ(seen.g, (FarAddress{0xB800, 0x0010}));
    // All 28 argument bytes removed, back in the caller after the call.
    EXPECT_EQ(sp(), STACK_TOP);
    EXPECT_EQ(regs().cs(), CODE);
    EXPECT_EQ(regs().ip, after + 1);
    constexpr uint16_t BYTES = far_argument_bytes<uint16_t, int16_t, uint32_t, int32_t, float, double, FarAddress>();
    EXPECT_EQ(BYTES, 28);
}

TEST_F(NativeCall, TypedAdapterStoresResults) {
    const FarAddress word = area.bind_routine("neg", far_routine([](int16_t v) -> int16_t { return int16_t(-v); }));
    const FarAddress dword =
        area.bind_routine("mul", far_routine([](uint16_t a, uint16_t b) -> uint32_t { return uint32_t(a) * b; }));
    const FarAddress pointer = area.bind_routine("ptr", far_routine([]() -> FarAddress { return {0xA000, 0x1234}; }));
    const FarAddress real = area.bind_routine("half", far_routine([](double v) -> double { return v / 2; }));
    const FarAddress flags =
        area.bind_routine("less", far_routine([](int32_t a, int32_t b) {
                              return FlagsResult{flag::CF | flag::ZF, a < b ? flag::CF : uint16_t(0)};
                          }));
    auto a = code();
    a.push(7).callf(word).pushr(Reg::AX);
    a.push(300).push(400).callf(dword).pushr(Reg::DX).pushr(Reg::AX);
    a.callf(pointer).pushr(Reg::DX).pushr(Reg::AX);
    a.fldi(5).fstd_stk().callf(real).fstd_abs(0x10);
    a.clc().pushl(uint32_t(-1)).pushl(2).callf(flags).pushf();
    a.stc().pushl(5).pushl(2).callf(flags).pushf();
    a.hlt();
    run(a);
    EXPECT_EQ(top(6), uint16_t(-7));
    EXPECT_EQ(top(5), 120000 >> 16);
    EXPECT_EQ(top(4), 120000 & 0xFFFF);
    EXPECT_EQ(top(3), 0xA000);
    EXPECT_EQ(top(2), 0x1234);
    EXPECT_EQ(memory.read_double(DATA, 0x10), 2.5);
    EXPECT_EQ(top(1) & (flag::CF | flag::ZF), flag::CF);
    EXPECT_EQ(top(0) & (flag::CF | flag::ZF), 0);
    EXPECT_EQ(sp(), STACK_TOP - 2 * 7);
    EXPECT_EQ(cpu.fpu().depth(), 0);
}

// A frame that meets the end of the stack segment wraps its offsets as the CPU's own stack
// operations do, wherever the wrap falls: in the record or inside an argument of any width.
TEST_F(NativeCall, TypedAdapterFollowsTheOffsetWrap) {
    struct Seen {
        uint16_t a = 0;
        uint32_t b = 0;
        double c = 0;
        uint16_t bp = 0;
        uint16_t saved_bp = 0;
    } seen;
    const FarAddress routine =
        area.bind_routine("wrapped", far_routine([&](Cpu& c, uint16_t a, uint32_t b, double d) {
                              seen = {a, b, d, c.regs().bp(), c.memory().read16(DATA, c.regs().bp())};
                          }));
    // Frame record and arguments take 6 + 14 bytes below the SP the caller starts from.
    for (const uint16_t start : {0x0000, 0x0001, 0x0004, 0x000A, 0x0010, 0x0013, 0x0014, 0x0015, 0x0100}) {
        SCOPED_TRACE(fmt::format("SP {:04X} before the arguments", start));
        seen = {};
        restart();
        regs().sp() = start;
        regs().bp() = 0x7000;
        auto p = code();
        p.push(0x1234).pushl(0xDEADBEEF).fldi(-0.1).fstd_stk().callf(routine);
        const uint16_t after = p.here();
        p.hlt();
        run(p);
        EXPECT_EQ(seen.a, 0x1234);
        EXPECT_EQ(seen.b, 0xDEADBEEFu);
        EXPECT_EQ(seen.c, -0.1);
        EXPECT_EQ(seen.bp, uint16_t(start - 20));
        EXPECT_EQ(seen.saved_bp, 0x7000);
        EXPECT_EQ(regs().bp(), 0x7000);
        EXPECT_EQ(sp(), start);
        EXPECT_EQ(regs().cs(), CODE);
        EXPECT_EQ(regs().ip, after + 1);
    }
}

// During the call BP links a frame record: [BP] the caller's BP, [BP+2] the far return
// address; BP is the caller's again afterwards.
TEST_F(NativeCall, TypedAdapterLinksTheFrameRecord) {
    uint16_t bp = 0, saved_bp = 0, return_ip = 0, return_cs = 0, argument = 0;
    const FarAddress routine = area.bind_routine("frame", far_routine([&](Cpu& c, uint16_t a) {
                                                     bp = c.regs().bp();
                                                     saved_bp = c.memory().read16(DATA, bp);
                                                     return_ip = c.memory().read16(DATA, uint16_t(bp + 2));
                                                     return_cs = c.memory().read16(DATA, uint16_t(bp + 4));
                                                     argument = a;
                                                 }));
    regs().bp() = 0x7000;
    auto p = code();
    p.push(99).callf(routine);
    const uint16_t after = p.here();
    p.hlt();
    run(p);
    EXPECT_EQ(bp, STACK_TOP - 8);
    EXPECT_EQ(saved_bp, 0x7000);
    EXPECT_EQ(return_ip, after);
    EXPECT_EQ(return_cs, CODE);
    EXPECT_EQ(argument, 99);
    EXPECT_EQ(regs().bp(), 0x7000);
    EXPECT_EQ(sp(), STACK_TOP);
}

// A BASIC error: the routine abandons its work; deliver() runs at the call site with the
// record still linked and decides where execution goes on.
struct RecordedError : NativeUnwind {
    uint16_t handler_ip = 0;
    uint16_t* seen_bp = nullptr;
    uint16_t* seen_return_ip = nullptr;
    void deliver(Cpu& cpu) const override {
        Registers& r = cpu.regs();
        *seen_bp = r.bp();
        *seen_return_ip = cpu.memory().read16(r.ss(), uint16_t(r.bp() + 2));
        r.cs() = CpuFixture::CODE;
        r.ip = handler_ip;
        r.sp() = r.bp() = CpuFixture::STACK_TOP;
    }
};

TEST_F(NativeCall, NativeUnwindIsDeliveredAtTheCallSite) {
    uint16_t seen_bp = 0, seen_return_ip = 0;
    auto p = code();
    Label on_error = p.new_label();
    const FarAddress failing = area.bind_routine("fails", far_routine([&](uint16_t) -> uint16_t {
                                                     RecordedError error;
                                                     error.handler_ip = p.offset_of(on_error);
                                                     error.seen_bp = &seen_bp;
                                                     error.seen_return_ip = &seen_return_ip;
                                                     throw error;
                                                 }));
    p.push(5).callf(failing);
    const uint16_t after = p.here();
    p.push(0xBAD).hlt();
    p.bind(on_error).push(0x600D).hlt();
    run(p);
    EXPECT_EQ(seen_bp, STACK_TOP - 8) << "the record stayed linked";
    EXPECT_EQ(seen_return_ip, after);
    EXPECT_EQ(top(), 0x600D);
    EXPECT_EQ(sp(), STACK_TOP - 2);
    EXPECT_TRUE(cpu.halted());
}

// An unwind thrown by an interrupt handler that a native service runs nested leaves the service
// as well: it is delivered where compiled code called the service.
TEST_F(NativeCall, UnwindInsideANestedRunIsDeliveredAtTheOutermostCall) {
    uint16_t seen_bp = 0, seen_return_ip = 0;
    auto p = code();
    Label on_error = p.new_label();
    const FarAddress failing_handler = area.bind_routine("failing interrupt handler", [&](Cpu&) {
        RecordedError error;
        error.handler_ip = p.offset_of(on_error);
        error.seen_bp = &seen_bp;
        error.seen_return_ip = &seen_return_ip;
        throw error;
    });
    memory.write_far(0, 0x24 * 4, failing_handler);
    bool service_went_on = false;
    const FarAddress service = area.bind_routine("service", far_routine([&](Cpu& cpu) {
                                                     cpu.run_interrupt_nested(0x24);
                                                     service_went_on = true;
                                                 }));
    p.callf(service);
    const uint16_t after = p.here();
    p.push(0xBAD).hlt();
    p.bind(on_error).push(0x600D).hlt();
    run(p);
    EXPECT_FALSE(service_went_on);
    EXPECT_EQ(seen_return_ip, after) << "the service's own frame record";
    EXPECT_EQ(seen_bp, STACK_TOP - 6) << "the stack as the service had it, its record on top";
    EXPECT_EQ(top(), 0x600D);
}

}  // namespace
}  // namespace basrun::platform::testing
