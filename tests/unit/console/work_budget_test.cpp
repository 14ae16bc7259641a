// The work a native routine does (screen cells, bytes of strings and far blocks) counts against
// the instruction budget, so that the limit bounds host time even when a single PRINT clears the
// page thousands of times or a single statement moves 32 KB.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "compiler/codegen.h"
#include "host/program_runner.h"
#include "platform/machine.h"
#include "platform/work_meter.h"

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

// Runs the program on a deterministic machine until it meets the instruction limit; the session
// stays for a look at the machine.
std::unique_ptr<host::Session> run_to_the_limit(const std::string& source, uint64_t limit,
                                                std::function<void(platform::MachineConfig&)> configure = {}) {
    host::RunOptions options;
    options.clock_mode = platform::ClockMode::Deterministic;
    options.instruction_limit = limit;
    options.configure_machine = std::move(configure);
    auto session = std::make_unique<host::Session>(options);
    EXPECT_FALSE(session->load(compiled(source), "C:\\BUDGET.EXE"));
    EXPECT_EQ(session->run().error, "instruction limit reached");
    return session;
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

// Each pass of the loop works on some 8,000 bytes in a handful of instructions. Charged by the
// byte, 20,000 instructions buy some forty passes (twice that is the bound: charges may be
// gathered a while); uncharged, they bought five hundred or more.
TEST(WorkBudget, TheInstructionLimitStopsLoopsOfBigStringAndFarHeapWork) {
    constexpr uint64_t LIMIT = 20'000;
    constexpr uint64_t BYTES_PER_PASS = 8'000;
    const std::string setup =
        "DEFINT A-Z\n"
        "DIM st&(1999)\n"
        "'$DYNAMIC\n"
        "DIM f AS STRING * 8000, g AS STRING * 8000\n"
        "a$ = SPACE$(8000): b$ = a$\n"
        "DEF SEG = &H50\n";
    const std::string count = "  passes = passes + 1: POKE 0, passes AND 255: POKE 1, passes \\ 256\n";
    struct Case {
        const char* name;
        const char* statement;
    };
    const Case cases[] = {
        {"concatenation", "c$ = a$ + \"!\""},
        {"comparison", "IF a$ = b$ THEN x = 1"},
        {"INSTR", "x = INSTR(a$, \"!\")"},
        {"MID$ statement", "MID$(a$, 1) = b$"},
        {"LEFT$", "c$ = LEFT$(a$, 8000)"},
        {"LSET", "LSET f = a$"},
        {"RSET", "RSET f = a$"},
        {"fixed-length assignment", "f = a$"},
        {"SWAP of fixed-length strings", "SWAP f, g"},
        {"SPACE$", "c$ = SPACE$(8000)"},
        {"STRING$", "c$ = STRING$(8000, 65)"},
        {"UCASE$", "c$ = UCASE$(a$)"},
        {"RTRIM$", "x = LEN(RTRIM$(a$))"},
        {"a far array made afresh", "REDIM r&(2000)"},
        {"ERASE of a static array", "ERASE st&"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto session = run_to_the_limit(setup + "DO\n  " + c.statement + "\n" + count + "LOOP\n", LIMIT);
        const uint16_t passes = session->machine().memory().read16(COUNTER_SEGMENT, 0);
        EXPECT_GT(passes, 0) << "the loop runs";
        EXPECT_LE(passes, 2 * LIMIT * platform::BYTES_PER_INSTRUCTION / BYTES_PER_PASS) << "passes of the loop";
    }
}

// With standard output redirected a run goes out in pieces, but each character costs an
// instruction: 20,000 instructions write some 20,000 characters, not thousands of runs.
TEST(WorkBudget, EachCharacterWrittenToRedirectedOutputCostsAnInstruction) {
    constexpr uint64_t LIMIT = 20'000;
    constexpr uint64_t RUN = 8'000;
    const std::string source =
        "a$ = STRING$(8000, 65)\n"
        "DO\n"
        "  PRINT a$;\n"
        "LOOP\n";
    uint64_t written = 0;
    run_to_the_limit(source, LIMIT, [&written](platform::MachineConfig& config) {
        auto& output = config.standard_handles[platform::StandardStream::Output];
        output.kind = platform::HandleKind::Redirected;
        output.write = [&written](std::span<const uint8_t> bytes) {
            written += bytes.size();
            return bytes.size();
        };
    });
    EXPECT_GE(written, RUN) << "the first PRINT is written whole";
    // The PRINT running when the budget ends goes on to its end, and charges may be gathered a
    // while: a run's worth more either way.
    EXPECT_LE(written, LIMIT + 2 * RUN) << "characters written";
}

}  // namespace
}  // namespace basrun::testing
