// console_put_char's control codes, glyphs, the line-editor escape and the key line's glyphs.

#include <gtest/gtest.h>

#include <string>

#include "core/runtime_state.h"
#include "platform/bios/bios_data_area.h"
#include "support/display_screen.h"
#include "unit/console/console_machine.h"

using namespace basrun;
using namespace basrun::testing;
namespace flag = core::console_flag;

namespace {

// Rows and columns count from 1. Column 81 is a valid value: it means a line of 80 is full and the
// wrap has not happened yet.
struct Position {
    uint8_t row;
    uint8_t column;
    friend bool operator==(Position, Position) = default;
};

// The casts matter: a uint8_t sent to a stream prints as a character, so row 5 would appear as a
// control code in a failure message.
std::ostream& operator<<(std::ostream& out, Position p) { return out << int(p.row) << "," << int(p.column); }

// Sets only the row and column in the runtime state. The BIOS cursor is not touched here, so a
// test that checks it must first send a code through the screen.
void place(ConsoleMachine& m, Position p) {
    m.state().set_cursor_row(p.row);
    m.state().set_cursor_col(p.column);
}

Position cursor(ConsoleMachine& m) { return {m.state().cursor_row(), m.state().cursor_col()}; }

// Codes the screen does not run show their glyph and take a column, like any character.
TEST(ConsoleOutput, CodesOutsideTheTableShowTheirGlyphs) {
    const uint8_t shown[] = {0, 1, 8, 21, 26, 27};
    auto run = run_steps({[&shown](ConsoleMachine& m) {
        for (const uint8_t code : shown) m.screen().console_put_char(code);
        // Six glyphs from column 1 leave the cursor at column 7; a code that was run as a command
        // would give another position.
        EXPECT_EQ(cursor(m), (Position{1, 7}));
    }});
    for (uint8_t i = 0; i < std::size(shown); ++i) EXPECT_EQ(run->character_at(1, uint8_t(i + 1)), shown[i]) << int(i);
}

TEST(ConsoleOutput, BellBeepsThroughDosWithoutMovingTheCursor) {
    auto run = run_steps({[](ConsoleMachine& m) {
        m.put("abcd");
        m.screen().console_put_char(7);
        EXPECT_EQ(cursor(m), (Position{1, 5}));
    }});
    // The captured console output holds the bell alone, so the four letters did not go that way;
    // they are on the screen.
    EXPECT_EQ(run->console, "\x07");
    EXPECT_EQ(run->row_text(1), "abcd");
}

TEST(ConsoleOutput, FormFeedClearsTheWindowAndHomesTheCursor) {
    MachineSetup setup;
    setup.before_start = [](platform::Machine& machine) {
        // Every row is filled before the program starts, so that a row the form feed must leave
        // alone can be told from one it cleared. print_at counts rows from 0, while row_text below
        // counts from 1.
        for (uint8_t row = 0; row < 25; ++row) print_at(machine, row, 0, "row", 0x07);
    };
    auto run = run_steps({[](ConsoleMachine& m) {
                             m.state().set_window_top(3);
                             m.state().set_window_bottom(20);
                             place(m, {12, 30});
                             m.screen().console_put_char(12);
                             EXPECT_EQ(cursor(m), (Position{3, 1}));
                             // The high byte is the row and the low byte the column, both from 0:
                             // row 3, column 1 is 0x0200.
                             EXPECT_EQ(m.machine().bios().data_area().cursor_position(0), 0x0200);
                         }},
                         setup);
    for (uint8_t row = 1; row <= 25; ++row) {
        // The key line, off, is redrawn as a blank row.
        const bool cleared = (row >= 3 && row <= 20) || row == 25;
        EXPECT_EQ(run->row_text(row), cleared ? "" : "row") << int(row);
    }
}

TEST(ConsoleOutput, TabBlanksToTheNextStopOfEight) {
    struct Case {
        Position from, to;
    };
    // Stops lie at columns 1, 9, 17 and so on. From 80 the next stop is 81, which is the full
    // line. From 81 the cursor first wraps to column 1 of row 2, and the tab then takes it to 9.
    const Case cases[] = {
        {{1, 1}, {1, 9}},  {{1, 9}, {1, 17}}, {{1, 5}, {1, 9}}, {{1, 80}, {1, 81}},  // the line is then full
        {{1, 81}, {2, 9}},                                                           // a full line wraps first
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.from);
        // Each case gets a machine of its own, so neither text nor cursor carries over from the
        // case before.
        auto run = run_steps({[&c](ConsoleMachine& m) {
            m.screen().screen_ensure_ready();
            place(m, c.from);
            m.screen().console_put_char(9);
            EXPECT_EQ(cursor(m), c.to);
        }});
        EXPECT_EQ(run->row_text(1), "");
    }
}

