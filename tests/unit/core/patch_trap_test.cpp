/*
 * Runs small programs, assembled in place as stack code, to check how calls to numbered run-time
 * routines are encoded, trapped and rewritten. Each running test hands run_main a lambda that
 * emits code; the result keeps the report, the printed output and the session, so machine memory
 * can still be read after the program has ended. A call starts out at a stub whose trap finds the
 * routine, and the last test walks the routine table without calling its entries.
 */
#include <gtest/gtest.h>

#include "abi/routines.h"
#include "core/runtime.h"
#include "platform/cpu/opcodes.h"
#include "platform/machine.h"
#include "support/runtime_fixture.h"

using namespace basrun;
using namespace basrun::testing;
using platform::Reg;

namespace {

// Numbers up to 253 take one byte. From 254 on, FFh comes first and the second byte is the number
// less 254: 300 - 254 = 46 = 2Eh, and 320 gives 42h.
TEST(RoutineNumbers, EncodingsAroundTheEscape) {
    struct Case {
        uint16_t number;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {0, {0x00}}, {253, {0xFD}}, {254, {0xFF, 0x00}}, {300, {0xFF, 0x2E}}, {320, {0xFF, 0x42}},
    };
    for (const auto& c : cases) EXPECT_EQ(basrun::abi::encode_routine_number(c.number), c.bytes) << c.number;
}

// Destroys the stub's INT instruction, so that going through the stub again
// would fault.
void destroy_stub(ModuleCode& m, uint16_t number) {
    // Segment, offset and value go on the stack in that order for the far store, which puts FFh
    // over the stub's first byte.
    m.a().pushr(Reg::CS).push_offset(m.stub(number)).push(0xFF).st8_far();
}

void count_down_loop(ModuleCode& m, platform::Label loop) {
    // One copy of the decremented SI goes back to the register, the other is compared with 0.
    // Starting at 2, the body runs twice, provided the called routine leaves SI alone.
    m.a().pushr(Reg::SI).push(1).sub().dup().popr(Reg::SI).push(0).cmp().jne(loop);
}

// The first call through a site goes through the trap and rewrites the call;
// the second call reaches the routine directly.
TEST(PatchTrap, RewritesEachCallSiteOnceAndTheSecondCallIsDirect) {
    uint16_t call_site = 0;
    auto run = run_main([&](ModuleCode& m) {
        auto& a = m.a();
        auto loop = a.new_label();
        a.movi(Reg::SI, 2).bind(loop).push(0x0010);
        m.call(basrun::abi::routine::PEEK);
        call_site = m.last_call();
        // In the first pass this comes after the trap has served the call, so the FFh can hurt
        // only a second pass that uses the stub again.
        destroy_stub(m, basrun::abi::routine::PEEK);
        count_down_loop(m, loop);
        m.call(basrun::abi::routine::END);
    });
    ASSERT_EQ(run->report.error, "");
    EXPECT_EQ(run->report.exit_code, 0);
    auto& memory = run->session->machine().memory();
    const uint16_t cs = run->session->runtime()->state().main_header().segment;
    EXPECT_EQ(memory.read8(cs, call_site), uint8_t(platform::Opcode::CALLF));
    // The far pointer lies behind the one-byte opcode, hence the + 1.
    EXPECT_EQ(memory.read_far(cs, uint16_t(call_site + 1)),
              run->session->runtime()->routine_address(basrun::abi::routine::PEEK));
}

// Reached through a far pointer, the trap still gets the routine but writes no
// code bytes.
TEST(PatchTrap, ACallThroughAPointerIsServedWithoutRewriting) {
    auto run = run_main([&](ModuleCode& m) {
        auto& a = m.a();
        auto loop = a.new_label();
        a.movi(Reg::SI, 2).bind(loop).push(0x0010);
        // Both passes take this path, so the stub has to stay whole here.
        a.pushr(Reg::CS).push_offset(m.stub(basrun::abi::routine::PEEK)).callfi();
        count_down_loop(m, loop);
        m.call(basrun::abi::routine::END);
    });
    ASSERT_EQ(run->report.error, "");
    EXPECT_EQ(run->report.exit_code, 0);
}

TEST(PatchTrap, TwoByteNumbersReachTheirRoutines) {
    // 269 (FFh 0Fh) only raises error 5; 258 (FFh 04h, RUN's reset part) is not built
    // yet and says so.
    auto illegal = run_main([](ModuleCode& m) { m.call(basrun::abi::routine::ILLEGAL_FUNCTION_269); });
    EXPECT_EQ(illegal->report.exit_code, 0);
    EXPECT_NE(illegal->output.find("Illegal function call"), std::string::npos) << illegal->output;

    auto unbuilt = run_main([](ModuleCode& m) { m.call(basrun::abi::routine::RUN_RESET); });
    // An unbuilt routine exits with 255, whereas the untrapped BASIC error above exits with 0.
    EXPECT_EQ(unbuilt->report.exit_code, 255);
    EXPECT_NE(unbuilt->output.find("run-time routine 258 is not implemented"), std::string::npos) << unbuilt->output;
}

TEST(PatchTrap, FeatureNotOfferedRaisesError73) {
    for (uint16_t number : {basrun::abi::routine::NOT_OFFERED_31, basrun::abi::routine::NOT_OFFERED_306}) {
        auto run = run_main([&](ModuleCode& m) { m.call(number); });
        EXPECT_NE(run->output.find("Advanced feature unavailable"), std::string::npos) << number;
        EXPECT_EQ(run->report.exit_code, 0);
    }
}

TEST(PatchTrap, EveryNumberResolvesToARoutine) {
    auto run = run_main([](ModuleCode& m) { m.call(basrun::abi::routine::END); });
    auto* rt = run->session->runtime();
    auto& natives = run->session->machine().natives();
    auto& memory = run->session->machine().memory();
    for (uint16_t n = 0; n < basrun::abi::ROUTINE_COUNT; ++n) {
        const auto address = rt->routine_address(n);
        // An entry is the NATIVE opcode followed by a 16-bit handler number. Without the opcode
        // that number would mean nothing, so this check stops the test.
        ASSERT_EQ(memory.read8(address.segment, address.offset), uint8_t(platform::Opcode::NATIVE)) << n;
        const uint16_t handler = memory.read16(address.segment, uint16_t(address.offset + 1));
        EXPECT_TRUE(natives.contains(handler)) << n;
        EXPECT_EQ(address.segment,
                  basrun::abi::is_c_level_routine(n) ? rt->c_level_segment() : rt->main_code_segment());
        // The binding call names every stub after its routine, whichever component
        // bound it.
        if (natives.contains(handler)) {
            EXPECT_EQ(natives.name(handler), basrun::abi::routine_info(n).description) << n;
        }
    }
}

}  // namespace
