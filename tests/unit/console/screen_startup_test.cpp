// The display as the run-time finds it at start-up, what the first screen use does with it, and
// what termination puts back.

#include <gtest/gtest.h>

#include <string>

#include "core/runtime_state.h"
#include "graphics/mode_records.h"
#include "graphics/modes.h"
#include "platform/bios/bios_data_area.h"
#include "support/display_screen.h"
#include "unit/console/console_machine.h"

using namespace basrun;
using namespace basrun::testing;
using platform::DisplayAdapter;
using platform::Monitor;
namespace flag = core::console_flag;

namespace {

platform::BiosDataArea& data_area(ConsoleMachine& m) { return m.machine().bios().data_area(); }

TEST(ScreenStartup, TheDisplayIsRecordedAsFound) {
    struct Case {
        const char* name;
        platform::DisplayConfig display;
        uint8_t width;
        uint16_t normal_cursor, insert_cursor;
    };
    const Case cases[] = {
        {"VGA", {DisplayAdapter::Vga, Monitor::AnalogColour}, 80, 0x0707, 0x0407},
        {"CGA", {DisplayAdapter::Cga, Monitor::Colour}, 80, 0x0707, 0x0407},
        {"MDA", {DisplayAdapter::Mda, Monitor::Mono}, 80, 0x0C0C, 0x040C},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MachineSetup setup;
        setup.display = c.display;
        // The BIOS counts rows and columns from 0 and the run-time from 1, so 6 and 11 are
        // expected as row 7 and column 12.
        setup.before_start = [](platform::Machine& machine) { machine.video_bios().set_cursor_position(0, 6, 11); };
        run_steps({[&c](ConsoleMachine& m) {
                      auto& s = m.state();
                      // Read from the BIOS inside the step, before any screen use, so it is still
                      // the shape the start-up found.
                      const platform::CursorState found = m.machine().video_bios().cursor(0);
                      EXPECT_EQ(s.screen_width(), c.width);
                      EXPECT_EQ(s.device_width(), c.width);
                      EXPECT_EQ(s.screen_rows(), 25);
                      EXPECT_EQ(s.window_top(), 1);
                      // The text window ends one row above the last, so row 25 lies outside it and
                      // does not scroll with it.
                      EXPECT_EQ(s.window_bottom(), 24);
                      EXPECT_EQ(s.cursor_row(), 7);
                      EXPECT_EQ(s.cursor_col(), 12);
                      EXPECT_EQ(s.text_attribute(), 0x07);
                      EXPECT_EQ(s.normal_cursor(), c.normal_cursor);
                      EXPECT_EQ(s.insert_cursor(), c.insert_cursor);
                      EXPECT_EQ(s.startup_screen_mode(), 0);
                      EXPECT_EQ(s.startup_columns(), 80);
                      EXPECT_EQ(s.startup_rows(), 25);
                      EXPECT_EQ(s.startup_cursor_shape(), uint16_t(found.start_line << 8 | found.end_line));
                      // A stop line of FFh equals none of the shapes in the table, so the recorded
                      // shape counts as different from whichever is to be shown first.
                      EXPECT_EQ(s.shown_cursor() & 0xFF, 0xFF) << "the first shape goes to the hardware";
                      EXPECT_EQ(s.mode_pending(), 0);
                      // Start-up just records the display; the screen becomes ready at its first
                      // use, which has not happened here.
                      EXPECT_EQ(s.console_flags() & (flag::SCREEN_READY | flag::CURSOR_ON_LAST_ROW), 0);
                      EXPECT_EQ(s.stdout_column(), 1);
                      // Two attribute bytes side by side: 70h is the normal 07h with foreground
                      // and background exchanged.
                      EXPECT_EQ(s.byte_at(core::state::label_attributes), 0x70);
                      EXPECT_EQ(s.byte_at(uint16_t(core::state::label_attributes + 1)), 0x07);
                      // The table holds one word a page, so 2 bytes in is page 1. It starts at
                      // 1000h, because 80 x 25 cells of 2 bytes take 4000 bytes, rounded up to
                      // 4096.
                      EXPECT_EQ(s.word_at(uint16_t(core::state::page_offsets + 2)), 0x1000);
                  }},
                  setup);
    }
}

TEST(ScreenStartup, ACursorOnTheLastRowScrollsOnceWhenTheScreenGetsReady) {
    MachineSetup setup;
    setup.before_start = [](platform::Machine& machine) {
        // Marks each row with its own letter, aa in row 1 to yy in row 25, so that a scroll can be
        // read off the screen.
        for (uint8_t row = 0; row < 25; ++row) print_at(machine, row, 0, std::string(2, char('a' + row)), 0x07);
        machine.video_bios().set_cursor_position(0, 24, 5);
    };
    auto run = run_steps({[](ConsoleMachine& m) {
                             // Row 25 lies below the window, so the cursor is recorded in row 24
                             // and the flag remembers that a scroll is still owed.
                             EXPECT_EQ(m.state().cursor_row(), 24);
                             EXPECT_EQ(m.state().cursor_col(), 6);
                             EXPECT_NE(m.state().console_flags() & flag::CURSOR_ON_LAST_ROW, 0);
                             EXPECT_EQ(m.row_text(1), "aa") << "nothing moves before the screen is used";
                             m.put("z");
                         }},
                         setup);
    // The scroll moves the window's rows 1 to 24 up by one: bb comes to row 1 and xx to row 23.
    // Row 24 is emptied and takes the z in the column found, 6, while row 25 keeps its yy.
    EXPECT_EQ(run->row_text(1), "bb");
    EXPECT_EQ(run->row_text(23), "xx");
    EXPECT_EQ(run->row_text(24), "     z");
    EXPECT_EQ(run->row_text(25), "yy");
}

// A display the records cannot take as it is (here 28 rows of 14-line characters) is set up
// afresh at the first screen use, and the cursor starts at the top.
TEST(ScreenStartup, ADisplayOfOtherDimensionsIsSetAtTheFirstScreenUse) {
    MachineSetup setup;
    setup.before_start = [](platform::Machine& machine) {
        // Characters of 14 lines on 400 scan lines give 28 whole rows.
        ASSERT_TRUE(machine.video_bios().load_text_font(14));
        print_at(machine, 3, 0, "old", 0x07);
    };
    auto run = run_steps({[](ConsoleMachine& m) {
                             // Start-up leaves the display alone and notes that a mode set is due.
                             // Until the first output the state already says 25 rows while the
                             // BIOS still has 28.
                             EXPECT_EQ(m.state().mode_pending(), 1);
                             EXPECT_EQ(m.state().startup_rows(), 28);
                             EXPECT_EQ(m.state().screen_rows(), 25);
                             EXPECT_EQ(m.state().cursor_row(), 1);
                             EXPECT_EQ(m.state().cursor_col(), 1);
                             EXPECT_EQ(m.machine().video_bios().rows(), 28);
                             m.put("new");
                             EXPECT_EQ(m.state().mode_pending(), 0);
                             EXPECT_EQ(m.machine().video_bios().rows(), 25);
                         }},
                         setup);
    EXPECT_EQ(run->row_text(1), "new");
    EXPECT_EQ(run->row_text(4), "") << "the mode set cleared the screen";
}

// A height the text records' width rule takes (50 rows on a VGA) is adopted as it is: the first
// screen use keeps what the screen shows.
TEST(ScreenStartup, ATallerTextDisplayTheRecordsTakeIsAdoptedAsItIs) {
    MachineSetup setup;
    setup.before_start = [](platform::Machine& machine) {
        // Characters of 8 lines on 400 scan lines give 50 rows.
        ASSERT_TRUE(machine.video_bios().load_text_font(8));
        print_at(machine, 3, 0, "old", 0x07);
    };
    auto run = run_steps({[](ConsoleMachine& m) {
                             EXPECT_EQ(m.state().mode_pending(), 0);
                             EXPECT_EQ(m.state().startup_rows(), 50);
                             EXPECT_EQ(m.state().screen_rows(), 50);
                             EXPECT_EQ(m.state().window_bottom(), 49);
                             // Makes the screen ready without printing, so nothing but a mode set
                             // could remove the old text from row 4.
                             m.screen().screen_ensure_ready();
                             EXPECT_EQ(m.row_text(4), "old") << "no mode set cleared the screen";
                             EXPECT_EQ(m.machine().video_bios().rows(), 50);
                         }},
                         setup);
    EXPECT_EQ(run->report.exit_code, 0);
}

// The termination puts the 50 rows found at start-up back after the program's WIDTH , 25.
TEST(ScreenStartup, TheTerminationPutsTheFoundRowsBack) {
    MachineSetup setup;
    setup.before_start = [](platform::Machine& machine) { ASSERT_TRUE(machine.video_bios().load_text_font(8)); };
    auto run = run_steps({[](ConsoleMachine& m) {
                             // Changes the height in the hardware at once, as the next check
                             // shows; without that the 50 rows seen after the run would prove
                             // nothing about termination.
                             ASSERT_TRUE(m.screen().width_negotiate(80, 25));
                             EXPECT_EQ(m.machine().video_bios().rows(), 25);
                         }},
                         setup);
    EXPECT_EQ(run->machine().video_bios().rows(), 50);
    EXPECT_EQ(run->state().screen_rows(), 50);
}

// A BIOS mode no record has (9, a mode of other machines' BIOSes, shown as text) is taken as
// SCREEN 0, whose own BIOS mode is then set at the first screen use.
TEST(ScreenStartup, ABiosModeOfNoRecordIsReplacedAtTheFirstScreenUse) {
    MachineSetup setup;
    setup.before_start = [](platform::Machine& machine) {
        // Changes just the mode number in the BIOS data area. The hardware stays in its text mode,
        // so the text put later can be read from the screen as usual.
        machine.bios().data_area().set_video_mode(0x09);
        // A place away from the top, so that the cursor in row 1 below cannot be the position
        // found.
        machine.video_bios().set_cursor_position(0, 4, 4);
    };
    auto run = run_steps({[](ConsoleMachine& m) {
                             EXPECT_EQ(m.state().mode_pending(), 1);
                             EXPECT_EQ(m.state().startup_screen_mode(), 0);
                             EXPECT_EQ(m.state().cursor_row(), 1) << "a pending mode starts at the top";
                             m.put("set");
                             EXPECT_EQ(data_area(m).video_mode(), 0x03);
                         }},
                         setup);
    EXPECT_EQ(run->row_text(1), "set");
}

TEST(ScreenStartup, AGraphicsModeIsAdoptedWithTheCursorAtTheTop) {
    MachineSetup setup;
    setup.before_start = [](platform::Machine& machine) {
        ASSERT_TRUE(machine.video_bios().set_mode(0x13));
        // The cursor is set away from the top after the mode set. No mode is pending here, and
        // still the position found is not taken over, unlike in a text mode.
        machine.video_bios().set_cursor_position(0, 10, 10);
    };
    run_steps({[](ConsoleMachine& m) {
                  // Read from the mode record in use, which shows that BIOS mode 13h was matched
                  // to the record of SCREEN 13.
                  EXPECT_EQ(m.screen().record_byte(graphics::mode_field::SCREEN_MODE), 13);
                  EXPECT_EQ(m.state().mode_pending(), 0);
                  EXPECT_EQ(m.state().screen_width(), 40);
                  EXPECT_EQ(m.state().cursor_row(), 1);
                  EXPECT_EQ(m.state().cursor_col(), 1);
                  EXPECT_EQ(m.state().startup_screen_mode(), 13);
                  EXPECT_EQ(m.state().startup_burst(), 0);
              }},
              setup);
}

TEST(ScreenStartup, FortyColumnsOnAColourDisplay) {
    MachineSetup setup;
    setup.before_start = [](platform::Machine& machine) { ASSERT_TRUE(machine.video_bios().set_mode(0x01)); };
    run_steps({[](ConsoleMachine& m) {
                  EXPECT_EQ(m.state().screen_width(), 40);
                  EXPECT_EQ(m.screen().record_byte(graphics::mode_field::HARDWARE_MODE), 0x01);
                  // The 40-column colour text mode is recorded with burst 1, where the graphics
                  // mode above gives 0.
                  EXPECT_EQ(m.state().startup_burst(), 1);
                  EXPECT_EQ(m.state().mode_pending(), 0);
                  // Page 1 begins at 0800h, half the distance of 80 columns: 40 x 25 cells of 2
                  // bytes take 2000 bytes, rounded up to 2048.
                  EXPECT_EQ(m.state().word_at(uint16_t(core::state::page_offsets + 2)), 0x0800);
              }},
              setup);
}

// A program that used the screen in the mode it found leaves the text on it; the cursor gets
// its shape back.
TEST(ScreenTermination, TheScreenStaysAndTheCursorShapeComesBack) {
    // Declared outside the run, because the shape is read in a step and compared again after
    // termination.
    uint16_t found_shape = 0;
    auto run = run_steps({[&found_shape](ConsoleMachine& m) {
        found_shape = m.machine().bios().data_area().cursor_shape();
        m.put("kept");
        // Output hides the cursor, so the shape really differs from the one found and termination
        // has something to put back.
        EXPECT_EQ(m.machine().bios().data_area().cursor_shape(), console::CURSOR_HIDDEN);
    }});
    EXPECT_EQ(run->row_text(1), "kept");
    EXPECT_EQ(data_area(*run).cursor_shape(), found_shape);
    EXPECT_EQ(data_area(*run).video_mode(), 0x03);
}

// A mode changed by the program is put back at termination: the start-up screen's mode, columns
// and pages.
TEST(ScreenTermination, TheModeFoundAtStartUpIsPutBack) {
    auto run = run_steps({[](ConsoleMachine& m) {
        m.put("80");
        auto& modes = m.module().modes;
        // Three steps in this order: mode_select chooses the record, the record's SetMode routine
        // programs the hardware, and set_text_dimensions brings the console's own width and rows
        // into line.
        ASSERT_TRUE(modes.mode_select(0, 1, 40, 25));
        m.runtime().call_routine(modes.mode_routine(graphics::ModeRoutine::SetMode));
        m.screen().set_text_dimensions(40, 25);
        EXPECT_EQ(data_area(m).video_columns(), 40);
        EXPECT_EQ(data_area(m).video_mode(), 0x01);
        m.put("40");
    }});
    // The program ended in mode 01h with 40 columns, so mode 03h, 80 columns and the state's width
    // of 80 all come from termination.
    EXPECT_EQ(data_area(*run).video_mode(), 0x03);
    EXPECT_EQ(data_area(*run).video_columns(), 80);
    EXPECT_EQ(run->state().screen_width(), 80);
    EXPECT_EQ(run->report.exit_code, 0);
}

TEST(ScreenTermination, AProgramThatNeverUsedTheScreenLeavesItAlone) {
    MachineSetup setup;
    setup.before_start = [](platform::Machine& machine) { ASSERT_TRUE(machine.video_bios().set_mode(0x01)); };
    uint16_t shape = 0;
    auto run = run_steps({[&shape](ConsoleMachine& m) {
                             shape = data_area(m).cursor_shape();
                             auto& modes = m.module().modes;
                             // Selecting a record does not touch the hardware. The selection now
                             // differs from the mode found, yet with the screen unused,
                             // termination must neither set a mode nor change the cursor shape.
                             ASSERT_TRUE(modes.mode_select(0, 1, 80, 25));
                         }},
                         setup);
    EXPECT_EQ(data_area(*run).video_mode(), 0x01);
    EXPECT_EQ(data_area(*run).cursor_shape(), shape);
}

}  // namespace
