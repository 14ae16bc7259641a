#include <gtest/gtest.h>

#include "core/runtime.h"
#include "support/runtime_fixture.h"

using namespace basrun;
using namespace basrun::testing;
using platform::Reg;

namespace {

constexpr uint16_t END = 233, RESULT = 0x0E00;

// Calls a number-to-string routine through the patch trap and returns the text of the result.
std::string call(std::function<void(platform::Assembler&)> push_argument, uint16_t routine) {
    auto run = run_main([&](ModuleCode& m) {
        push_argument(m.a());
        m.call(routine);
        m.a().pushr(Reg::AX).st16_abs(RESULT);
        m.call(END);
    });
    EXPECT_EQ(run->output, "");
    auto& memory = run->session->machine().memory();
    const uint16_t ds = run->session->runtime()->state().segment();
    const uint16_t descriptor = memory.read16(ds, RESULT);
    const auto bytes =
        memory.read_vector(ds, memory.read16(ds, uint16_t(descriptor + 2)), memory.read16(ds, descriptor));
    return {bytes.begin(), bytes.end()};
}

TEST(NumberStrings, StrHexAndOct) {
    EXPECT_EQ(call([](platform::Assembler& a) { a.push(uint16_t(-7)); }, 208), "-7");
    EXPECT_EQ(call([](platform::Assembler& a) { a.push(7); }, 208), " 7");
    EXPECT_EQ(call([](platform::Assembler& a) { a.pushl(100000); }, 209), " 100000");
    EXPECT_EQ(call([](platform::Assembler& a) { a.fldi(2.0 / 3.0).fsts_stk(); }, 212), " .6666667");
    EXPECT_EQ(call([](platform::Assembler& a) { a.fldi(1e16).fstd_stk(); }, 213), " 1D+16");
    EXPECT_EQ(call([](platform::Assembler& a) { a.pushl(255); }, 60), "FF");
    EXPECT_EQ(call([](platform::Assembler& a) { a.pushl(0xFFFFFFFF); }, 60), "FFFFFFFF");
    EXPECT_EQ(call([](platform::Assembler& a) { a.pushl(8); }, 76), "10");
}

}  // namespace
