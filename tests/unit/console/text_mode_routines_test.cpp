// The text records' width rule, set-mode and set-pages routines, as the mode records name them.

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

// Calls the routine that the record now selected names for the slot. A test that wants another
// record's routine must call mode_select first; otherwise the record chosen at start-up is used.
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
                      // Without the selection SetMode would program the start-up record, and the
                      // 40-column case would stay in mode 03h.
                      ASSERT_TRUE(m.module().modes.mode_select(0, 1, c.columns, 25));
                      run_mode_routine(m, ModeRoutine::SetMode);
                      EXPECT_EQ(m.machine().bios().data_area().video_mode(), c.bios_mode);
                      EXPECT_EQ(s.normal_cursor(), c.normal_cursor);
                      EXPECT_EQ(s.insert_cursor(), c.insert_cursor);
                      // Just the low byte of the 0102h set above is overwritten, which gives
                      // 01FFh, a stop line outside the cell.
                      EXPECT_EQ(s.shown_cursor(), 0x01FF) << "the next cursor update reaches the hardware";
                  }},
                  setup);
    }
}

TEST(TextModeRoutines, SetModeChoosesFourHundredScanLinesOnAVga) {
    run_steps({[](ConsoleMachine& m) {
        auto& data_area = m.machine().bios().data_area();
        // The bit is cleared first, so finding it set afterwards is the work of the mode set and
        // not left from start-up.
        data_area.set_vga_control(uint8_t(data_area.vga_control() & ~VGA_CONTROL_400_LINES));
        run_mode_routine(m, ModeRoutine::SetMode);
        EXPECT_NE(data_area.vga_control() & VGA_CONTROL_400_LINES, 0);
    }});
}

TEST(TextModeRoutines, SetPagesShowsTheVisualPage) {
    run_steps({[](ConsoleMachine& m) {
        auto& s = m.state();
        // The two pages differ so that the checks can tell them apart: the BIOS must show page 2,
        // the visual one, and not page 1, where output goes.
        s.set_visual_page(2);
        s.set_active_page(1);
        run_mode_routine(m, ModeRoutine::SetPages);
        auto& data_area = m.machine().bios().data_area();
        EXPECT_EQ(data_area.active_page(), 2);
        // Page 2 lies two pages of 1000h bytes into video memory.
        EXPECT_EQ(data_area.video_page_offset(), 0x2000);
        for (uint16_t page = 0; page < 8; ++page)
            EXPECT_EQ(s.word_at(uint16_t(core::state::page_offsets + page * 2)), page * 0x1000) << page;
        // Both pages go back to 0 and are programmed again, so the rest of the run ends on the
        // page it began with.
        s.set_visual_page(0);
        s.set_active_page(0);
        run_mode_routine(m, ModeRoutine::SetPages);
    }});
}

