// The screen work a native routine does counts against the instruction budget, so that the
// limit bounds host time even when a single PRINT clears the page thousands of times.

#include <gtest/gtest.h>

#include <string>

#include "compiler/codegen.h"
#include "host/program_runner.h"
#include "platform/machine.h"

namespace basrun::testing {
namespace {

constexpr uint16_t COUNTER_SEGMENT = 0x0050;  // 0500h, the print-screen status, unused here

std::vector<uint8_t> compiled(const std::string& source) {
    const auto result = compiler::compile_modules({compiler::SourceModule{source, "BUDGET.BAS", {}}});
    if (!result.compiled) {
        ADD_FAILURE() << "the program does not compile";
        return {};
    }
    return result.compiled->image.file;
}

// Each PRINT clears the page 300 times, some 576,000 cells; a budget of 2000 instructions is
// spent inside the first one, and the run stops as it returns, before the loop's first pass ends.
TEST(WorkBudget, TheInstructionLimitStopsALoopOfFormFeeds) {
    const std::string source =
        "DEF SEG = &H50\n"
        "DO\n"
        "  PRINT STRING$(300, 12);\n"
        "  passes% = passes% + 1: POKE 0, passes% AND 255: POKE 1, passes% \\ 256\n"
        "LOOP\n";
    host::RunOptions options;
    options.clock_mode = platform::ClockMode::Deterministic;
    options.instruction_limit = 2000;
    host::Session session(options);
    ASSERT_FALSE(session.load(compiled(source), "C:\\BUDGET.EXE"));
    const host::RunReport report = session.run();
    EXPECT_EQ(report.error, "instruction limit reached");
    EXPECT_EQ(session.machine().memory().read16(COUNTER_SEGMENT, 0), 0) << "passes of the loop";
    EXPECT_GE(session.machine().instructions_executed(), 300u * 24 * 80) << "the cells cleared count";
}

}  // namespace
}  // namespace basrun::testing
