/*
 * Checks what the run-time does around a program: the machine and stack checks before it, the
 * state it starts with, the messages and exit codes of the ways it can end, and the interrupt
 * vectors taken and given back. Many tests assemble a short program, run it and then read the
 * run-time state and memory left in the session. Some fatal paths are reached differently: an
 * endless loop is stopped by the instruction limit, then the test calls the native code itself and
 * catches the ProgramExit it throws.
 */
#include <gtest/gtest.h>

#include "abi/conventions.h"
#include "abi/routines.h"
#include "core/message_table.h"
#include "core/module_views.h"
#include "core/runtime.h"
#include "platform/cpu/cpu.h"
#include "platform/cpu/fpu.h"
#include "platform/cpu/traps.h"
#include "platform/dos/dos_kernel.h"
#include "platform/machine.h"
#include "runtime/runtime_module.h"
#include "support/runtime_fixture.h"

using namespace basrun;
using namespace basrun::testing;
using basrun::abi::routine::END;
using platform::Reg;

namespace {

constexpr uint16_t DOS = 0x21;

TEST(Startup, EntersTheMainModuleAtItsEntryPointWithTheMainFrame) {
    auto run = run_main([](ModuleCode& m) {
        // The frame pointer of the main module's code is its frame: the exit code
        // tells.
        m.a().pushr(Reg::BP).ld16_abs(core::state::main_frame).cmp().set(platform::Condition::E);  // -1 when equal
        // Equal gives FFFFh, cut to 00FFh and joined with 4C00h to 4CFFh, which is DOS's exit call
        // with code FFh. Unequal gives 0 and so exit code 0, which the check below would reject.
        m.a().push(0x00FF).and_().push(0x4C00).or_();
        m.a().popr(Reg::AX).int_(DOS);
    });
    ASSERT_EQ(run->report.error, "");
    EXPECT_EQ(run->report.exit_code, 0xFF);
    auto& s = run->session->runtime()->state();
    EXPECT_EQ(s.nesting_level(), 0);
    EXPECT_EQ(s.current_frame(), s.main_frame());
    // DEF SEG starts out at the segment that holds the run-time state.
    EXPECT_EQ(s.def_seg(), s.segment());
    EXPECT_EQ(s.os_version(), 0x0005);
}

TEST(Startup, ModuleFlagsAreTheOrOfEveryModule) {
    std::vector<ModuleSource> modules(3);
    // The three values share no bit, so the OR shows each module's part: 0100h + 0002h + 0800h =
    // 0902h. The second and third modules are given no code; their flags count although nothing in
    // them is called.
    modules[0].flags = 0x0100;
    modules[0].code = [](ModuleCode& m) { m.call(END); };
    modules[1].name = "SECOND";
    modules[1].flags = 0x0002;
    modules[2].name = "THIRD";
    modules[2].flags = 0x0800;
    auto run = run_modules(std::move(modules));
    ASSERT_EQ(run->report.error, "");
    EXPECT_EQ(run->report.exit_code, 0);
    EXPECT_EQ(run->session->runtime()->state().module_flags(), 0x0902);
}

TEST(Startup, ProgramDataIsZeroedAndTheStackFilled) {
    auto run = run_main([](ModuleCode& m) { m.call(END); });
    const auto& layout = run->image.layout;
    auto& memory = run->session->machine().memory();
    const uint16_t ds = run->session->runtime()->state().segment();
    // The sampled words hold FE80h plus their distance from the bottom: 40h bytes up that is
    // FEC0h. This short program does not use the stack that far down, so the fill is still there
    // at the end.
    EXPECT_EQ(memory.read16(ds, layout.stack_bottom), 0xFE80);
    EXPECT_EQ(memory.read16(ds, uint16_t(layout.stack_bottom + 2)), 0xFE82);
    EXPECT_EQ(memory.read16(ds, uint16_t(layout.stack_bottom + 0x40)), 0xFEC0);
}

TEST(Startup, StandAloneStartPrintsTheBannerAndExitsWithOne) {
    std::string output;
    host::RunOptions options;
    options.clock_mode = platform::ClockMode::Deterministic;
    // No program is loaded here, so there is no ProgramRun to collect the text and this callback
    // gathers it. It holds a reference to the string, which therefore has to outlive the run.
    options.console_output = [&](std::span<const uint8_t> b) { output.append(b.begin(), b.end()); };
    const auto report = host::run_runtime_module_alone(options);
    EXPECT_EQ(report.exit_code, 1);
    EXPECT_EQ(report.error, "");
    ASSERT_EQ(std::count(output.begin(), output.end(), '\n'), 4) << output;
    EXPECT_EQ(output.substr(0, 6), "basrun");
    // The final line is padded with blanks: the last 50 characters are 48 of them, then CR and LF.
    EXPECT_EQ(output.substr(output.size() - 50), std::string(48, ' ') + "\r\n");
}

TEST(Ending, EndExitsWithZeroAndGivesThePatchTrapVectorBack) {
    auto run = run_main([](ModuleCode& m) { m.call(END); });
    ASSERT_EQ(run->report.error, "");
    EXPECT_EQ(run->report.exit_code, 0);
    EXPECT_EQ(run->output, "");
    auto* rt = run->session->runtime();
    // The old vector was kept in a slot of the run-time's main code segment. The slot can still be
    // read after END, so it can be compared with what DOS has now.
    const auto saved =
        run->session->machine().memory().read_far(rt->main_code_segment(), core::code_segment::SAVED_PATCH_TRAP_VECTOR);
    EXPECT_EQ(run->session->machine().dos().vector(basrun::abi::VECTOR_PATCH_TRAP), saved);
}

TEST(Ending, EndOfTheMainModuleInsideAHandlerIsNoResume) {
    auto run = run_main([](ModuleCode& m) {
        m.a().push(0xFF).st8_abs(core::state::handler_active);
        // With the flag set by hand, the run-time takes itself to be inside a handler, although no
        // error was raised. Reaching the end of the module in that state counts as a missing
        // RESUME, yet the exit code stays 0.
        m.call(basrun::abi::routine::END_OF_MAIN_MODULE);
    });
    EXPECT_EQ(run->report.exit_code, 0);
    EXPECT_NE(run->output.find("No RESUME"), std::string::npos) << run->output;
}

TEST(Ending, EndInsideAHandlerStillEnds) {
    auto run = run_main([](ModuleCode& m) {
        // The same flag as in the test before, but an explicit END takes no notice of it and
        // prints nothing.
        m.a().push(0xFF).st8_abs(core::state::handler_active);
        m.call(END);
    });
    EXPECT_EQ(run->report.exit_code, 0);
    EXPECT_EQ(run->output, "");
}

// Each fatal class ends the program its own way.
TEST(Ending, FatalClassesPrintAndExitAsTheirClassSays) {
    struct Case {
        uint16_t number;
        std::string output;
        int exit_code;
    };
    const Case cases[] = {
        {0x9A08, "\r\nrun-time error R6008\r\n- not enough space for arguments\r\n", 255},
        {0x9A0F, "\r\nrun-time error R6015\r\n- unexpected interrupt\r\n", 255},
    };
    for (const auto& c : cases) {
        auto run = run_main([&](ModuleCode& m) {
            // The routine takes the low byte of the code: 9A08h gives 8, printed as R6008, and
            // 9A0Fh gives 15, printed as R6015.
            m.a().push(uint16_t(c.number & 0xFF));
            m.call(basrun::abi::routine::C_LEVEL_FATAL);
        });
        EXPECT_EQ(run->output, c.output);
        EXPECT_EQ(run->report.exit_code, c.exit_code);
    }
}

// The vectors the run-time takes over, and what the machine has there once a program has ended.
constexpr uint8_t TAKEN_VECTORS[] = {basrun::abi::VECTOR_DIVIDE_ERROR, basrun::abi::VECTOR_OVERFLOW,
                                     basrun::abi::VECTOR_CRITICAL_ERROR, platform::FPU_EXCEPTION_VECTOR};

std::vector<platform::FarAddress> taken_vectors(ProgramRun& run) {
    std::vector<platform::FarAddress> vectors;
    // The order follows TAKEN_VECTORS, so index i means the same vector in two results that are
    // compared.
    for (uint8_t vector : TAKEN_VECTORS) vectors.push_back(run.session->machine().dos().vector(vector));
    return vectors;
}

// A program that has started and then meets a fatal condition from native code. Its vectors
// go back as END gives them back: nothing may point into the freed run-time.
TEST(Ending, ChainFailureIsPrintedAloneWithExitCode255) {
    // The reference run: what END leaves in the four vectors is what the fatal path must leave
    // too.
    auto ended = run_main([](ModuleCode& m) { m.call(END); });
    ASSERT_EQ(ended->report.error, "");
    const auto after_end = taken_vectors(*ended);
    auto run = run_main([](ModuleCode& m) {
        auto spin = m.a().new_label();
        // An endless loop keeps the program started but not ended; the instruction limit stops it
        // with its vectors still in place.
        m.a().bind(spin).jmp(spin);
    });
    ASSERT_EQ(run->report.error, "instruction limit reached");
    // Without this check, equal vectors at the end could also mean that they had not been changed
    // in the first place.
    ASSERT_NE(taken_vectors(*run), after_end) << "the running program has not taken the vectors over";
    run->output.clear();
    try {
        // The call comes from the test itself and not from running machine code, so the test has
        // to catch the ProgramExit. A normal return would mean that the program went on.
        run->session->module()->program_end.end_with_error(basrun::abi::message::CHAIN_FILE_FORMAT);
        FAIL() << "the fatal path returned";
    } catch (const platform::ProgramExit& exit) {
        EXPECT_EQ(exit.code, 255);
    }
    EXPECT_EQ(run->output, "\r\nError in CHAIN file format\r\n");
    const auto after_failure = taken_vectors(*run);
    for (size_t i = 0; i < std::size(TAKEN_VECTORS); ++i)
        EXPECT_EQ(after_failure[i], after_end[i]) << "vector " << std::hex << int(TAKEN_VECTORS[i]);
}

// The immediate end of the codes at 9B00h and above still gives back every vector the run-time
// took, as END does: none may point into the run-time's block once it is gone.
TEST(Ending, FatalCodesFrom9B00hGiveBackTheVectorsAndExitWith255) {
    // Has the patch trap vector in addition to those in TAKEN_VECTORS, since END gives that one
    // back as well.
    constexpr uint8_t VECTORS[] = {basrun::abi::VECTOR_DIVIDE_ERROR, basrun::abi::VECTOR_OVERFLOW,
                                   basrun::abi::VECTOR_CRITICAL_ERROR, basrun::abi::VECTOR_PATCH_TRAP,
                                   platform::FPU_EXCEPTION_VECTOR};
    host::RunOptions options;
    options.clock_mode = platform::ClockMode::Deterministic;
    // A session into which no program is loaded shows the machine's own vectors. It serves as the
    // reference for all the codes below.
    host::Session fresh(options);
    // The first two codes have a text of their own, set between line ends. The other two, 9C00h
    // and A000h, have none and print the plain fallback without line ends.
    const struct {
        uint16_t code;
        std::string output;
    } cases[] = {
        {basrun::abi::message::CHAIN_OUT_OF_MEMORY, "\r\nOut of memory during CHAIN\r\n"},
        {basrun::abi::message::CHAIN_FILE_FORMAT, "\r\nError in CHAIN file format\r\n"},
        {0x9C00, "Unprintable error"},
        {0xA000, "Unprintable error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // Each code needs a new run, because ending one gives its vectors back and leaves nothing
        // more to test.
        auto run = run_main([](ModuleCode& m) {
            auto spin = m.a().new_label();
            m.a().bind(spin).jmp(spin);
        });
        ASSERT_EQ(run->report.error, "instruction limit reached");
        auto& dos = run->session->machine().dos();
        EXPECT_NE(dos.vector(basrun::abi::VECTOR_DIVIDE_ERROR), fresh.machine().dos().vector(0)) << "taken";
        EXPECT_NE(dos.vector(platform::FPU_EXCEPTION_VECTOR),
                  fresh.machine().dos().vector(platform::FPU_EXCEPTION_VECTOR))
            << "taken";
        run->output.clear();
        try {
            run->session->module()->program_end.end_with_error(c.code);
            // ADD_FAILURE, unlike FAIL, does not return, so the vectors and the remaining codes
            // are still checked.
            ADD_FAILURE() << "the fatal path returned";
        } catch (const platform::ProgramExit& exit) {
            EXPECT_EQ(exit.code, 255);
        }
        EXPECT_EQ(run->output, c.output);
        for (const uint8_t vector : VECTORS)
            EXPECT_EQ(dos.vector(vector), fresh.machine().dos().vector(vector)) << "vector " << int(vector);
    }
}

TEST(Ending, UnbuiltRoutineEndsLoudlyNamingItsNumber) {
    auto run = run_main([](ModuleCode& m) { m.call(basrun::abi::routine::BEEP); });  // not built yet
    // The exit code 255 sets this apart from an untrapped BASIC error, which ends with 0.
    EXPECT_EQ(run->report.exit_code, 255);
    EXPECT_NE(run->output.find("run-time routine 1 is not implemented"), std::string::npos) << run->output;
}

}  // namespace

namespace {

// Prints nothing and exits with 0 once it gets to run, so other output or another code comes from
// the start-up.
std::vector<ModuleSource> ending_program() {
    std::vector<ModuleSource> modules(1);
    modules[0].code = [](ModuleCode& m) { m.call(END); };
    return modules;
}

// The start-up's own failures, each with its message and exit code.
TEST(Startup, FailuresBeforeTheProgramRuns) {
    struct Case {
        const char* name;
        // Changes the machine's configuration for the case; left empty where the default machine
        // will do.
        std::function<void(platform::MachineConfig&)> machine;
        ImageOptions image;
        std::string output;
        int exit_code;
    };
    ImageOptions stack_too_small;
    stack_too_small.stack_limit_margin = 0x900;  // above the stack top
    // The two version failures exit with 0, and DOS 1.25 gets no message at all. The two failures
    // with an R60xx text exit with 255.
    const Case cases[] =
        {
            {"DOS 1",
             [](platform::MachineConfig& c) {
        c.dos_major = 1;
        c.dos_minor = 25;
             },
             {},
             "",
             0},
            {"DOS 2.0",
             [](platform::MachineConfig& c) {
        c.dos_major = 2;
        c.dos_minor = 0;
             },
             {},
             "\r\nRequires DOS 2.10 or later\r\n",
             0},
               {"no floating point",
                [](platform::MachineConfig& c) { c.math_coprocessor = false; },
                {},
                "\r\nrun-time error R6002\r\n- floating point not loaded\r\n",
                255},
               {"stack set-up", {}, stack_too_small, "\r\nrun-time error R6000\r\n- stack overflow\r\n", 255},
               };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The limit of a million instructions keeps a start-up that does not stop as expected from
        // hanging the test.
        auto run = run_modules(ending_program(), c.image, 1'000'000, c.machine);
        EXPECT_EQ(run->report.error, "");
        EXPECT_EQ(run->output, c.output);
        EXPECT_EQ(run->report.exit_code, c.exit_code);
    }
}

TEST(Startup, DosTwoTenIsEnough) {
    // This is the lowest version that the refusal message names; 2.0 is turned away in the test
    // above.
    auto run = run_modules(ending_program(), {}, 1'000'000, [](platform::MachineConfig& c) {
        c.dos_major = 2;
        c.dos_minor = 10;
    });
    EXPECT_EQ(run->output, "");
    EXPECT_EQ(run->report.exit_code, 0);
}

// Floating-point exceptions and the integer traps of compiled code become BASIC
// errors.
TEST(Startup, TrapsOfCompiledCode) {
    struct Case {
        const char* name;
        std::function<void(platform::Assembler&)> code;
        std::string message;
        int exit_code;
    };
    // 1e300 squared is 1e600, beyond a double's range of about 1.8e308. The nine fld1 are one more
    // than the eight registers of the x87 stack can hold, while fadd on an empty stack finds no
    // operands. 7FFFh + 1 becomes 8000h and sets the overflow flag, but the addition does not trap
    // by itself: INTO has to follow it.
    const Case cases[] = {
        {"1 / 0", [](platform::Assembler& a) { a.fld1().fldz().fdiv(); }, "Division by zero", 0},
        {"overflow", [](platform::Assembler& a) { a.fldi(1e300).fdup().fmul().fsts_abs(0x0E00); }, "Overflow", 0},
        // The rest of the exception table: an invalid operation is Overflow, the others error 5.
        {"0 / 0", [](platform::Assembler& a) { a.fldz().fldz().fdiv(); }, "Overflow", 0},
        {"sqrt(-1)", [](platform::Assembler& a) { a.fldi(-1).fsqrt(); }, "Illegal function call", 0},
        {"stack underflow", [](platform::Assembler& a) { a.fadd(); }, "Illegal function call", 0},
        {"stack overflow",
         [](platform::Assembler& a) { a.fld1().fld1().fld1().fld1().fld1().fld1().fld1().fld1().fld1(); },
         "Illegal function call", 0},
        {"integer divide", [](platform::Assembler& a) { a.push(1).push(0).idiv(); }, "Division by zero", 0},
        {"INTEGER overflow", [](platform::Assembler& a) { a.push(0x7FFF).push(1).add().into(); }, "Overflow", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto run = run_main([&](ModuleCode& m) {
            // When the trap works, END is not reached. Both ways exit with 0, so the message is
            // what tells them apart.
            c.code(m.a());
            m.call(END);
        });
        EXPECT_NE(run->output.find(c.message), std::string::npos) << run->output;
        EXPECT_EQ(run->report.exit_code, c.exit_code);
    }
}

}  // namespace

namespace {

// DOS's Ctrl-Break checking is off while the program runs and back as it was at
// the end.
TEST(CtrlBreak, OffWhileRunningAndRestoredAtTheEnd) {
    // Both starting states are needed: code that put back a fixed value would pass with one of
    // them.
    for (auto initial : {platform::BreakChecking::On, platform::BreakChecking::Off}) {
        std::string output;
        host::RunOptions options;
        options.clock_mode = platform::ClockMode::Deterministic;
        options.instruction_limit = 100000;
        options.console_output = [&](std::span<const uint8_t> b) { output.append(b.begin(), b.end()); };
        // The session is built by hand because break checking has to be set after the machine
        // exists and before the program runs.
        host::Session session(options);
        session.machine().dos().set_break_checking(initial);
        ModuleSource main;
        // INT 21h AX=3300h: the state into DL, kept in a variable for the test.
        main.code = [](ModuleCode& m) {
            // The byte store keeps the low half of the pushed DX, which is DL.
            m.a().movi(Reg::AX, 0x3300).int_(0x21).pushr(Reg::DX).st8_abs(0x0E00);
            m.call(END);
        };
        const auto image = build_module_image({main});
        // load returns a value when it fails and an empty optional when it succeeds.
        ASSERT_FALSE(session.load(image.file, "C:\\TEST.EXE").has_value());
        const auto report = session.run();
        EXPECT_EQ(report.exit_code, 0) << output;
        // The variable is still in the machine's memory after the end. It holds 0, Off, as the
        // program itself saw it.
        EXPECT_EQ(session.machine().memory().read8(session.runtime()->state().segment(), 0x0E00), 0);
        EXPECT_EQ(session.machine().dos().break_checking(), initial);
    }
}

}  // namespace

namespace {

// A break the keyboard left pending ends the program with "[-die-]" and exit
// code 0; without one break_check returns.
TEST(CtrlBreak, BreakCheckActsOnAPendingBreak) {
    auto run = run_main([](ModuleCode& m) {
        auto spin = m.a().new_label();
        // The loop leaves a started program with a live run-time, on which break_check can be
        // called from the test.
        m.a().bind(spin).jmp(spin);
    });
    auto* rt = run->session->runtime();
    run->output.clear();
    run->session->module()->ctrl_break.break_check();
    EXPECT_EQ(run->output, "");
    // Puts the run-time in the state the keyboard would leave after a break, without a key being
    // pressed.
    rt->state().set_keyboard_status(0x08);
    try {
        run->session->module()->ctrl_break.break_check();
        FAIL() << "the program went on";
    } catch (const platform::ProgramExit& exit) {
        EXPECT_EQ(exit.code, 0);
    }
    EXPECT_EQ(run->output.substr(0, 7), "[-die-]");
    // Serving the break also clears it, so the same one is not acted on twice.
    EXPECT_EQ(rt->state().keyboard_status(), 0);
}

}  // namespace
