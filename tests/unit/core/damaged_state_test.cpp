// The run-time's own state lies in emulated memory, where the program may write anything. A
// hook slot that holds no routine stops the machine with a CPU fault; random damage to
// the state, the hook lists, string space, the block heap or the frame chain of a running
// program ends in a BASIC error, a fatal error, a CPU fault or the instruction limit, never in
// a host exception, an abort or a hang. Seeds are fixed, so a failure reproduces; run under the
// sanitizers this also shows that no damage makes the run-time read or write outside memory.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "compiler/codegen.h"
#include "core/hook_lists.h"
#include "core/runtime.h"
#include "core/runtime_state.h"
#include "host/program_runner.h"
#include "platform/cpu/cpu.h"
#include "platform/machine.h"

namespace basrun::core {
namespace {

std::vector<uint8_t> compiled_image(const std::string& source) {
    const auto result = compiler::compile_modules({compiler::SourceModule{source, "DAMAGE.BAS", {}}});
    if (!result.compiled) {
        std::string messages;
        for (const auto& message : result.messages) messages += message + "\n";
        ADD_FAILURE() << messages;
        return {};
    }
    return result.compiled->image.file;
}

// One program on a fresh machine, run in stretches so that a test can damage it in between.
class ProgramUnderTest {
public:
    explicit ProgramUnderTest(const std::vector<uint8_t>& image) {
        host::RunOptions options;
        options.clock_mode = platform::ClockMode::Deterministic;
        options.console_output = [this](std::span<const uint8_t> bytes) {
            m_output.append(bytes.begin(), bytes.end());
        };
        m_session = std::make_unique<host::Session>(options);
        if (auto error = m_session->load(image, "C:\\DAMAGE.EXE")) ADD_FAILURE() << *error;
    }