// The cursor codes within the window 5 to 20; rows outside it do not move.
TEST(ConsoleOutput, CursorCodesStopAtTheWindowsEdges) {
    struct Case {
        uint8_t code;
        Position from, to;
    };
    // Code 28 goes right, 29 left, 30 up, 31 down and 11 to the window's top left. Right from
    // column 80 enters the next row and left from column 1 the row above, except at the window's
    // last and first rows, where the cursor stays. From a full line, column 81, right gives the
    // next row's column 1 and left gives column 80.
    const Case cases[] = {
        {28, {10, 79}, {10, 80}}, {28, {10, 80}, {11, 1}},  {28, {20, 80}, {20, 80}}, {28, {22, 80}, {22, 80}},
        {28, {10, 81}, {11, 1}},  {29, {10, 5}, {10, 4}},   {29, {10, 1}, {9, 80}},   {29, {5, 1}, {5, 1}},
        {29, {2, 1}, {2, 1}},     {29, {10, 81}, {10, 80}}, {30, {10, 3}, {9, 3}},    {30, {5, 3}, {5, 3}},
        {30, {2, 3}, {2, 3}},     {31, {10, 3}, {11, 3}},   {31, {20, 3}, {20, 3}},   {31, {22, 3}, {22, 3}},
        {11, {12, 30}, {5, 1}},
    };
    auto run = run_steps({[&cases](ConsoleMachine& m) {
        m.state().set_window_top(5);
        m.state().set_window_bottom(20);
        // All cases share one machine, which works because place sets both coordinates before each
        // code.
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << int(c.code) << " from " << c.from);
            place(m, c.from);
            m.screen().console_put_char(c.code);
            EXPECT_EQ(cursor(m), c.to);
            const uint16_t hardware = m.machine().bios().data_area().cursor_position(0);
            // The BIOS position must follow the state after each code: row 11, column 1 is 0x0A00.
            EXPECT_EQ(hardware, uint16_t((c.to.row - 1) << 8 | (std::min<uint8_t>(c.to.column, 80) - 1)));
        }
    }});
    EXPECT_EQ(run->row_text(5), "") << "cursor codes write nothing";
}

// While PRINT # writes to an open SCRN: file, the device width is the line limit.
TEST(ConsoleOutput, AScreenFileWrapsAtItsDeviceWidth) {
    auto run = run_steps({[](ConsoleMachine& m) {
        m.state().set_device_width(20);
        // A current file other than 0 brings the width of 20 into force. The 21st character then
        // lands on row 2, which leaves the cursor at column 2.
        m.state().set_current_file(0x0100);
        m.put(std::string(21, 'd'));
        EXPECT_EQ(cursor(m), (Position{2, 2}));
        place(m, {5, 1});
        // Left from column 1 lands on the last column of the row above, here 20 and not 80, so the
        // width governs cursor movement as well as wrapping.
        m.screen().console_put_char(29);
        EXPECT_EQ(cursor(m), (Position{4, 20}));
        m.state().set_current_file(0);
    }});
    EXPECT_EQ(run->row_text(1), std::string(20, 'd'));
    EXPECT_EQ(run->row_text(2), "d");
}