// The width rule: 40 and 80 columns move between the colour records, taller screens by adapter
// and monitor; an accepted height becomes the record's, with its page size.
TEST(TextModeRoutines, TheWidthRuleAnswersByColumnsAdapterAndMonitor) {
    using graphics::WidthAnswer;
    struct Case {
        const char* name;
        platform::DisplayConfig display;
        uint8_t columns, rows;
        WidthAnswer answer;
        // A paragraph is 16 bytes. 80 x 43 cells take 6880 bytes and the page has 446 paragraphs,
        // 7136 bytes, which is 256 more; 80 x 50 likewise gives 8000 + 256 = 8256 bytes, or 516
        // paragraphs. 25 rows have 100h paragraphs, 4096 bytes.
        uint16_t paragraphs;  // accepted: the record's page size
        // The highest page number, counted from 0: 7 stands for eight pages, and the MDA's 0 for a
        // single one.
        uint8_t max_page;
    };
    const platform::DisplayConfig vga{DisplayAdapter::Vga, Monitor::AnalogColour};
    const platform::DisplayConfig ega{DisplayAdapter::Ega, Monitor::Enhanced};
    const platform::DisplayConfig cga{DisplayAdapter::Cga, Monitor::Colour};
    const platform::DisplayConfig mda{DisplayAdapter::Mda, Monitor::Mono};
    const Case cases[] = {
        {"VGA 80 x 25", vga, 80, 25, WidthAnswer::Accept, 0x100, 7},
        {"VGA 40 columns: the other record", vga, 40, 25, WidthAnswer::Switch, 0, 0},
        {"VGA 80 x 43", vga, 80, 43, WidthAnswer::Accept, 446, 7},
        {"VGA 80 x 50", vga, 80, 50, WidthAnswer::Accept, 516, 3},
        {"VGA 80 x 30", vga, 80, 30, WidthAnswer::Refuse, 0, 0},
        {"VGA 60 columns", vga, 60, 25, WidthAnswer::Refuse, 0, 0},
        {"EGA 80 x 43", ega, 80, 43, WidthAnswer::Accept, 446, 7},
        {"EGA 80 x 50", ega, 80, 50, WidthAnswer::Refuse, 0, 0},
        {"CGA 80 x 43", cga, 80, 43, WidthAnswer::Refuse, 0, 0},
        {"CGA 40 columns", cga, 40, 25, WidthAnswer::Switch, 0, 0},
        {"MDA 40 columns", mda, 40, 25, WidthAnswer::Refuse, 0, 0},
        {"MDA 80 x 25", mda, 80, 25, WidthAnswer::Accept, 0x100, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a machine of its own, because an accepted height is written into the
        // record and would carry over into the next question.
        MachineSetup setup;
        setup.display = c.display;
        run_steps(
            {[&c](ConsoleMachine& m) {
                auto& modes = m.module().modes;
                // More than a question: on Accept the rule also updates the record and the page
                // offsets, which the checks below read back.
                const auto verdict = modes.ask_width_rule(c.columns, c.rows);
                EXPECT_EQ(verdict.answer, c.answer);
                if (c.answer == WidthAnswer::Switch) {
                    // The record to switch to belongs to SCREEN 0 as well; 40 and 80 columns are
                    // separate records of the same screen mode.
                    EXPECT_EQ(verdict.screen_mode, 0);
                }
                // The page size and highest page in the table have a meaning for accepted heights
                // alone; the other cases hold zeros there.
                if (c.answer != WidthAnswer::Accept) return;
                // The record lies in the emulated memory, so its fields are read by segment and
                // offset, each at its place from the record's start.
                const auto record = modes.record_address();
                auto& memory = m.memory();
                EXPECT_EQ(memory.read8(record.segment, uint16_t(record.offset + graphics::mode_field::ROWS)), c.rows);
                EXPECT_EQ(
                    memory.read16(record.segment, uint16_t(record.offset + graphics::mode_field::PAGE_PARAGRAPHS)),
                    c.paragraphs);
                EXPECT_EQ(memory.read8(record.segment, uint16_t(record.offset + graphics::mode_field::MAX_PAGE)),
                          c.max_page);
                // The offset of page 1 follows the new page size, in bytes: 446 paragraphs give
                // 7136.
                EXPECT_EQ(m.state().word_at(uint16_t(core::state::page_offsets + 2)), c.paragraphs * 16);
            }},
            setup);
    }
}

// An EGA with 64 KB has half the pages of a taller screen.
TEST(TextModeRoutines, TallerScreensHalveThePagesOfSmallVideoMemory) {
    MachineSetup setup;
    setup.display = {DisplayAdapter::Ega, Monitor::Enhanced};
    // With this much memory, 80 x 43 leaves pages 0 and 1, where the EGA in the table above has
    // pages up to 7 at the same height.
    setup.display.ega_memory_kb = 64;
    run_steps({[](ConsoleMachine& m) {
                  auto& modes = m.module().modes;
                  // The question has to come first, as accepting the height is what writes the
                  // page count into the record.
                  ASSERT_EQ(modes.ask_width_rule(80, 43).answer, graphics::WidthAnswer::Accept);
                  const auto record = modes.record_address();
                  EXPECT_EQ(m.memory().read8(record.segment, uint16_t(record.offset + graphics::mode_field::MAX_PAGE)),
                            1);
              }},
              setup);
}

}  // namespace