    platform::RunOutcome run(uint64_t instructions) { return m_session->machine().run(instructions); }
    platform::Machine& machine() { return m_session->machine(); }
    RuntimeState& state() { return m_session->runtime()->state(); }
    const std::string& output() const { return m_output; }

private:
    std::string m_output;
    std::unique_ptr<host::Session> m_session;
};

// ---- Damage done by the program itself, one kind at a time -----------------------------------

// BASIC statements that damage the run-time's state with POKE.
std::string flip_low_byte(uint16_t at, uint8_t mask) { return fmt::format("POKE {0}, PEEK({0}) XOR {1}\n", at, mask); }
std::string copy_far_pointer(uint16_t to, uint16_t from) {
    return fmt::format("FOR i% = 0 TO 3: POKE {} + i%, PEEK({} + i%): NEXT\n", to, from);
}

struct SlotCase {
    const char* name;
    std::string damage;
    const char* then;  // what makes the run-time call the damaged slot
};

constexpr const char* WITH_HANDLER = "ON ERROR GOTO handler\nERROR 5\nEND\nhandler: RESUME NEXT\n";
constexpr const char* UNTRAPPED = "ERROR 5\n";

std::vector<SlotCase> slot_cases() {
    return {
        {"hooks_error slot 1", flip_low_byte(hook_slot(HookList::Error, 1), 1), UNTRAPPED},
        {"hooks_error slot 2", flip_low_byte(hook_slot(HookList::Error, 2), 1), UNTRAPPED},
        {"hooks_error slot 3", flip_low_byte(hook_slot(HookList::Error, 3), 1), UNTRAPPED},
        {"hooks_error count past its slots", flip_low_byte(state::hooks_error, 4), UNTRAPPED},
        {"hooks_close slot 1", flip_low_byte(hook_slot(HookList::Close, 1), 1), "END\n"},
        {"hooks_terminate slot 1", flip_low_byte(hook_slot(HookList::Terminate, 1), 1), "END\n"},
        {"hooks_terminate slot 3", flip_low_byte(hook_slot(HookList::Terminate, 3), 1), "END\n"},
        {"on_error_search", flip_low_byte(state::on_error_search, 1), UNTRAPPED},
        {"release_strings_range", flip_low_byte(state::release_strings_range, 1), WITH_HANDLER},
        {"release_far_range", flip_low_byte(state::release_far_range, 1), WITH_HANDLER},
        {"free_temporaries_from_level", flip_low_byte(state::free_temporaries_from_level, 1), WITH_HANDLER},
        // The termination routine runs hooks_close: in its own slot it would run for ever.
        {"hooks_close slot 1 leads back into hooks_close",
         copy_far_pointer(hook_slot(HookList::Close, 1), state::loader_termination_cell), "END\n"},
    };
}

TEST(DamagedState, ASlotThatHoldsNoRoutineStopsTheMachineWithAFault) {
    for (const auto& c : slot_cases()) {
        SCOPED_TRACE(c.name);
        ProgramUnderTest program(compiled_image(c.damage + c.then + "PRINT \"never printed\"\n"));
        const auto outcome = program.run(1'000'000);
        EXPECT_EQ(outcome.reason, platform::StopReason::Fault) << outcome.message;
        EXPECT_TRUE(outcome.message.starts_with("the run-time's state is damaged: ")) << outcome.message;
        EXPECT_EQ(program.output(), "");
    }
}

// A temporary string whose characters belong to another descriptor: freeing it fails the
// back-pointer check in the error hooks, and that error must not send the dispatcher round
// the same hooks again.
TEST(DamagedState, ATemporaryWithAForeignStringEndsWithStringSpaceCorrupt) {
    const uint16_t record = state::temporaries;
    const std::string source = fmt::format(
        "a$ = \"hello\" + \"x\"\ns% = SADD(a$)\n"
        "POKE {0}, 5: POKE {0} + 1, 0: POKE {0} + 2, s% AND 255: POKE {0} + 3, s% \\ 256\n"
        "POKE {0} + 4, 0: POKE {0} + 5, 0\n"
        "ERROR 5\n",
        record);
    ProgramUnderTest program(compiled_image(source));
    const auto outcome = program.run(1'000'000);
    EXPECT_EQ(outcome.reason, platform::StopReason::Exited) << outcome.message;
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_TRUE(program.output().starts_with("\r\nString space corrupt in line 5 of module DAMAGE"))
        << program.output();
}

// A screen width damaged to less than a tab stop, or to 0: the blanks of a tab character
// never reach a stop, and SPC and TAB count modulo the width.
TEST(DamagedState, PrintOnANarrowOrEmptyLineEnds) {
    struct Case {
        uint8_t width;
        const char* print;
    };
    const Case cases[] = {
        {1, "PRINT \"a\"; CHR$(9); \"b\""},
        {0, "PRINT \"a\"; CHR$(9); \"b\""},
        {0, "PRINT \"a\"; SPC(3); \"b\""},
        {0, "PRINT \"a\"; TAB(3); \"b\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("width {}: {}", c.width, c.print));
        ProgramUnderTest program(
            compiled_image(fmt::format("POKE {}, {}\n{}\n", state::screen_width, c.width, c.print)));
        const auto outcome = program.run(1'000'000);
        EXPECT_EQ(outcome.reason, platform::StopReason::Exited) << outcome.message;
        EXPECT_EQ(outcome.exit_code, 0);
    }
}

// ---- Random damage to a running program ----------------------------------------------------------

// GOSUB, a SUB and a FUNCTION with their frames, string arrays and temporaries, a dynamic
// array, errors trapped and resumed, PRINT with zones, TAB, SPC and a tab character: every part
// of the state the damage below can hit is in use.
constexpr const char* BUSY_PROGRAM = R"(DECLARE SUB shuffle (a$(), n%)
DECLARE FUNCTION joined$ (a$, b$)
ON ERROR GOTO handler
DIM names$(10), counts%(10)
FOR round% = 1 TO 30000
  FOR i% = 0 TO 10
    names$(i%) = LEFT$("abcdefghijkl", i% + 1) + STR$(round%)
    counts%(i%) = LEN(names$(i%))
  NEXT
  GOSUB tally
  shuffle names$(), 10
  t$ = joined$(names$(1), names$(2))
  IF round% MOD 7 = 0 THEN ERROR 5
  x% = 10 \ (round% MOD 3)
  PRINT t$, total%; TAB(20 + round% MOD 30); errors%; CHR$(9); SPC(round% MOD 5); HEX$(round%)
  WRITE round%, t$, x% / 3
  REDIM w%(round% MOD 9): w%(round% MOD 4) = round%: ERASE w%
NEXT
END
tally:
  total% = 0
  FOR i% = 0 TO 10: total% = total% + counts%(i%): NEXT
  SELECT CASE total% MOD 3
    CASE 0: u$ = UCASE$(names$(3))
    CASE 1: u$ = MID$(names$(4), 2) + RIGHT$(names$(5), 2)
    CASE ELSE: u$ = STRING$(3, 65 + total% MOD 26)
  END SELECT
  RETURN
handler:
  errors% = errors% + 1
  RESUME NEXT

SUB shuffle (a$(), n%)
  FOR i% = 0 TO n% \ 2
    SWAP a$(i%), a$(n% - i%)
  NEXT
END SUB

FUNCTION joined$ (a$, b$)
  joined$ = a$ + "-" + b$ + MID$(a$, 2, 3)
END FUNCTION
)";

enum class Target { HookSlots, RuntimeState, StringSpace, BlockHeap, FrameChain };
constexpr Target TARGETS[] = {Target::HookSlots, Target::RuntimeState, Target::StringSpace, Target::BlockHeap,
                              Target::FrameChain};
constexpr const char* TARGET_NAMES[] = {"hook slots", "run-time state", "string space", "block heap", "frame chain"};

constexpr int SEEDS_PER_TARGET = 30;
constexpr uint64_t LONGEST_WARM_UP = 40'000;
constexpr uint64_t RUN_AFTER_DAMAGE = 60'000;

struct Range {
    uint32_t begin;
    uint32_t end;  // past the last byte; at most 10000h
};

Range range_of(Target target, ProgramUnderTest& program) {
    auto& s = program.state();
    auto& regs = program.machine().cpu().regs();
    switch (target) {
        case Target::HookSlots: return {state::hooks_startup, state::component_initialisers};
        case Target::RuntimeState: return {0, RUNTIME_STATE_SIZE};
        case Target::StringSpace: return {s.string_start(), uint32_t(s.string_end()) + 2};
        case Target::BlockHeap: return {s.heap_bottom(), uint32_t(s.segment_last_offset()) + 1};
        case Target::FrameChain:
            // From the deepest point of the stack to the main module's frame and its return address.
            return {regs.sp(), uint32_t(s.main_frame()) + 6};
    }
    return {0, 0};
}

enum class Ending { ProgramExit, FatalError, Fault, InstructionLimit };

// Runs the busy program for a while, writes a few random bytes into the target, and runs on.
// Nothing: the run ended as it must not.
std::optional<Ending> damage_and_run(const std::vector<uint8_t>& image, Target target, uint32_t seed) {
    std::mt19937 random(seed);
    ProgramUnderTest program(image);
    const auto warm_up = program.run(2'000 + random() % LONGEST_WARM_UP);
    if (warm_up.reason != platform::StopReason::InstructionLimit) {
        ADD_FAILURE() << "the program did not run undisturbed: " << warm_up.message;
        return std::nullopt;
    }
    const Range range = range_of(target, program);
    if (range.end <= range.begin || range.end > 0x10000) {
        ADD_FAILURE() << fmt::format("no room to damage: {:X}-{:X}", range.begin, range.end);
        return std::nullopt;
    }
    auto& memory = program.machine().memory();
    const uint16_t ds = program.state().segment();
    const int writes = 1 + int(random() % 4);
    for (int i = 0; i < writes; ++i) {
        const uint32_t at = range.begin + random() % (range.end - range.begin);
        memory.write8(ds, uint16_t(at), uint8_t(random()));
    }
    const auto outcome = program.run(RUN_AFTER_DAMAGE);
    switch (outcome.reason) {
        case platform::StopReason::Exited: return outcome.exit_code == 255 ? Ending::FatalError : Ending::ProgramExit;
        case platform::StopReason::Fault: return Ending::Fault;
        case platform::StopReason::InstructionLimit: return Ending::InstructionLimit;
        case platform::StopReason::NoMoreKeys:
        case platform::StopReason::StopRequested:
        case platform::StopReason::InternalError: break;
    }
    ADD_FAILURE() << outcome.message << "\noutput:\n" << program.output();
    return std::nullopt;
}

TEST(DamagedState, RandomDamageEndsInAnErrorAFaultOrTheInstructionLimit) {
    const auto image = compiled_image(BUSY_PROGRAM);
    ASSERT_FALSE(image.empty());
    int endings[4] = {};
    for (const Target target : TARGETS) {
        for (uint32_t seed = 1; seed <= SEEDS_PER_TARGET; ++seed) {
            SCOPED_TRACE(fmt::format("{}, seed {}", TARGET_NAMES[int(target)], seed));
            try {
                if (const auto ending = damage_and_run(image, target, seed)) ++endings[int(*ending)];
            } catch (const std::exception& e) {
                ADD_FAILURE() << "host exception: " << e.what();
            } catch (...) {
                ADD_FAILURE() << "unexpected exception";
            }
        }
    }
    // The mix shows that the damage was felt: runs ended early, and in more than one way.
    EXPECT_GT(endings[int(Ending::Fault)], 0);
    EXPECT_GT(endings[int(Ending::ProgramExit)], 0);
    EXPECT_GT(endings[int(Ending::InstructionLimit)], 0);
    ::testing::Test::RecordProperty("fatal_errors", endings[int(Ending::FatalError)]);
    ::testing::Test::RecordProperty("program_exits", endings[int(Ending::ProgramExit)]);
    ::testing::Test::RecordProperty("faults", endings[int(Ending::Fault)]);
    ::testing::Test::RecordProperty("instruction_limits", endings[int(Ending::InstructionLimit)]);
}

}  // namespace
}  // namespace basrun::core
