/*
 * Runs small programs that push a number, call one conversion routine and end, then compares the
 * string left in the machine's memory with the expected text. The argument is pushed by a function
 * passed in, since its size and format differ between the routines.
 */
#include <gtest/gtest.h>

#include "abi/routines.h"
#include "core/runtime.h"
#include "support/runtime_fixture.h"

using namespace basrun;
using namespace basrun::testing;
using platform::Reg;
namespace routine = basrun::abi::routine;

namespace {

constexpr uint16_t RESULT = 0x0E00;

// Calls a number-to-string routine through the patch trap and returns the text
// of the result.
std::string call(std::function<void(platform::Assembler&)> push_argument, uint16_t number) {
    auto run = run_main([&](ModuleCode& m) {
        push_argument(m.a());
        m.call(number);
        // The routine returns the offset of a string descriptor in AX. It is stored in memory
        // because it is read only after the program has ended.
        m.a().pushr(Reg::AX).st16_abs(RESULT);
        m.call(routine::END);
    });
    EXPECT_EQ(run->output, "");
    auto& memory = run->session->machine().memory();
    const uint16_t ds = run->session->runtime()->state().segment();
    // The descriptor is two words, the length and then the offset of the characters.
    const uint16_t descriptor = memory.read16(ds, RESULT);
    const auto bytes =
        memory.read_vector(ds, memory.read16(ds, uint16_t(descriptor + 2)), memory.read16(ds, descriptor));
    return {bytes.begin(), bytes.end()};
}

TEST(NumberStrings, StrHexAndOct) {
    // STR puts a blank where a minus sign would stand; HEX and OCT do not.
    EXPECT_EQ(call([](platform::Assembler& a) { a.push(uint16_t(-7)); }, routine::STR_INTEGER), "-7");
    EXPECT_EQ(call([](platform::Assembler& a) { a.push(7); }, routine::STR_INTEGER), " 7");
    EXPECT_EQ(call([](platform::Assembler& a) { a.pushl(100000); }, routine::STR_LONG), " 100000");
    EXPECT_EQ(call([](platform::Assembler& a) { a.fldi(2.0 / 3.0).fsts_stk(); }, routine::STR_SINGLE), " .6666667");
    EXPECT_EQ(call([](platform::Assembler& a) { a.fldi(1e16).fstd_stk(); }, routine::STR_DOUBLE), " 1D+16");
    EXPECT_EQ(call([](platform::Assembler& a) { a.pushl(255); }, routine::HEX), "FF");
    EXPECT_EQ(call([](platform::Assembler& a) { a.pushl(0xFFFFFFFF); }, routine::HEX), "FFFFFFFF");
    EXPECT_EQ(call([](platform::Assembler& a) { a.pushl(8); }, routine::OCT), "10");
}

}  // namespace
