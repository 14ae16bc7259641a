// The environment as the program may have damaged it: whatever lies in its block ends in a
// BASIC error, never in a read past the block or a host failure.

#include <functional>

#include "abi/errors.h"
#include "platform/dos/memory_arena.h"
#include "strings_fixture.h"

namespace basrun::testing {
namespace {

class EnvironmentStrings : public StringsFixture {
protected:
    strings::EnvironmentStrings& environment() { return module().environment_strings; }
    uint16_t block() { return state().environment_segment(); }
    platform::MemoryControlBlock control() { return {memory(), uint16_t(block() - 1)}; }

    // Every routine that reads the block, each on a fresh argument.
    void expect_every_routine_raises(uint16_t code) {
        const std::function<void()> routines[] = {
            [&] { environment().environ_by_number(1); },
            [&] { environment().environ_by_name(temporary("PATH")); },
            [&] { environment().environ_statement(temporary("X=1")); },
        };
        for (const auto& routine : routines) EXPECT_EQ(error_of(routine), code);
    }
};

TEST_F(EnvironmentStrings, TheBlockAsLoadedReadsBack) {
    EXPECT_EQ(text(environment().environ_by_number(2)), "PATH=C:\\");
    EXPECT_EQ(text(environment().environ_by_name(temporary("COMSPEC"))), "C:\\COMMAND.COM");
}

TEST_F(EnvironmentStrings, StringsWithoutAnEndAreIllegal) {
    memory().fill(block(), 0, uint16_t(control().size() * 16), 'A');
    expect_every_routine_raises(abi::error::ILLEGAL_FUNCTION_CALL);
}

TEST_F(EnvironmentStrings, ADamagedMemoryControlBlockIsIllegal) {
    control().set_signature(0);
    expect_every_routine_raises(abi::error::ILLEGAL_FUNCTION_CALL);
}

TEST_F(EnvironmentStrings, NoEnvironmentSegmentIsIllegal) {
    state().set_environment_segment(0);
    expect_every_routine_raises(abi::error::ILLEGAL_FUNCTION_CALL);
}

}  // namespace
}  // namespace basrun::testing
