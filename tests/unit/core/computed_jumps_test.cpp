#include <gtest/gtest.h>

#include <vector>

#include "abi/frame_layout.h"
#include "abi/module_formats.h"
#include "abi/routines.h"
#include "core/frames.h"
#include "core/runtime.h"
#include "runtime/runtime_module.h"
#include "support/runtime_fixture.h"

using namespace basrun;
using namespace basrun::testing;
using platform::Reg;
namespace routine = basrun::abi::routine;
namespace module_flag = basrun::abi::module_flag;

namespace {

constexpr uint16_t DOS = 0x21;
constexpr uint8_t CONTINUED = 0x50;

void exit_with(ModuleCode& m, uint8_t code) { m.a().movi(Reg::AX, uint16_t(0x4C00 | code)).int_(DOS); }
void exit_with_top_of_stack(ModuleCode& m) { m.a().push(0x00FF).and_().push(0x4C00).or_().popr(Reg::AX).int_(DOS); }

// Pushes the GOSUB count of the current frame.
void push_gosub_count(ModuleCode& m) {
    m.a().ld16_abs(core::state::current_frame).push(uint16_t(basrun::abi::frame::GOSUB_COUNT)).add().ld16_ind();
}

// ON n GOTO (or GOSUB) with a JumpList of `targets` labels; the continuation exits with CONTINUED.
void on_jump(ModuleCode& m, uint16_t number, int16_t n, const std::vector<platform::Label>& targets) {
    auto& a = m.a();
    a.push(uint16_t(n));
    m.call(number);
    a.byte(uint8_t(targets.size()));
    for (const auto target : targets) a.word_offset(target);
}

ModuleSource module_with_flags(uint16_t flags, std::function<void(ModuleCode&)> code) {
    ModuleSource main;
    main.flags = flags;
    main.code = std::move(code);
    return main;
}

std::unique_ptr<ProgramRun> run_with_flags(uint16_t flags, std::function<void(ModuleCode&)> code) {
    std::vector<ModuleSource> modules;
    modules.push_back(module_with_flags(flags, std::move(code)));
    return run_modules(std::move(modules));
}

TEST(ComputedJumps, OnGotoTakesTheSelectedTargetOrContinues) {
    struct Case {
        int16_t n;
        uint8_t targets;
        uint8_t exit_code;
    };
    const Case cases[] = {
        {0, 2, CONTINUED}, {1, 2, 1},         {2, 2, 2},       {3, 2, CONTINUED}, {255, 2, CONTINUED},
        {1, 0, CONTINUED}, {0, 0, CONTINUED}, {255, 255, 255}, {128, 255, 128},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "ON " << c.n << " of " << int(c.targets));
        auto run = run_main([&](ModuleCode& m) {
            auto& a = m.a();
            std::vector<platform::Label> targets;
            for (int i = 0; i < c.targets; ++i) targets.push_back(a.new_label());
            on_jump(m, routine::ON_GOTO, c.n, targets);
            exit_with(m, CONTINUED);
            for (int i = 0; i < c.targets; ++i) {
                a.bind(targets[size_t(i)]);
                exit_with(m, uint8_t(i + 1));
            }
        });
        ASSERT_EQ(run->report.error, "");
        EXPECT_EQ(run->output, "");
        EXPECT_EQ(run->report.exit_code, c.exit_code);
    }
}

TEST(ComputedJumps, ASelectorOutsideZeroTo255IsIllegalFunctionCall) {
    for (const uint16_t number : {routine::ON_GOTO, routine::ON_GOSUB}) {
        for (const int16_t n : {int16_t(256), int16_t(-1), int16_t(-32768), int16_t(32767)}) {
            SCOPED_TRACE(::testing::Message() << number << ": " << n);
            auto run = run_with_flags(module_flag::FRAME_COUNTED_GOSUBS, [&](ModuleCode& m) {
                auto target = m.a().new_label();
                on_jump(m, number, n, {target});
                exit_with(m, CONTINUED);
                m.a().bind(target);
                exit_with(m, 1);
            });
            EXPECT_NE(run->output.find("Illegal function call"), std::string::npos) << run->output;
            EXPECT_EQ(run->report.exit_code, 0);
            EXPECT_EQ(run->session->module()->frames.current().gosub_count(), 0);
        }
    }
}

