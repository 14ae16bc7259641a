// The text screen driver on real machines: wrapping, the text window, clearing, the key line,
// graphics-mode text and the graphics cursor, the CGA's retrace wait and the palette init.

#include <gtest/gtest.h>

#include <string>

#include "core/runtime_state.h"
#include "graphics/mode_records.h"
#include "platform/bios/bios_data_area.h"
#include "platform/clock.h"
#include "support/display_screen.h"
#include "unit/console/console_machine.h"

using namespace basrun;
using namespace basrun::testing;
using platform::DisplayAdapter;
using platform::Monitor;

namespace {

// Runs console output through steps handed to run_steps and compares the cursor, the state and the
// video memory with fixed expectations. A MachineSetup can choose the display and fill the screen
// through before_start, ahead of the step. Checks inside a step see the state as it changes, and
// those after run_steps read what is left on the screen. Rows and columns in the console state
// count from 1, while the BIOS cursor words count from 0, with the row in the high byte and the
// column in the low one. Text of a row is compared without its trailing blanks, so an empty string
// stands for a blank row.
constexpr uint8_t CR = 13;

// Rows 1 to 25 each start with a letter of their own: A on row 1, B on row 2 ...
void letter_rows(platform::Machine& machine) {
    // print_at counts rows from 0, so row 0 gets AAA and row 24 gets YYY. Only three columns are
    // filled, under attribute 0x07, which lets a test tell an untouched row from one that was
    // cleared with another attribute.
    for (uint8_t row = 0; row < 25; ++row) print_at(machine, row, 0, std::string(3, char('A' + row)), 0x07);
    // Tests that set no cursor of their own count on output starting at the top left, not below
    // the letters.
    machine.video_bios().set_cursor_position(0, 0, 0);
}

// Takes the row counted from 1, unlike print_at: letters(1) is AAA and letters(25) is YYY.
std::string letters(uint8_t row) { return std::string(3, char('A' + row - 1)); }

TEST(TextScreen, ALineOfExactlyTheWidthThenCarriageReturnLeavesOneLine) {
    auto run = run_steps({
        [](ConsoleMachine& m) {
        m.put(std::string(80, 'x'));
        EXPECT_EQ(m.state().cursor_row(), 1);
        // Column 81 is one past the last and marks a wrap that is still pending. The next
        // character decides what becomes of it.
        EXPECT_EQ(m.state().cursor_col(), 81) << "the line is full but has not wrapped";
        EXPECT_EQ(m.channel().channel_column(), 80);
        // The hardware cursor waits on the last column.
        EXPECT_EQ(m.machine().bios().data_area().cursor_position(0), 0x004F);
        // The carriage return uses up the pending wrap instead of adding a second line: the cursor
        // goes from row 1 to row 2, not to row 3, and the y lands directly below the full line.
        m.put("\r");
        EXPECT_EQ(m.state().cursor_row(), 2);
        EXPECT_EQ(m.state().cursor_col(), 1);
        m.put("y");
        },
    });
    EXPECT_EQ(run->row_text(1), std::string(80, 'x'));
    EXPECT_EQ(run->row_text(2), "y");
    EXPECT_EQ(run->row_text(3), "");
}

TEST(TextScreen, ThePrintableAfterAFullLineWrapsFirst) {
    auto run = run_steps({
        [](ConsoleMachine& m) {
        // The 81st character meets the pending wrap, so it moves to row 2 first and is written in
        // column 1, leaving the cursor in column 2.
        m.put(std::string(81, 'x'));
        EXPECT_EQ(m.state().cursor_row(), 2);
        EXPECT_EQ(m.state().cursor_col(), 2);
        },
    });
    EXPECT_EQ(run->row_text(1), std::string(80, 'x'));
    EXPECT_EQ(run->row_text(2), "x");
}

// Rows above window_top, below window_bottom and the key line keep their text.
TEST(TextScreen, ScrollingMovesOnlyTheWindow) {
    MachineSetup setup;
    setup.before_start = letter_rows;
    auto run = run_steps(
        {
            [](ConsoleMachine& m) {
        m.state().set_window_top(5);
        m.state().set_window_bottom(10);
        m.state().set_text_attribute(0x1E);
        // The cursor has to be on window_bottom, since a new line from a higher row would just
        // move down without scrolling.
        m.state().set_cursor_row(10);
        m.state().set_cursor_col(40);
        m.screen().console_put_char(CR);
        EXPECT_EQ(m.state().cursor_row(), 10) << "the cursor stays on window_bottom";
        EXPECT_EQ(m.state().cursor_col(), 1);
            },
        },
        setup);
    for (uint8_t row = 1; row <= 4; ++row) EXPECT_EQ(run->row_text(row), letters(row)) << row;
    // Row 5 now shows FFF, which was on row 6, and row 9 shows JJJ from row 10. The old EEE of row
    // 5 is gone.
    for (uint8_t row = 5; row <= 9; ++row) EXPECT_EQ(run->row_text(row), letters(uint8_t(row + 1))) << row;
    EXPECT_EQ(run->row_text(10), "");
    EXPECT_EQ(run->attribute_at(10, 1), 0x1E) << "the new row takes text_attribute";
    EXPECT_EQ(run->attribute_at(11, 1), 0x07);
    for (uint8_t row = 11; row <= 25; ++row) EXPECT_EQ(run->row_text(row), letters(row)) << row;
}

TEST(TextScreen, ANewLineFromTheKeyLineRowScrollsTheWindow) {
    MachineSetup setup;
    setup.before_start = letter_rows;
    auto run = run_steps(
        {
            [](ConsoleMachine& m) {
        // Row 25 lies outside the window, whose last row is 24 here. The new line brings the
        // cursor back to row 24 and scrolls rows 1 to 24, so AAA is lost, BBB moves to row 1 and
        // YYY stays on the key line.
        m.state().set_cursor_row(25);
        m.put("\r");
        EXPECT_EQ(m.state().cursor_row(), 24);
            },
        },
        setup);
    EXPECT_EQ(run->row_text(1), letters(2));
    EXPECT_EQ(run->row_text(23), letters(24));
    EXPECT_EQ(run->row_text(24), "");
    EXPECT_EQ(run->row_text(25), letters(25));
}

TEST(TextScreen, AWindowOfOneRowIsClearedInsteadOfScrolled) {
    MachineSetup setup;
    setup.before_start = letter_rows;
    auto run = run_steps(
        {
            [](ConsoleMachine& m) {
        // With top and bottom equal there is no row below to move up, so the new line has to blank
        // row 7 itself and leave its neighbours alone.
        m.state().set_window_top(7);
        m.state().set_window_bottom(7);
        m.state().set_cursor_row(7);
        m.put("\n");
            },
        },
        setup);
    EXPECT_EQ(run->row_text(6), letters(6));
    EXPECT_EQ(run->row_text(7), "");
    EXPECT_EQ(run->row_text(8), letters(8));
}

// Kind 0 clears rows 1 to 24 whatever the window is, and kind 2 clears just the window, rows 3 to
// 20. Each puts the cursor on the first row it cleared. Kind 1 reports Cleared although in text
// mode it changes neither text nor cursor, while kind 3 is refused. Row 25 survives all four.
TEST(TextScreen, ClearTextByKind) {
    struct Case {
        uint8_t n;
        console::ClearResult result;
        uint8_t first_cleared, last_cleared;  // 0: none
        uint8_t cursor_row;
    };
    const Case cases[] = {
        {0, console::ClearResult::Cleared, 1, 24, 1},
        {1, console::ClearResult::Cleared, 0, 0, 12},
        {2, console::ClearResult::Cleared, 3, 20, 3},
        {3, console::ClearResult::Refused, 0, 0, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.n));
        MachineSetup setup;
        setup.before_start = letter_rows;
        auto run = run_steps(
            {
                [&c](ConsoleMachine& m) {
            // Readying the screen first keeps the one-time work of the first screen use out of the
            // clear_text call under test.
            m.screen().screen_ensure_ready();
            m.state().set_window_top(3);
            m.state().set_window_bottom(20);
            m.state().set_text_attribute(0x1E);
            m.state().set_cursor_row(12);
            m.state().set_cursor_col(7);
            EXPECT_EQ(m.screen().clear_text(c.n), c.result);
            EXPECT_EQ(m.state().cursor_row(), c.cursor_row);
                },
            },
            setup);
        for (uint8_t row = 1; row <= 25; ++row) {
            const bool cleared = c.first_cleared != 0 && row >= c.first_cleared && row <= c.last_cleared;
            EXPECT_EQ(run->row_text(row), cleared ? "" : letters(row)) << row;
            if (cleared) {
                // Column 80 lies far right of the three letters, so its attribute shows that the
                // clear reaches the full width and does not merely erase the old text.
                EXPECT_EQ(run->attribute_at(row, 80), 0x1E) << row;
            }
        }
    }
}