// Only the byte right after FFh is a command; the one after that is plain text again. The cursor
// goes 4, 3 (backspace), 4 (FFh as a character), 5 (8 as a glyph) and stays at 5 through the key
// line toggle, so columns 3 to 5 end up as FFh, 8 and FFh.
TEST(ConsoleOutput, TheLineEditorEscapeTurnsTheNextByteIntoACommand) {
    auto run = run_steps({[](ConsoleMachine& m) {
        m.put("abc");
        m.set_flags(flag::LINE_EDITOR_COMMANDS);
        m.screen().console_put_char(0xFF);
        EXPECT_EQ(cursor(m), (Position{1, 4})) << "the escape alone writes nothing";
        m.screen().console_put_char(8);
        EXPECT_EQ(cursor(m), (Position{1, 3})) << "backspace as a command";
        m.screen().console_put_char(0xFF);
        m.screen().console_put_char(0xFF);
        EXPECT_EQ(cursor(m), (Position{1, 4})) << "FFh twice is the character FFh";
        m.screen().console_put_char(8);
        EXPECT_EQ(cursor(m), (Position{1, 5})) << "without the escape, 8 is a glyph";
        m.screen().console_put_char(0xFF);
        m.screen().console_put_char(21);
        EXPECT_EQ(m.state().key_line_on(), console::KEY_LINE_ON) << "21 toggles the key line";
        EXPECT_EQ(cursor(m), (Position{1, 5}));
        m.clear_flags(flag::LINE_EDITOR_COMMANDS);
        m.screen().console_put_char(0xFF);
    }});
    EXPECT_EQ(run->character_at(1, 3), 0xFF);
    EXPECT_EQ(run->character_at(1, 4), 8);
    EXPECT_EQ(run->character_at(1, 5), 0xFF) << "FFh is a character again once the editor is done";
    EXPECT_EQ(run->row_text(25).substr(0, 1), "1") << "the key line is shown";
}

TEST(ConsoleOutput, BackspaceAtColumnOneDoesNothing) {
    auto run = run_steps({[](ConsoleMachine& m) {
        // The carriage return moves to row 2, so the q stands at row 2, column 1. The backspace
        // below starts on that cell and must neither erase it nor go up to row 1.
        m.put("\rq");
        place(m, {2, 1});
        m.set_flags(flag::LINE_EDITOR_COMMANDS);
        m.put("\xFF\x08");
        EXPECT_EQ(cursor(m), (Position{2, 1}));
        m.clear_flags(flag::LINE_EDITOR_COMMANDS);
    }});
    EXPECT_EQ(run->row_text(2), "q");
}

// While the key line is drawn, codes below 32 show as the key line's own glyphs.
TEST(ConsoleOutput, TheKeyLineShowsControlCodesThroughItsGlyphTable) {
    // Pairs of code and glyph. Code 1 is paired with itself: it has no replacement and shows as it
    // is.
    const std::pair<uint8_t, uint8_t> glyphs[] = {{7, 0x0E},  {8, 0xFE},  {9, 0x1A},  {10, 0x1B},
                                                  {11, 0x7F}, {12, 0x16}, {28, 0x10}, {29, 0x11},
                                                  {30, 0x18}, {31, 0x19}, {1, 0x01}};
    auto run = run_steps({[&glyphs](ConsoleMachine& m) {
        m.set_flags(flag::KEY_LINE_DRAWING);
        for (const auto& [code, glyph] : glyphs) m.screen().console_put_char(code);
        m.clear_flags(flag::KEY_LINE_DRAWING);
    }});
    // Finding the glyphs in columns 1 to 11 also proves that codes such as 9, 10 and 12 moved
    // nothing while the flag was set.
    for (uint8_t i = 0; i < std::size(glyphs); ++i)
        EXPECT_EQ(run->character_at(1, uint8_t(i + 1)), glyphs[i].second) << int(i);
    EXPECT_EQ(run->console, "") << "no bell";
}

// The text attribute of new text is write_attribute's; the hidden cursor shape is given to the
// hardware once.
TEST(ConsoleOutput, TextTakesTheWriteAttributeAndTheCursorStaysHidden) {
    auto run = run_steps({[](ConsoleMachine& m) {
        m.state().set_write_attribute(0x2E);
        m.put("w");
        EXPECT_EQ(m.state().shown_cursor(), console::CURSOR_HIDDEN);
        EXPECT_EQ(m.machine().bios().data_area().cursor_shape(), console::CURSOR_HIDDEN);
        // This changes the state only; the shape is checked after the next character has been
        // written.
        m.state().set_cursor_visible(1);
        m.put("v");
        EXPECT_EQ(m.machine().bios().data_area().cursor_shape(), m.state().normal_cursor());
    }});
    EXPECT_EQ(run->attribute_at(1, 1), 0x2E);
    EXPECT_EQ(run->character_at(1, 2), 'v');
}

}  // namespace