// ON 2 GOSUB enters the second target with the continuation as its return point, and counts
// the GOSUB in the frame only when module_flags has a bit of 0C61h.
TEST(ComputedJumps, OnGosubCountsInTheFrameUnderTheFlagMask) {
    struct Case {
        uint16_t flags;
        uint16_t counted;
    };
    const Case cases[] = {{0, 0},      {0x0001, 1}, {0x0020, 1}, {0x0040, 1}, {0x0400, 1},
                          {0x0800, 1}, {0x0002, 0}, {0x1000, 0}, {0xF39E, 0}, {0xFFFF, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.flags);
        auto run = run_with_flags(c.flags, [&](ModuleCode& m) {
            auto& a = m.a();
            auto first = a.new_label(), second = a.new_label(), continuation = a.new_label();
            on_jump(m, routine::ON_GOSUB, 2, {first, second});
            a.bind(continuation);
            exit_with(m, CONTINUED);
            a.bind(first);
            exit_with(m, 1);
            // exit code: the count, plus 10 when the return point on top is the continuation
            a.bind(second).dup().push_offset(continuation).cmp().jne(first);
            a.push(10);
            push_gosub_count(m);
            a.add();
            exit_with_top_of_stack(m);
        });
        ASSERT_EQ(run->report.error, "");
        EXPECT_EQ(run->output, "");
        EXPECT_EQ(run->report.exit_code, 10 + c.counted);
        EXPECT_EQ(run->session->runtime()->state().nesting_level(), 0) << "ON GOSUB leaves nesting_level alone";
    }
}

TEST(ComputedJumps, OnGosubAndReturnCountedComeBackAfterTheList) {
    auto run = run_with_flags(module_flag::FRAME_COUNTED_GOSUBS, [](ModuleCode& m) {
        auto& a = m.a();
        auto first = a.new_label(), second = a.new_label();
        on_jump(m, routine::ON_GOSUB, 2, {first, second});
        // back: the count, plus what the subroutine left in SI
        push_gosub_count(m);
        a.pushr(Reg::SI).add();
        exit_with_top_of_stack(m);
        a.bind(first);
        exit_with(m, 1);
        a.bind(second).movi(Reg::SI, 42);
        m.call(routine::RETURN_COUNTED);
    });
    ASSERT_EQ(run->report.error, "");
    EXPECT_EQ(run->report.exit_code, 42);
    EXPECT_EQ(run->session->runtime()->state().nesting_level(), 0);
}

// ON n GOSUB that selects no target pushes nothing: the continuation's RETURN has no GOSUB.
TEST(ComputedJumps, OnGosubThatContinuesCountsNothing) {
    for (const int16_t n : {int16_t(0), int16_t(3)}) {
        SCOPED_TRACE(n);
        auto run = run_with_flags(module_flag::FRAME_COUNTED_GOSUBS, [&](ModuleCode& m) {
            auto& a = m.a();
            auto first = a.new_label(), second = a.new_label();
            a.pushr(Reg::SP).popr(Reg::SI);
            on_jump(m, routine::ON_GOSUB, n, {first, second});
            a.pushr(Reg::SP).pushr(Reg::SI).cmp().jne(first);
            push_gosub_count(m);
            a.push(CONTINUED).add();
            exit_with_top_of_stack(m);
            a.bind(first).bind(second);
            exit_with(m, 1);
        });
        ASSERT_EQ(run->report.error, "");
        EXPECT_EQ(run->report.exit_code, CONTINUED);
    }
}

TEST(ComputedJumps, GosubCountAndReturnCounted) {
    auto run = run_main([](ModuleCode& m) {
        auto& a = m.a();
        auto target = a.new_label(), back = a.new_label();
        a.push_offset(back);
        m.call(routine::GOSUB_COUNT);
        a.jmp(target);
        a.bind(back);
        push_gosub_count(m);
        a.pushr(Reg::SI).add();
        exit_with_top_of_stack(m);
        // in the subroutine the count is 1 and the return point is on top
        a.bind(target);
        push_gosub_count(m);
        a.push(40).add().popr(Reg::SI);
        m.call(routine::RETURN_COUNTED);
    });
    ASSERT_EQ(run->report.error, "");
    EXPECT_EQ(run->report.exit_code, 41);
    EXPECT_EQ(run->session->runtime()->state().nesting_level(), 0) << "the counted GOSUB leaves nesting_level alone";
}