TEST(TextScreen, TheKeyLineShowsTheKeyNumbersInEightColumnsEach) {
    MachineSetup setup;
    setup.before_start = letter_rows;
    auto run = run_steps(
        {
            [](ConsoleMachine& m) {
        m.screen().screen_ensure_ready();
        m.state().set_cursor_row(3);
        m.state().set_cursor_col(9);
        m.state().set_key_line_on(console::KEY_LINE_ON);
        m.screen().key_line_show();
        EXPECT_EQ(m.state().cursor_row(), 3) << "the cursor is put back";
        EXPECT_EQ(m.state().cursor_col(), 9);
        // Row 3, column 9 counted from 0 is row 2, column 8, so the hardware cursor is back in
        // place as well as the state's.
        EXPECT_EQ(m.machine().bios().data_area().cursor_position(0), 0x0208);
        EXPECT_EQ(m.state().console_flags() & core::console_flag::KEY_LINE_DRAWING, 0);
            },
        },
        setup);
    std::string expected;
    // Each number is padded to eight columns: one digit and seven blanks, or 10 and six blanks,
    // which makes 80 in all.
    for (int key = 1; key <= 10; ++key) expected += std::to_string(key) + std::string(key < 10 ? 7 : 6, ' ');
    expected.erase(expected.find_last_not_of(' ') + 1);
    EXPECT_EQ(run->row_text(25), expected);
    EXPECT_EQ(run->row_text(24), letters(24));
}

