// The graphics state: the coordinate records the entry points fill, and resolve_point turning
// them into physical points with the viewport, STEP and WINDOW.

#include <gtest/gtest.h>

#include <bit>

#include "abi/routines.h"
#include "core/hook_lists.h"
#include "core/runtime.h"
#include "graphics/graphics_state.h"
#include "unit/console/console_machine.h"

using namespace basrun;
using namespace basrun::testing;
using graphics::CoordRecord;
using graphics::PointSlot;
using graphics::StepRule;
namespace flag = graphics::coord_flag;

namespace {

void screen(ConsoleMachine& m, uint16_t mode) { m.module().screen_statement.screen_statement(mode, {}, {}, {}); }

// Each entry point stores its pair, in the order compiled code pushes it, with its flags.
TEST(GraphicsState, TheCoordinateEntryPointsFillTheirRecords) {
    struct Case {
        uint16_t routine;
        PointSlot slot;
        bool single;
        uint8_t flags;
    };
    namespace routine = basrun::abi::routine;
    const Case cases[] = {
        {routine::FIRST_POINT_INTEGER, PointSlot::First, false, 0x11},
        {routine::FIRST_POINT_STEP_INTEGER, PointSlot::First, false, 0x99},
        {routine::SECOND_POINT_INTEGER, PointSlot::Second, false, 0x11},
        {routine::SECOND_POINT_STEP_INTEGER, PointSlot::Second, false, 0x99},
        {routine::FIRST_POINT_SINGLE, PointSlot::First, true, 0x22},
        {routine::FIRST_POINT_STEP_SINGLE, PointSlot::First, true, 0xAA},
        {routine::SECOND_POINT_SINGLE, PointSlot::Second, true, 0x22},
        {routine::SECOND_POINT_STEP_SINGLE, PointSlot::Second, true, 0xAA},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(basrun::abi::routine_info(c.routine).description);
        MachineSetup setup;
        setup.ending = [&c](ModuleCode& code) {
            if (c.single) {
                code.a().pushl(std::bit_cast<uint32_t>(2.5f)).pushl(std::bit_cast<uint32_t>(-7.25f));
            } else {
                code.a().push(12).push(uint16_t(-34));
            }
            code.call(c.routine);
            code.call(basrun::abi::routine::END);
        };
        auto run = run_steps({}, setup);
        const CoordRecord& point = run->module().graphics.point(c.slot);
        EXPECT_EQ(point.flags, c.flags);
        if (c.single) {
            EXPECT_EQ(point.single_x, 2.5f);
            EXPECT_EQ(point.single_y, -7.25f);
        } else {
            EXPECT_EQ(point.integer_x, 12);
            EXPECT_EQ(point.integer_y, -34);
        }
        const PointSlot other = c.slot == PointSlot::First ? PointSlot::Second : PointSlot::First;
        EXPECT_EQ(run->module().graphics.point(other).flags, 0);
    }
}

TEST(GraphicsState, ResolvePointAppliesTheViewportStepAndWindow) {
    run_steps({[](ConsoleMachine& m) {
        auto& g = m.module().graphics;
        screen(m, 1);
        // No record: the cursor, the screen's centre.
        auto point = g.resolve_point(PointSlot::First);
        EXPECT_EQ(point.x, 160);
        EXPECT_EQ(point.y, 100);
        EXPECT_TRUE(point.inside);

        // Absolute points are relative to a VIEW's corner; STEP to the cursor.
        g.view(100, 50, 200, 150, -1, -1, false);
        g.store_point(PointSlot::First, {.flags = flag::INTEGER_ABSOLUTE, .integer_x = 0, .integer_y = 0});
        point = g.resolve_point(PointSlot::First);
        EXPECT_EQ(point.x, 100);
        EXPECT_EQ(point.y, 50);
        EXPECT_TRUE(point.inside);
        EXPECT_EQ(g.point(PointSlot::First).flags, 0) << "the record is emptied";
        g.store_point(PointSlot::Second, {.flags = flag::SINGLE_STEP, .single_x = 2.5f, .single_y = -3.5f});
        point = g.resolve_point(PointSlot::Second);
        EXPECT_EQ(point.x, 102) << "2.5 rounds to even";
        EXPECT_EQ(point.y, 46);
        EXPECT_FALSE(point.inside);
        EXPECT_EQ(g.state().line_start_x, 102);
        // A statement that ignores STEP takes the offset from the viewport's corner.
        g.store_point(PointSlot::First, {.flags = flag::INTEGER_STEP, .integer_x = 5, .integer_y = 5});
        point = g.resolve_point(PointSlot::First, StepRule::Ignore);
        EXPECT_EQ(point.x, 105);
        EXPECT_EQ(point.y, 55);

        // VIEW SCREEN keeps absolute coordinates: (0, 0) lies outside the viewport.
        g.view(100, 50, 200, 150, -1, -1, true);
        g.store_point(PointSlot::First, {.flags = flag::INTEGER_ABSOLUTE, .integer_x = 0, .integer_y = 0});
        point = g.resolve_point(PointSlot::First);
        EXPECT_EQ(point.x, 0);
        EXPECT_EQ(point.y, 0);
        EXPECT_FALSE(point.inside);

        // Under a WINDOW the logical cursor moves, and y grows upward.
        g.view_default();
        g.window(0, 0, 10, 10, false);
        g.store_point(PointSlot::First, {.flags = flag::INTEGER_ABSOLUTE, .integer_x = 5, .integer_y = 10});
        point = g.resolve_point(PointSlot::First);
        EXPECT_EQ(point.x, 160);  // 159.5 to even
        EXPECT_EQ(point.y, 0);
        g.store_point(PointSlot::First, {.flags = flag::SINGLE_STEP, .single_x = 1, .single_y = -5});
        point = g.resolve_point(PointSlot::First);
        EXPECT_FLOAT_EQ(g.state().logical_x, 6);
        EXPECT_FLOAT_EQ(g.state().logical_y, 5);
        EXPECT_EQ(point.x, 191);  // 6 x 31.9 = 191.4
        EXPECT_EQ(point.y, 100);  // 5 x 19.9 = 99.5 to even
    }});
}

TEST(GraphicsState, ResolvePointInATextModeIsAnIllegalFunctionCall) {
    auto run = run_steps({[](ConsoleMachine& m) {
        m.module().graphics.store_point(PointSlot::First, {.flags = flag::INTEGER_ABSOLUTE});
        m.module().graphics.resolve_point(PointSlot::First);
    }});
    EXPECT_NE(run->console.find("Illegal function call"), std::string::npos) << run->console;
    EXPECT_EQ(run->module().graphics.point(PointSlot::First).flags, 0);
}

// VIEW's fill and border are drawn by the mode's drawing operations, which say they are not
// built yet.
TEST(GraphicsState, AViewWithAFillReachesTheDrawingOperations) {
    auto run = run_steps({[](ConsoleMachine& m) {
        screen(m, 1);
        m.module().graphics.view(10, 10, 20, 20, 3, -1, false);
    }});
    EXPECT_EQ(run->report.exit_code, 255);
    EXPECT_NE(run->console.find("draw operation 18 (fill run) is not implemented"), std::string::npos) << run->console;
}

}  // namespace

namespace {

// An error drops the points of the statement it interrupted; CLEAR also drops the viewport and
// the WINDOW.
TEST(GraphicsState, TheErrorAndClearHooksResetTheState) {
    run_steps({[](ConsoleMachine& m) {
        auto& g = m.module().graphics;
        screen(m, 1);
        g.view(10, 10, 100, 100, -1, -1, false);
        g.window(0, 0, 1, 1, false);
        g.store_point(PointSlot::First, {.flags = flag::INTEGER_ABSOLUTE, .integer_x = 1});
        m.runtime().run_hook_list(core::HookList::Error);
        EXPECT_EQ(g.point(PointSlot::First).flags, 0);
        EXPECT_TRUE(g.state().view_active) << "an error keeps the viewport";
        g.store_point(PointSlot::Second, {.flags = flag::INTEGER_ABSOLUTE, .integer_x = 1});
        m.runtime().run_hook_list(core::HookList::ClearAfter);
        EXPECT_EQ(g.point(PointSlot::Second).flags, 0);
        EXPECT_FALSE(g.state().view_active);
        EXPECT_FALSE(g.state().window_active);
        EXPECT_EQ(g.state().cursor_x, 160);
    }});
}

}  // namespace
