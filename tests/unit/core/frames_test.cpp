#include <gtest/gtest.h>

#include "abi/routines.h"
#include "core/frames.h"
#include "core/runtime.h"
#include "platform/machine.h"
#include "runtime/runtime_module.h"
#include "support/runtime_fixture.h"

using namespace basrun;
using namespace basrun::testing;
using platform::Reg;
namespace routine = basrun::abi::routine;

namespace {

constexpr uint16_t DOS = 0x21;

// Calls a procedure of the same code segment far, as compiled code calls a SUB.
void call_sub(ModuleCode& m, platform::Label sub) { m.a().pushr(Reg::CS).push_offset(sub).callfi(); }

void exit_with_top_of_stack(ModuleCode& m) { m.a().push(0x00FF).and_().push(0x4C00).or_().popr(Reg::AX).int_(DOS); }

TEST(Frames, OutOfStackSpaceIsRaisedBeforeAnythingIsPushed) {
    for (uint16_t size : {uint16_t(0xF000), uint16_t(0x0700)}) {
        auto run = run_main([&](ModuleCode& m) {
            m.a().push(size);
            m.call(routine::FRAME_ENTRY);
        });
        EXPECT_EQ(run->report.exit_code, 0) << size;
        EXPECT_NE(run->output.find("Out of stack space"), std::string::npos) << run->output;
        auto& s = run->session->runtime()->state();
        EXPECT_EQ(s.nesting_level(), 0);
        EXPECT_EQ(s.current_frame(), s.main_frame());
    }
}

TEST(Frames, GosubAndReturnCountPerFrame) {
    auto run = run_main([](ModuleCode& m) {
        auto& a = m.a();
        auto target = a.new_label(), after = a.new_label();
        m.call(routine::GOSUB);
        a.calln(target);
        // back from the subroutine: the exit code is what it left in SI
        a.pushr(Reg::SI);
        a.jmp(after);
        a.bind(target).movi(Reg::SI, 42);
        m.call(routine::RETURN);
        a.bind(after);
        exit_with_top_of_stack(m);
    });
    ASSERT_EQ(run->report.error, "");
    EXPECT_EQ(run->report.exit_code, 42);
    auto& s = run->session->runtime()->state();
    EXPECT_EQ(s.nesting_level(), 0);
    EXPECT_EQ(run->session->module()->frames.current().gosub_count(), 0);
}

// GOSUB checks the caller's stack pointer against the stack limit: at the limit it goes on,
// one word below it is "Out of stack space".
TEST(Frames, GosubChecksTheStackPointerAgainstTheLimit) {
    struct Case {
        int16_t above_limit;
        bool fits;
    };
    const Case cases[] = {{2, true}, {0, true}, {-2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.above_limit);
        auto run = run_main([&](ModuleCode& m) {
            auto& a = m.a();
            auto target = a.new_label();
            a.ld16_abs(core::state::stack_limit).push(uint16_t(c.above_limit)).add().popr(Reg::SP);
            m.call(routine::GOSUB);
            a.calln(target);
            a.bind(target).movi(Reg::AX, 0x4C07).int_(DOS);
        });
        if (c.fits) {
            EXPECT_EQ(run->output, "");
            EXPECT_EQ(run->report.exit_code, 7);
            EXPECT_EQ(run->session->runtime()->state().nesting_level(), 1);
        } else {
            EXPECT_NE(run->output.find("Out of stack space"), std::string::npos) << run->output;
            EXPECT_EQ(run->report.exit_code, 0);
            EXPECT_EQ(run->session->runtime()->state().nesting_level(), 0) << "a refused GOSUB is not counted";
        }
    }
}

// RETURN in a SUB that has done no GOSUB fails even though its caller has one active.
TEST(Frames, ReturnWithoutGosubInTheSubsOwnFrame) {
    auto run = run_main([](ModuleCode& m) {
        auto& a = m.a();
        auto target = a.new_label(), sub = a.new_label();
        m.call(routine::GOSUB);
        a.calln(target);
        m.call(routine::END);
        a.bind(target);
        call_sub(m, sub);
        m.call(routine::END);
        a.bind(sub).push(0);
        m.call(routine::SUB_FRAME_ENTRY);
        m.call(routine::RETURN);
    });
    EXPECT_EQ(run->report.exit_code, 0);
    EXPECT_NE(run->output.find("RETURN without GOSUB"), std::string::npos) << run->output;
    auto& s = run->session->runtime()->state();
    EXPECT_EQ(s.nesting_level(), 2) << "both counts are left as they were";
}

// A SUB's frame: locals zeroed, arguments above the far return address, everything given back
// by the frame exit.
TEST(Frames, SubFrameEntryAndExit) {
    auto run = run_main([](ModuleCode& m) {
        auto& a = m.a();
        auto sub = a.new_label();
        constexpr uint16_t SAVED_SP = 0x0E00;  // a variable of the test program
        a.pushr(Reg::SP).st16_abs(SAVED_SP);
        // Dirty the stack where the locals will be, so zeroing shows.
        for (int i = 0; i < 16; ++i) a.push(0xBEEF);
        a.adjsp(32);
        a.push(7).push(5);  // two arguments
        call_sub(m, sub);
        // back: SP must be what it was
        a.pushr(Reg::SP).ld16_abs(SAVED_SP).cmp().set(platform::Condition::E);
        a.pushr(Reg::AX).and_();  // the SUB's result, kept only if SP matched
        exit_with_top_of_stack(m);

        a.bind(sub).push(6);
        m.call(routine::SUB_FRAME_ENTRY);
        // result = first argument * 10 + second + the three zeroed local words
        a.ld16_loc(8).push(10).imul().ld16_loc(6).add();
        for (int16_t local : {-12, -14, -16}) a.ld16_loc(local).add();
        a.popr(Reg::AX);
        a.push(4);
        m.call(routine::FRAME_EXIT);
    });
    ASSERT_EQ(run->report.error, "");
    EXPECT_EQ(run->report.exit_code, 75);
    auto& s = run->session->runtime()->state();
    EXPECT_EQ(s.nesting_level(), 0);
    EXPECT_EQ(s.current_frame(), s.main_frame());
}

TEST(MemoryStatements, DefSegPeekAndPoke) {
    auto run = run_main([](ModuleCode& m) {
        auto& a = m.a();
        a.push(0x3000);
        m.call(routine::DEF_SEG);
        a.push(0x1234).push(0x1AB);
        m.call(routine::POKE);
        a.push(0x1234);
        m.call(routine::PEEK);
        a.pushr(Reg::AX);
        m.call(routine::DEF_SEG_DEFAULT);
        exit_with_top_of_stack(m);
    });
    ASSERT_EQ(run->report.error, "");
    EXPECT_EQ(run->report.exit_code, 0xAB);
    EXPECT_EQ(run->session->machine().memory().read8(0x3000, 0x1234), 0xAB);
    auto& s = run->session->runtime()->state();
    EXPECT_EQ(s.def_seg(), s.segment());
}

}  // namespace