TEST(TextScreen, TheKeyLineTurnedOffIsABlankRow) {
    MachineSetup setup;
    setup.before_start = letter_rows;
    auto run = run_steps(
        {
            [](ConsoleMachine& m) {
        m.screen().screen_ensure_ready();
        m.state().set_text_attribute(0x4F);
        // key_line_on is left as it was at the start, so this call takes the path for a key line
        // that is off and paints row 25 blank in the current attribute.
        m.screen().key_line_show();
            },
        },
        setup);
    EXPECT_EQ(run->row_text(25), "");
    EXPECT_EQ(run->attribute_at(25, 1), 0x4F);
    EXPECT_EQ(run->attribute_at(25, 80), 0x4F);
    EXPECT_EQ(run->row_text(24), letters(24));
}

// Text and scrolling go to the active page while the BIOS goes on showing the visual one.
TEST(TextScreen, TheActivePageIsWrittenAndScrolledWhileAnotherIsShown) {
    MachineSetup setup;
    setup.before_start = letter_rows;
    auto run = run_steps(
        {
            [](ConsoleMachine& m) {
        m.screen().screen_ensure_ready();
        m.state().set_active_page(1);
        m.put("\rone");
        // Page 1 begins at 0x1000 and a row takes 80 cells of two bytes, so 160 bytes further is
        // row 2, column 1, where the carriage return put the text.
        EXPECT_EQ(m.memory().read8(TEXT_SEGMENT, 0x1000 + 160), 'o');
        m.state().set_cursor_row(24);
        m.put("\r");
        EXPECT_EQ(m.machine().bios().data_area().active_page(), 0)
            << "the BIOS names the visual page again after the scroll";
        EXPECT_EQ(m.machine().bios().data_area().video_page_offset(), 0);
        // 0x1700 is row 23, column 0 counted from 0: the cursor of page 1 stays on row 24 after
        // the scroll.
        EXPECT_EQ(m.machine().bios().data_area().cursor_position(1), 0x1700);
        m.state().set_active_page(0);
            },
        },
        setup);
    constexpr uint16_t PAGE_1 = 0x1000;
    EXPECT_EQ(run->memory().read8(TEXT_SEGMENT, PAGE_1), 'o') << "page 1 scrolled up a row";
    EXPECT_EQ(run->memory().read8(TEXT_SEGMENT, PAGE_1 + 160), ' ');
    for (uint8_t row = 1; row <= 25; ++row) EXPECT_EQ(run->row_text(row), letters(row)) << "page 0 stays as it was";
}