// Both counted RETURNs refuse a frame without a GOSUB and leave its count at 0, not -1, even
// when the caller's frame has one.
TEST(ComputedJumps, CountedReturnWithoutGosubLeavesTheCountAtZero) {
    for (const uint16_t number : {routine::RETURN_COUNTED, routine::RETURN_TO_LINE}) {
        SCOPED_TRACE(number);
        auto run = run_main([&](ModuleCode& m) {
            auto& a = m.a();
            auto sub = a.new_label(), back = a.new_label();
            a.push_offset(back);
            m.call(routine::GOSUB_COUNT);
            a.pushr(Reg::CS).push_offset(sub).callfi();
            a.bind(back);
            exit_with(m, 1);
            a.bind(sub).push(0);
            m.call(routine::SUB_FRAME_ENTRY);
            m.call(number);
            exit_with(m, 2);
        });
        EXPECT_NE(run->output.find("RETURN without GOSUB"), std::string::npos) << run->output;
        EXPECT_EQ(run->report.exit_code, 0);
        const auto& s = run->session->runtime()->state();
        const auto frame = run->session->module()->frames.current();
        EXPECT_NE(frame.address(), s.main_frame());
        EXPECT_EQ(frame.gosub_count(), 0);
        const core::BasicFrame main(s.memory(), s.segment(), s.main_frame());
        EXPECT_EQ(main.gosub_count(), 1) << "the caller's GOSUB is its own";
    }
}

// RETURN to a line drops the return point and comes back to its caller, which jumps to the line.
TEST(ComputedJumps, ReturnToLineComesBackToItsCaller) {
    auto run = run_main([](ModuleCode& m) {
        auto& a = m.a();
        auto target = a.new_label(), back = a.new_label(), line = a.new_label();
        a.pushr(Reg::SP).popr(Reg::SI);
        a.push_offset(back);
        m.call(routine::GOSUB_COUNT);
        a.jmp(target);
        a.bind(back);
        exit_with(m, 1);
        a.bind(target);
        m.call(routine::RETURN_TO_LINE);
        a.jmp(line);
        exit_with(m, 2);
        // the stack as before the GOSUB, and its count back to 0
        a.bind(line);
        a.pushr(Reg::SP).pushr(Reg::SI).cmp().jne(back);
        push_gosub_count(m);
        a.push(9).add();
        exit_with_top_of_stack(m);
    });
    ASSERT_EQ(run->report.error, "");
    EXPECT_EQ(run->report.exit_code, 9);
}

// The counted GOSUBs check the stack pointer at their call against the stack's bottom, 256
// bytes below the limit that GOSUB (236) checks: at the bottom they go on, a word below it is
// the fatal "Out of stack space".
TEST(ComputedJumps, CountedGosubsCheckTheStackAgainstItsBottom) {
    struct Case {
        int16_t above_bottom;
        bool fits;
    };
    const Case cases[] = {{2, true}, {0, true}, {-2, false}};
    for (const uint16_t number : {routine::ON_GOSUB, routine::GOSUB_COUNT}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << number << ": " << c.above_bottom);
            auto run = run_with_flags(module_flag::FRAME_COUNTED_GOSUBS, [&](ModuleCode& m) {
                auto& a = m.a();
                auto target = a.new_label();
                // the argument and the far return address take 6 bytes below this
                a.ld16_abs(core::state::stack_bottom).push(uint16_t(c.above_bottom + 6)).add().popr(Reg::SP);
                if (number == routine::ON_GOSUB) {
                    on_jump(m, number, 1, {target});
                } else {
                    a.push(0x1234);
                    m.call(number);
                }
                a.bind(target);
                push_gosub_count(m);
                a.push(6).add();
                exit_with_top_of_stack(m);
            });
            if (c.fits) {
                EXPECT_EQ(run->output, "");
                EXPECT_EQ(run->report.exit_code, 7);
            } else {
                EXPECT_NE(run->output.find("Out of stack space"), std::string::npos) << run->output;
                EXPECT_EQ(run->report.exit_code, 0);
                EXPECT_EQ(run->session->module()->frames.current().gosub_count(), 0)
                    << "a refused GOSUB is not counted";
            }
        }
    }
}

// A return point of 0 marks an event handler's subroutine; leaving one is the event
// component's, which is not built: the program ends saying so.
TEST(ComputedJumps, ReturnToAnEventHandlersReturnPointIsNotImplemented) {
    struct Case {
        uint16_t number;
        const char* message;
    };
    const Case cases[] = {
        {routine::RETURN_COUNTED, "RETURN from an event handler is not implemented yet"},
        {routine::RETURN_TO_LINE, "RETURN to a line from an event handler is not implemented yet"},
        {routine::RETURN, "RETURN from an event handler is not implemented yet"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        auto run = run_main([&](ModuleCode& m) {
            if (c.number == routine::RETURN) {
                m.call(routine::GOSUB);
                m.a().push(0);
            } else {
                m.a().push(0);
                m.call(routine::GOSUB_COUNT);
            }
            m.call(c.number);
            exit_with(m, 1);
        });
        EXPECT_NE(run->output.find(c.message), std::string::npos) << run->output;
        EXPECT_EQ(run->report.exit_code, 255);
    }
}

}  // namespace
