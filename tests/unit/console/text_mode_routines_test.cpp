// The text records' set-mode and set-pages routines, as the mode records name them.

#include <gtest/gtest.h>

#include "core/runtime_state.h"
#include "graphics/mode_records.h"
#include "graphics/modes.h"
#include "platform/bios/bios_data_area.h"
#include "unit/console/console_machine.h"

using namespace basrun;
using namespace basrun::testing;
using graphics::ModeRoutine;
using platform::DisplayAdapter;
using platform::Monitor;

namespace {

void run_mode_routine(ConsoleMachine& m, ModeRoutine slot) {
    m.runtime().call_routine(m.module().modes.mode_routine(slot));
}

constexpr uint8_t VGA_CONTROL_400_LINES = 0x10;

TEST(TextModeRoutines, SetModeProgramsTheRecordsModeAndResetsTheCursorShapes) {
    struct Case {
        const char* name;
        platform::DisplayConfig display;
        uint8_t columns;
        uint8_t bios_mode;
        uint16_t normal_cursor, insert_cursor;
    };
    const Case cases[] = {
        // The insert shape keeps its start line; only its stop line follows the cell.
        {"VGA, 40 columns", {DisplayAdapter::Vga, Monitor::AnalogColour}, 40, 0x01, 0x0707, 0x0307},
        {"CGA, 80 columns", {DisplayAdapter::Cga, Monitor::Colour}, 80, 0x03, 0x0707, 0x0307},
        {"MDA", {DisplayAdapter::Mda, Monitor::Mono}, 80, 0x07, 0x0C0C, 0x030C},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MachineSetup setup;
        setup.display = c.display;
        run_steps({[&c](ConsoleMachine& m) {
                      auto& s = m.state();
                      // As LOCATE leaves them.
                      s.set_normal_cursor(0x0102);
                      s.set_insert_cursor(0x0304);
                      s.set_shown_cursor(0x0102);
                      ASSERT_TRUE(m.module().modes.mode_select(0, 1, c.columns, 25));
                      run_mode_routine(m, ModeRoutine::SetMode);
                      EXPECT_EQ(m.machine().bios().data_area().video_mode(), c.bios_mode);
                      EXPECT_EQ(s.normal_cursor(), c.normal_cursor);
                      EXPECT_EQ(s.insert_cursor(), c.insert_cursor);
                      EXPECT_EQ(s.shown_cursor(), 0x01FF) << "the next cursor update reaches the hardware";
                  }},
                  setup);
    }
}

TEST(TextModeRoutines, SetModeChoosesFourHundredScanLinesOnAVga) {
    run_steps({[](ConsoleMachine& m) {
        auto& data_area = m.machine().bios().data_area();
        data_area.set_vga_control(uint8_t(data_area.vga_control() & ~VGA_CONTROL_400_LINES));
        run_mode_routine(m, ModeRoutine::SetMode);
        EXPECT_NE(data_area.vga_control() & VGA_CONTROL_400_LINES, 0);
    }});
}

TEST(TextModeRoutines, SetPagesShowsTheVisualPage) {
    run_steps({[](ConsoleMachine& m) {
        auto& s = m.state();
        s.set_visual_page(2);
        s.set_active_page(1);
        run_mode_routine(m, ModeRoutine::SetPages);
        auto& data_area = m.machine().bios().data_area();
        EXPECT_EQ(data_area.active_page(), 2);
        EXPECT_EQ(data_area.video_page_offset(), 0x2000);
        for (uint16_t page = 0; page < 8; ++page)
            EXPECT_EQ(s.word_at(uint16_t(core::state::page_offsets + page * 2)), page * 0x1000) << page;
        s.set_visual_page(0);
        s.set_active_page(0);
        run_mode_routine(m, ModeRoutine::SetPages);
    }});
}

// The slots of the text records that WIDTH and COLOR will fill say so when reached.
TEST(TextModeRoutines, TheWidthRuleIsNotBuiltYet) {
    auto run = run_steps({[](ConsoleMachine& m) { run_mode_routine(m, ModeRoutine::WidthRule); }});
    EXPECT_EQ(run->report.exit_code, 255);
    EXPECT_NE(run->console.find("text mode routine: width rule is not implemented"), std::string::npos) << run->console;
}

}  // namespace