// What is written, cell for cell, after the same output on two displays.
std::vector<uint8_t> text_after_output(platform::DisplayConfig display, platform::Clocks& spent) {
    MachineSetup setup;
    setup.display = display;
    std::vector<uint8_t> cells;
    auto run = run_steps(
        {
            [&spent](ConsoleMachine& m) {
        m.state().set_write_attribute(0x1F);
        // The clock is read right around the output, so spent holds no time from the start of the
        // machine.
        const platform::Clocks before = m.machine().scheduler().now();
        m.print_string(std::string(80, 'r'));
        m.put("retrace\r\ttab");
        spent = m.machine().scheduler().now() - before;
            },
        },
        setup);
    // A whole page of 80 by 25 cells, character and attribute bytes alike, so a stray write
    // anywhere on it shows up in the comparison.
    cells.resize(80 * 25 * 2);
    run->memory().read_bytes(TEXT_SEGMENT, 0, cells);
    return cells;
}

TEST(TextScreen, TheCgaRetraceWaitChangesNothingThatIsWritten) {
    platform::Clocks cga_time = 0, vga_time = 0;
    const auto cga = text_after_output({DisplayAdapter::Cga, Monitor::Colour}, cga_time);
    const auto vga = text_after_output({DisplayAdapter::Vga, Monitor::AnalogColour}, vga_time);
    EXPECT_EQ(cga, vga);
    EXPECT_EQ(cga[0], 'r');
    EXPECT_EQ(cga[1], 0x1F);
    EXPECT_GT(cga_time, 0u) << "the CGA waits for its blanking intervals";
    EXPECT_EQ(vga_time, 0u) << "other adapters are written at once";
}

// The palette init at the first screen use loads the record's defaults where the adapter has
// palette registers.
TEST(TextScreen, TheFirstScreenUseLoadsTheDefaultPalette) {
    MachineSetup setup;
    setup.before_start = [](platform::Machine& machine) { machine.video_bios().set_palette_register(1, 0x3F); };
    auto run = run_steps(
        {
            [](ConsoleMachine& m) {
        // The changed register is still there when the step begins, which shows that starting the
        // console leaves the palette alone and that the put below is what reloads it.
        EXPECT_EQ(m.machine().video_bios().palette_register(1), 0x3F);
        // The border must be set before the first output, because the palette init copies it into
        // the last of the 17 bytes.
        m.state().set_border(0x05);
        m.put("p");
        EXPECT_EQ(m.machine().video_bios().palette_register(1), 0x01);
            },
        },
        setup);
    std::array<uint8_t, 17> registers{};
    run->memory().read_bytes(run->state().segment(), core::state::palette_registers, registers);
    const auto defaults = graphics::register_palette(graphics::Palette::P64);
    EXPECT_TRUE(std::equal(defaults.begin(), defaults.end(), registers.begin()));
    EXPECT_EQ(registers[16], 0x05) << "the border rides along";
}

TEST(TextScreen, WithoutPaletteRegistersThePaletteInitDoesNothing) {
    MachineSetup setup;
    setup.display = {DisplayAdapter::Cga, Monitor::Colour};
    auto run = run_steps({[](ConsoleMachine& m) { m.put("p"); }}, setup);
    std::array<uint8_t, 17> registers{};
    run->memory().read_bytes(run->state().segment(), core::state::palette_registers, registers);
    // The 17 bytes stay zero on a CGA, yet the character is still printed.
    EXPECT_EQ(registers, (std::array<uint8_t, 17>{}));
    EXPECT_EQ(run->row_text(1), "p");
}

}  // namespace
