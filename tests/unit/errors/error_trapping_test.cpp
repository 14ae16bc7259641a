/*
 * Runs programs of one or two modules that raise errors, then checks who dealt with them: the
 * module's own handler, a caller's handler, or the final report with message, line, module and
 * address. Many handlers show that they ran by the DOS exit code they choose, so exit code 0
 * together with a printed message means that the error was not trapped. m.line marks where the
 * code of a BASIC line begins, and ERL, RESUME and the reports find their line by these marks.
 * Several tests also read the nesting level, the current frame or the string space from the
 * session afterwards.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "abi/conventions.h"
#include "abi/module_formats.h"
#include "abi/routines.h"
#include "core/arrays.h"
#include "core/basic_error.h"
#include "core/far_heap.h"
#include "core/module_views.h"
#include "core/runtime.h"
#include "core/runtime_state.h"
#include "host/headless_display.h"
#include "runtime/runtime_module.h"
#include "support/runtime_fixture.h"

using namespace basrun;
using namespace basrun::testing;
using platform::Reg;
namespace routine = basrun::abi::routine;

namespace {

constexpr uint16_t DOS = 0x21;
// The ModuleList follows the RuntimeState; the second module's segment is its
// second entry's high word.
constexpr uint16_t SECOND_MODULE_SEGMENT = core::RUNTIME_STATE_SIZE + basrun::abi::MODULE_LIST_ENTRY_BYTES + 2;

// Does what an ERROR n statement does. The routine call is the last thing emitted, so last_call
// right after this gives the failing call.
void error(ModuleCode& m, uint16_t n) {
    m.a().push(n);
    m.call(routine::ERROR);
}
// Only the handler's offset is passed, so the handler has to lie in the module that makes the
// call.
void on_error_goto(ModuleCode& m, platform::Label handler) {
    m.a().push_offset(handler);
    m.call(routine::ON_ERROR_GOTO);
}
// Keeps the low byte and puts 4Ch above it: 20 becomes 4C14h, DOS's exit call with code 20. Values
// above 255 lose their high byte on the way.
void exit_with_top_of_stack(ModuleCode& m) { m.a().push(0x00FF).and_().push(0x4C00).or_().popr(Reg::AX).int_(DOS); }
// Calls the code at offset 30h of the second module, far, as a CALL of a SUB
// there.
void call_second_module(ModuleCode& m) {
    // callfi takes the far address from the stack, so the segment is pushed before the offset.
    m.a().ld16_abs(SECOND_MODULE_SEGMENT).push(basrun::abi::module_header::ENTRY).callfi();
}

std::string address_text(uint16_t segment, uint16_t offset) { return fmt::format("{:04X}:{:04X}", segment, offset); }

// The segment is settled when the program is loaded, so callers ask for it after the run.
uint16_t main_segment(ProgramRun& run) { return run.session->runtime()->state().main_header().segment; }

// A SUB in a module without a handler fails; the caller's module handler takes
// it, ERL is the CALL's line, and RESUME NEXT goes on after the CALL with ERR
// 0.
TEST(ErrorTrapping, CallersHandlerCatchesTheSubsErrorAndResumesAfterTheCall) {
    std::vector<ModuleSource> modules(2);
    modules[0].code = [](ModuleCode& m) {
        auto& a = m.a();
        auto handler = a.new_label();
        m.line(10);
        on_error_goto(m, handler);
        m.line(20);
        call_second_module(m);
        m.line(30);
        m.call(routine::ERL);
        a.pushr(Reg::AX);
        m.call(routine::ERR);
        // Wrong results would show in the exit code as well: an ERL of 510 would give FEh, and an
        // ERR still at 5 would make 520, which is cut to 8.
        a.pushr(Reg::AX).push(100).imul().add();  // ERL + 100 * ERR
        exit_with_top_of_stack(m);
        a.bind(handler);
        m.line(100);
        m.call(routine::RESUME_NEXT);
    };
    modules[1].name = "SECOND";
    modules[1].code = [](ModuleCode& m) {
        m.line(500);
        // The argument is the number of bytes the frame needs for locals, here none.
        m.a().push(0);
        m.call(routine::SUB_FRAME_ENTRY);
        m.line(510);
        error(m, 5);
    };
    auto run = run_modules(std::move(modules));
    ASSERT_EQ(run->report.error, "");
    EXPECT_EQ(run->output, "");
    EXPECT_EQ(run->report.exit_code, 20);
    auto& s = run->session->runtime()->state();
    EXPECT_EQ(s.error_line(), 20) << "ERL keeps its value after RESUME";
    EXPECT_EQ(s.error_code(), 0);
    EXPECT_EQ(s.handler_active(), 0);
    EXPECT_EQ(s.nesting_level(), 0);
    EXPECT_EQ(s.current_frame(), s.main_frame());
}

// Starting the handler releases what the abandoned part of the stack owned: the SUB's local
// string, its far array and the temporaries down to the owner's level, but nothing of the
// frame that owns the handler.
TEST(ErrorTrapping, StartingTheHandlerReleasesWhatTheAbandonedStackOwned) {
    constexpr uint16_t GLOBAL = 0x0E00, OWNER_LOCAL = 0x0E04, SUB_LOCAL = 0x0E06, SUB_ARRAY = 0x0E08;
    // Locals lie below the frame's own 10 bytes.
    const auto local = [](ModuleCode& m, uint16_t offset) { m.a().pushr(Reg::BP).push(uint16_t(10 + offset)).sub(); };
    // SPACE leaves the address of a temporary's descriptor in AX, and that is pushed as the
    // source. Then destination emits the code that pushes the target address, and STRING_ASSIGN
    // takes both.
    const auto assign_spaces = [](ModuleCode& m, uint16_t count, const std::function<void()>& destination) {
        m.a().push(count);
        m.call(routine::SPACE);
        m.a().pushr(Reg::AX);
        destination();
        m.call(routine::STRING_ASSIGN);
    };
    std::vector<ModuleSource> modules(2);
    // Room for one string descriptor of 4 bytes. It starts at BP - 14: the frame's own 10 bytes,
    // then these 4.
    modules[0].frame_size = 4;
    modules[0].code = [&](ModuleCode& m) {
        auto& a = m.a();
        auto handler = a.new_label();
        m.line(10);
        on_error_goto(m, handler);
        assign_spaces(m, 10, [&] { a.push(GLOBAL); });
        assign_spaces(m, 12, [&] { local(m, 4); });
        local(m, 4);
        // The address is worked out from BP, which the test cannot rely on after the program has
        // ended, so it is kept in a variable for the checks.
        a.st16_abs(OWNER_LOCAL);
        m.line(20);
        a.push(8);
        m.call(routine::SPACE);  // a temporary of the owner's level, alive across the CALL
        call_second_module(m);
        m.call(routine::END);
        a.bind(handler);
        m.line(100);
        // 2Ah shows that the handler ran. It ends the program without a RESUME, so what the checks
        // see was released when the handler was started.
        a.movi(Reg::AX, 0x4C2A).int_(DOS);
    };
    modules[1].name = "SECOND";
    modules[1].code = [&](ModuleCode& m) {
        auto& a = m.a();
        m.line(500);
        // The frame gets 20h bytes of locals. The string descriptor lies at the bottom, at BP -
        // 42, and the array's descriptor begins 4 bytes above it, at BP - 38.
        a.push(0x20);
        m.call(routine::SUB_FRAME_ENTRY);
        assign_spaces(m, 14, [&] { local(m, 0x20); });
        local(m, 0x20);
        a.st16_abs(SUB_LOCAL);
        // The last word packs the FAR flag into its high byte and the number of dimensions, 1,
        // into its low byte. The flag is what places the elements in a far block, which the test
        // looks for later.
        a.push(99).push(0).push(4).push(uint16_t(uint16_t(core::array_flag::FAR) << 8 | 1));
        local(m, 0x1C);
        m.call(routine::DIM);
        local(m, 0x1C);
        a.st16_abs(SUB_ARRAY);
        a.push(16);
        m.call(routine::SPACE);  // a temporary, left alive
        m.line(510);
        error(m, 5);
    };
    ImageOptions options;
    options.variable_bytes = 0x200;
    auto run = run_modules(std::move(modules), options);
    ASSERT_EQ(run->report.exit_code, 0x2A) << run->output;
    auto& memory = run->session->machine().memory();
    const uint16_t ds = run->session->runtime()->state().segment();
    // The descriptor's second word is the address of the text, and the word just before the text
    // points back to the descriptor while the string is in use. In a released block bit 0 of that
    // word is set.
    const auto header_of = [&](uint16_t descriptor) {
        return memory.read16(ds, uint16_t(memory.read16(ds, uint16_t(descriptor + 2)) - 2));
    };
    const uint16_t owner_local = memory.read16(ds, OWNER_LOCAL), sub_local = memory.read16(ds, SUB_LOCAL);
    EXPECT_EQ(header_of(GLOBAL), GLOBAL);
    EXPECT_EQ(header_of(owner_local), owner_local) << "the owning frame's local was released";
    EXPECT_TRUE(header_of(sub_local) & 1) << "the SUB's local string is still in use";
    // Reads the array's descriptor where the SUB's frame used to be; a block segment of 0 means
    // that the far block was given back.
    const core::FarNode array(memory, ds, memory.read16(ds, SUB_ARRAY));
    EXPECT_EQ(array.block_segment(), 0) << "the SUB's far array is still allocated";
    // This covers both temporaries that were alive at the error, the owner's 8 spaces and the
    // SUB's 16.
    EXPECT_EQ(run->session->module()->strings.temporaries().records_in_use(), 0);
}

// The search counts the levels of each frame it passes, the frame's own and its open GOSUBs':
// after RESUME NEXT the main module is at level 0 again, however many GOSUBs the SUB had open.
TEST(ErrorTrapping, TheSearchLeavesTheLevelsOfTheFramesItPasses) {
    // With three GOSUBs open the search has four levels to leave: three for them and one for the
    // SUB's frame.
    for (const int gosubs : {0, 1, 3}) {
        SCOPED_TRACE(gosubs);
        std::vector<ModuleSource> modules(2);
        modules[0].code = [](ModuleCode& m) {
            auto handler = m.a().new_label();
            m.line(10);
            on_error_goto(m, handler);
            m.line(20);
            call_second_module(m);
            m.line(30);
            m.call(routine::END);
            m.a().bind(handler);
            m.line(100);
            m.call(routine::RESUME_NEXT);
        };
        modules[1].name = "SECOND";
        modules[1].code = [gosubs](ModuleCode& m) {
            m.line(500);
            m.a().push(0);
            m.call(routine::SUB_FRAME_ENTRY);
            for (int i = 0; i < gosubs; ++i) {
                // The GOSUB is only opened: its return point is pushed by hand and no subroutine
                // is entered.
                m.call(routine::GOSUB);
                m.a().push(0x1234);  // a return point that is no event handler's
            }
            m.line(510);
            error(m, 5);
        };
        auto run = run_modules(std::move(modules));
        ASSERT_EQ(run->report.error, "");
        EXPECT_EQ(run->output, "");
        auto& s = run->session->runtime()->state();
        EXPECT_EQ(s.error_line(), 20);
        EXPECT_EQ(s.nesting_level(), 0);
        EXPECT_EQ(s.current_frame(), s.main_frame());
    }
}

// An error inside an event handler's frame (a GOSUB frame with return point 0) of a module
// without handler is not passed outward.
TEST(ErrorTrapping, TheSearchStopsAtAnEventHandlersFrame) {
    std::vector<ModuleSource> modules(2);
    modules[0].code = [](ModuleCode& m) {
        auto handler = m.a().new_label();
        on_error_goto(m, handler);
        call_second_module(m);
        m.call(routine::END);
        m.a().bind(handler);
        // Exit code 7 would give away that this handler ran.
        m.a().movi(Reg::AX, 0x4C07).int_(DOS);
    };
    modules[1].name = "EVENTS";
    // Without the table the report leaves out the line and goes straight on to the module name.
    modules[1].with_line_table = false;
    modules[1].code = [](ModuleCode& m) {
        m.a().push(0);
        m.call(routine::FRAME_ENTRY);
        m.call(routine::GOSUB);
        m.a().push(0);  // the GOSUB return point of an event handler
        error(m, 5);
    };
    auto run = run_modules(std::move(modules));
    ASSERT_EQ(run->report.error, "");
    EXPECT_EQ(run->report.exit_code, 0) << "the main module's handler must not run";
    // The name is padded to 8 characters and followed by a blank, which makes three blanks after
    // EVENTS.
    EXPECT_NE(run->output.find("Illegal function call in module EVENTS   at address"), std::string::npos)
        << run->output;
}

TEST(ErrorTrapping, ErrorStatementArguments) {
    struct Case {
        uint16_t n;
        const char* text;
    };
    // Arguments from 1 to 255 are accepted, while 0 and 256 raise error 5 instead. 255 and 1 are
    // accepted too but have no text of their own.
    const Case cases[] = {{0, "Illegal function call"},
                          {256, "Illegal function call"},
                          {255, "Unprintable error"},
                          {11, "Division by zero"},
                          {1, "Unprintable error"}};
    for (const auto& c : cases) {
        auto run = run_main([&](ModuleCode& m) {
            m.line(10);
            error(m, c.n);
        });
        EXPECT_NE(run->output.find(std::string("\r\n") + c.text + " in line 10 of module MAIN"), std::string::npos)
            << c.n << ": " << run->output;
        EXPECT_EQ(run->report.exit_code, 0);
    }
}

// The report, byte for byte, for the ways a location maps to a line.
TEST(ErrorReport, TextByteForByte) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, uint16_t>> table;  // extra entries: (statement index, line)
        bool with_table;
        std::string where;
    };
    // When two lines share an offset, the greater one is reported: 20 and 25 give 25, while 20 and
    // 15 stay at 20. 65535 is still an ordinary line number and not a mark for "no line".
    const Case cases[] = {
        {"with a line table", {}, true, "in line 20 of "},
        {"without a line table", {}, false, "in "},
        {"two entries at one offset", {{1, 25}}, true, "in line 25 of "},
        {"two entries at one offset, the greater first", {{1, 15}}, true, "in line 20 of "},
        {"line 65535", {{1, 65535}}, true, "in line 65535 of "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uint16_t failing_call = 0;
        ModuleSource main;
        main.with_line_table = c.with_table;
        main.code = [&](ModuleCode& m) {
            m.line(10);
            m.a().nop();
            m.line(20);
            for (const auto& [index, line] : c.table) {
                (void)index;
                m.line(line);
            }
            error(m, 11);
            // error() emits a push before the call, so the position has to be taken from the call
            // itself.
            failing_call = m.last_call();
        };
        std::vector<ModuleSource> modules{main};
        auto run = run_modules(std::move(modules));
        // The report shows the return address. The far call is five bytes long, one for the opcode
        // and four for the pointer, so this is the call's offset plus 5.
        const std::string expected = "\r\nDivision by zero " + c.where + "module MAIN     at address " +
                                     address_text(main_segment(*run), uint16_t(failing_call + 5)) + "\r\n";
        // Only the beginning is compared, so text after the report does not matter here.
        EXPECT_EQ(run->output.substr(0, expected.size()), expected);
        EXPECT_EQ(run->report.exit_code, 0);
    }
}

TEST(ErrorReport, AnAddressBeforeTheFirstStatementHasNoLine) {
    auto run = run_main([](ModuleCode& m) {
        // The first mark comes later, so no table entry lies at or before this call. The report
        // then has words where the number would stand.
        error(m, 11);
        m.line(10);
        m.call(routine::END);
    });
    EXPECT_NE(run->output.find("Division by zero in line No line number in "
                               "module MAIN     at address"),
              std::string::npos)
        << run->output;
}

TEST(ErrorReport, StopShowsABlankLineFirst) {
    uint16_t stop_call = 0;
    auto run = run_main([&](ModuleCode& m) {
        m.line(40);
        m.call(routine::STOP);
        stop_call = m.last_call();
    });
    // There are two line ends in front, where an error report has one. The address is again the
    // one behind the five-byte call.
    const std::string expected = "\r\n\r\nSTOP in line 40 of module MAIN     at address " +
                                 address_text(main_segment(*run), uint16_t(stop_call + 5)) + "\r\n";
    EXPECT_EQ(run->output.substr(0, expected.size()), expected);
    EXPECT_EQ(run->report.exit_code, 0);
}

TEST(OnError, GotoZeroOutsideAHandlerOnlyClearsIt) {
    auto run = run_main([](ModuleCode& m) {
        auto handler = m.a().new_label();
        on_error_goto(m, handler);
        m.a().push(0);
        m.call(routine::ON_ERROR_GOTO);
        m.line(10);
        error(m, 5);
        m.a().bind(handler).movi(Reg::AX, 0x4C07).int_(DOS);
    });
    EXPECT_EQ(run->report.exit_code, 0);
    EXPECT_NE(run->output.find("Illegal function call in line 10"), std::string::npos) << run->output;
}

// ON ERROR GOTO 0 in the handler hands the trapped error on: reported where it
// was raised.
TEST(OnError, GotoZeroInsideTheHandlerReportsTheTrappedError) {
    uint16_t failing_call = 0;
    auto run = run_main([&](ModuleCode& m) {
        auto handler = m.a().new_label();
        m.line(10);
        on_error_goto(m, handler);
        m.line(20);
        error(m, 11);
        failing_call = m.last_call();
        m.call(routine::END);
        m.a().bind(handler);
        m.line(100);
        m.a().push(basrun::abi::ON_ERROR_GOTO_ZERO);
        m.call(routine::ON_ERROR_GOTO);
    });
    const std::string expected = "\r\nDivision by zero in line 20 of module MAIN     at address " +
                                 address_text(main_segment(*run), uint16_t(failing_call + 5)) + "\r\n";
    EXPECT_EQ(run->output.substr(0, expected.size()), expected);
    EXPECT_EQ(run->report.exit_code, 0);
}

TEST(Resume, TwiceInARowIsResumeWithoutError) {
    auto run = run_main([](ModuleCode& m) {
        auto handler = m.a().new_label();
        m.line(10);
        on_error_goto(m, handler);
        m.line(20);
        error(m, 5);
        // With the handler still set, error 20 would be trapped like any other.
        m.line(30);
        m.a().push(0);
        m.call(routine::ON_ERROR_GOTO);
        m.line(40);
        m.call(routine::RESUME_NEXT);
        m.call(routine::END);
        m.a().bind(handler);
        m.line(100);
        m.call(routine::RESUME_NEXT);
    });
    EXPECT_NE(run->output.find("RESUME without error in line 40"), std::string::npos) << run->output;
    EXPECT_EQ(run->report.exit_code, 0);
}

TEST(Resume, AnErrorInsideTheHandlerEndsTheProgram) {
    auto run = run_main([](ModuleCode& m) {
        auto handler = m.a().new_label();
        on_error_goto(m, handler);
        m.line(20);
        error(m, 5);
        m.call(routine::END);
        m.a().bind(handler);
        m.line(100);
        // The handler is still set but is not entered again for an error of its own. The report
        // names this second error alone, not the one that was trapped.
        error(m, 6);
    });
    EXPECT_NE(run->output.find("Overflow in line 100"), std::string::npos) << run->output;
    EXPECT_EQ(run->output.find("Illegal function call"), std::string::npos) << run->output;
}

// Ends the main flow; the handler (after `in_handler`) resumes at line 50, which exits with 32h.
void end_and_resume_at_line_50(ModuleCode& m, platform::Label handler, platform::Label target,
                               const std::function<void()>& in_handler = {}) {
    auto& a = m.a();
    m.call(routine::END);
    a.bind(target);
    m.line(50);
    a.movi(Reg::AX, 0x4C32).int_(DOS);
    a.bind(handler);
    m.line(100);
    // The argument may be left out; an empty function is skipped.
    if (in_handler) in_handler();
    a.push_offset(target);
    m.call(routine::RESUME_LINE);
}

// RESUME goes back to the failing statement, RESUME line to the given one.
TEST(Resume, RetriesTheStatementOrGoesToALine) {
    auto retry = run_main([](ModuleCode& m) {
        auto& a = m.a();
        auto handler = a.new_label(), done = a.new_label();
        constexpr uint16_t PASSES = 0x0E00;  // a variable of the program
        on_error_goto(m, handler);
        m.line(20);  // fails on the first pass only
        a.ld16_abs(PASSES).jtrue(done);
        error(m, 5);
        a.bind(done);
        m.line(30);
        a.ld16_abs(PASSES);
        exit_with_top_of_stack(m);
        a.bind(handler);
        m.line(100);
        a.push(9).st16_abs(PASSES);
        m.call(routine::RESUME);
    });
    EXPECT_EQ(retry->report.exit_code, 9) << retry->output;

    auto to_line = run_main([](ModuleCode& m) {
        auto& a = m.a();
        auto handler = a.new_label(), target = a.new_label();
        on_error_goto(m, handler);
        m.line(20);
        error(m, 5);
        end_and_resume_at_line_50(m, handler, target);
    });
    EXPECT_EQ(to_line->report.exit_code, 0x32) << to_line->output;
    auto& s = to_line->session->runtime()->state();
    EXPECT_EQ(s.nesting_level(), 0);
    EXPECT_EQ(s.current_frame(), s.main_frame());
}

// RESUME line leaves the handler's frame when it serves the module level directly or an event
// handler's frame; after an error inside a GOSUB the handler's frame stays, the level reset to 0.
TEST(Resume, ToALineLeavesTheHandlersFrameOnlyAtLevelOneOrForAnEventHandler) {
    constexpr uint16_t OWNER_FRAME = 0x0E00, HANDLER_FRAME = 0x0E02;
    enum class Where { ModuleLevel, Gosub, EventHandler };
    struct Case {
        const char* name;
        Where where;
        // True when the frame that was current before the error must be current again after the
        // RESUME.
        bool leaves;
        uint16_t nesting_after;
    };
    // In the event case FRAME_ENTRY and GOSUB each open a level and both stay open, hence 2. In
    // the GOSUB case one level is open at the error, and it is given up.
    const Case cases[] = {
        {"at module level", Where::ModuleLevel, true, 0},
        {"inside a GOSUB", Where::Gosub, false, 0},
        {"in an event handler's frame", Where::EventHandler, true, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto run = run_main([&](ModuleCode& m) {
            auto& a = m.a();
            auto handler = a.new_label(), target = a.new_label(), subroutine = a.new_label();
            m.line(10);
            on_error_goto(m, handler);
            if (c.where == Where::EventHandler) {
                a.push(0);
                m.call(routine::FRAME_ENTRY);
            }
            // Stored after the optional FRAME_ENTRY, so this is the frame in which the error will
            // be raised.
            a.ld16_abs(core::state::current_frame).st16_abs(OWNER_FRAME);
            m.line(20);
            if (c.where == Where::Gosub) {
                m.call(routine::GOSUB);
                // The near call pushes its own return address, which serves as a return point
                // other than 0. It lands on the label below, so the three cases meet at the same
                // ERROR.
                a.calln(subroutine);
            } else if (c.where == Where::EventHandler) {
                m.call(routine::GOSUB);
                a.push(0);  // an event handler's GOSUB return point
            }
            a.bind(subroutine);
            error(m, 5);
            end_and_resume_at_line_50(m, handler, target,
                                      [&] { a.ld16_abs(core::state::current_frame).st16_abs(HANDLER_FRAME); });
        });
        ASSERT_EQ(run->report.exit_code, 0x32) << run->output;
        auto& s = run->session->runtime()->state();
        auto& memory = run->session->machine().memory();
        // The program itself stored both frame addresses; the case decides which of them must
        // still be the current one.
        const uint16_t kept = memory.read16(s.segment(), c.leaves ? OWNER_FRAME : HANDLER_FRAME);
        EXPECT_EQ(s.current_frame(), kept);
        // If the two addresses were equal, the check above could not tell a frame that was left
        // from one that stayed.
        EXPECT_NE(memory.read16(s.segment(), OWNER_FRAME), memory.read16(s.segment(), HANDLER_FRAME));
        EXPECT_EQ(s.nesting_level(), c.nesting_after);
        EXPECT_EQ(s.handler_active(), 0);
    }
}

TEST(Resume, WithoutALineForTheFailingStatementIsFatal) {
    auto run = run_main([](ModuleCode& m) {
        auto handler = m.a().new_label();
        on_error_goto(m, handler);
        error(m, 5);  // before any line
        m.line(10);
        m.call(routine::END);
        m.a().bind(handler);
        // The handler does run, but RESUME needs a line to go back to, and the failing call lies
        // before the first one.
        m.call(routine::RESUME);
    });
    EXPECT_NE(run->output.find("\r\nNo line number in module MAIN     at address"), std::string::npos) << run->output;
    EXPECT_EQ(run->report.exit_code, 0);
}

TEST(FatalErrors, OutOfStackSpaceIsNeverTrapped) {
    auto run = run_main([](ModuleCode& m) {
        auto handler = m.a().new_label();
        on_error_goto(m, handler);
        m.line(10);
        // F000h, or 61440, bytes of locals are more than the stack has room for, so the frame
        // cannot be made.
        m.a().push(0xF000);
        m.call(routine::FRAME_ENTRY);
        m.a().bind(handler).movi(Reg::AX, 0x4C07).int_(DOS);
    });
    EXPECT_EQ(run->report.exit_code, 0);
    EXPECT_NE(run->output.find("Out of stack space in line 10"), std::string::npos) << run->output;
}

// Division by zero in compiled code is an ordinary, trappable error 11.
TEST(ErrorTrapping, IntegerDivisionByZeroIsTrappable) {
    auto run = run_main([](ModuleCode& m) {
        auto handler = m.a().new_label();
        on_error_goto(m, handler);
        m.line(10);
        // The divide traps before there is a quotient, and the handler ends the program, so drop
        // is not reached.
        m.a().push(7).push(0).idiv().drop();
        m.line(20);
        m.call(routine::END);
        m.a().bind(handler);
        m.line(100);
        // Inside the handler ERR still holds 11; after a RESUME it would be 0.
        m.call(routine::ERR);
        m.a().pushr(Reg::AX);
        exit_with_top_of_stack(m);
    });
    EXPECT_EQ(run->output, "");
    EXPECT_EQ(run->report.exit_code, 11);
}

TEST(FatalErrors, StringSpaceCorruptIsNeverTrapped) {
    constexpr uint16_t TEXT = 0x0E00, CONSTANT = 0x0E10, VARIABLE = 0x0E20;
    auto run = run_main([](ModuleCode& m) {
        auto& a = m.a();
        auto handler = a.new_label();
        on_error_goto(m, handler);
        a.push('A').st8_abs(TEXT).push('B').st8_abs(TEXT + 1);
        // Builds a string descriptor by hand: the length 2, then the address of the two letters.
        a.push(2).st16_abs(CONSTANT).push(TEXT).st16_abs(CONSTANT + 2);
        // The assignment gives VARIABLE a string in string space, with a back-pointer that can
        // then be put out of step.
        a.push(CONSTANT).push(VARIABLE);
        m.call(routine::STRING_ASSIGN);
        // The variable's address no longer matches its string's back-pointer.
        a.ld16_abs(VARIABLE + 2).push(2).add().st16_abs(VARIABLE + 2);
        m.line(20);
        // The word before the moved address is now the text itself, the letters A and B or 4241h,
        // and not the 0E20h that would point back to VARIABLE.
        a.push(VARIABLE);
        m.call(routine::ERASE_STRING);
        m.call(routine::END);
        a.bind(handler).movi(Reg::AX, 0x4C07).int_(DOS);
    });
    EXPECT_EQ(run->report.exit_code, 0);
    EXPECT_NE(run->output.find("String space corrupt in line 20"), std::string::npos) << run->output;
}

// A handler search that itself raises an error (73, say) every time it runs: each dispatch
// meets a new failure. The program ends with that failure's message, once, instead of
// dispatching for ever in native code.
TEST(FatalErrors, AFailureWhileAnErrorIsDispatchedEndsTheProgramOnce) {
    constexpr uint16_t GO = 0x0E00;
    auto run = run_modules(
        [] {
        std::vector<ModuleSource> modules(1);
        modules[0].code = [](ModuleCode& m) {
            auto& a = m.a();
            auto handler = a.new_label(), wait = a.new_label();
            on_error_goto(m, handler);
            // Holds the program here, with its handler already set, until the test writes 1 to GO.
            a.bind(wait).ld16_abs(GO).push(0).cmp().jump_if(platform::Condition::E, wait);
            m.line(20);
            error(m, 5);
            m.call(routine::END);
            a.bind(handler).movi(Reg::AX, 0x4C07).int_(DOS);
        };
        return modules;
        }(),
        {}, 5000);
    // The 5000 instructions run out in the wait loop, and that is where the test steps in.
    ASSERT_EQ(run->report.error, "instruction limit reached");
    auto* rt = run->session->runtime();
    rt->state().set_on_error_search(rt->bind_direct_routine(
        "failing search", [rt] { core::raise_error(*rt, basrun::abi::error::ADVANCED_FEATURE_UNAVAILABLE); }));
    run->session->machine().memory().write16(rt->state().segment(), GO, 1);
    // The same machine goes on from the wait loop under a new limit, sees GO and reaches the
    // ERROR.
    const auto outcome = run->session->machine().run(1'000'000);
    EXPECT_EQ(outcome.reason, platform::StopReason::Exited) << outcome.message;
    EXPECT_EQ(outcome.exit_code, 0);
    const std::string message = "\r\nAdvanced feature unavailable\r\n";
    EXPECT_TRUE(run->output.starts_with(message)) << run->output;
    // Searching from position 1 passes over the message at the start, so a match here would be a
    // second one.
    EXPECT_EQ(run->output.find(message, 1), std::string::npos) << run->output;
}

std::string first_screen_line(ProgramRun& run) {
    const std::string text = host::screen_text(run.session->machine().video());
    // If the text has no line end, find gives npos and substr returns all of it.
    return text.substr(0, text.find('\n'));
}

// The trace is screen output, like PRINT's: it goes through the text screen
// driver, not DOS.
TEST(Trace, TronPrintsEachLineInBrackets) {
    auto run = run_main([](ModuleCode& m) {
        m.call(routine::TRON);
        for (uint16_t line : {10, 20, 30}) {
            // The mark has to come before the trace call, which looks up the line of the place it
            // is called from.
            m.line(line);
            m.call(routine::LINE_TRACE);
        }
        m.call(routine::END);
    });
    EXPECT_EQ(first_screen_line(*run), "[10][20][30]");
    EXPECT_EQ(run->output, "");
    EXPECT_EQ(run->report.exit_code, 0);
}

TEST(Trace, WithoutALineItIsFatal) {
    auto run = run_main([](ModuleCode& m) {
        m.call(routine::TRON);
        m.call(routine::LINE_TRACE);
        // Comes too late for the trace call above, which lies before this mark.
        m.line(10);
        m.call(routine::END);
    });
    // The bracket is printed before the line is looked up, so it is already on the screen when the
    // lookup fails. The message itself goes to the captured output instead.
    EXPECT_EQ(first_screen_line(*run), "[");
    EXPECT_EQ(run->output.find("\r\nNo line number in module MAIN"), 0u) << run->output;
}

}  // namespace
