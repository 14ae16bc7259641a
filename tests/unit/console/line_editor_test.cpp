// The line editor reading redirected standard input: every byte a key typed as it is, its control
// characters the commands of the control table, characters placed in groups of 16, the end of the
// input error 62, and the screen left alone while both standard handles are redirected.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/basic_error.h"
#include "platform/bios/bios_data_area.h"
#include "unit/console/console_machine.h"

using namespace basrun;
using namespace basrun::testing;

namespace {

// Reads one line and checks that its three forms agree: the returned length, the view from line(),
// and the buffer in the program's data segment. The result is a copy, so a test can collect
// several lines in turn.
std::string edited_line(ConsoleMachine& m) {
    auto& editor = m.module().line_editor;
    const uint16_t length = editor.line_editor();
    const auto line = editor.line();
    EXPECT_EQ(line.size(), length);
    // The line buffer in the RuntimeState holds the same line, zero-terminated.
    const uint16_t ds = m.state().segment();
    for (uint16_t i = 0; i < length; ++i)
        EXPECT_EQ(m.memory().read8(ds, uint16_t(core::state::line_buffer + i)), line[i]) << "at " << i;
    // The terminator lies just behind the last character, so an empty line has its zero at offset
    // 0.
    EXPECT_EQ(m.memory().read8(ds, uint16_t(core::state::line_buffer + length)), 0);
    return {line.begin(), line.end()};
}

// One run: the bytes given as standard input, the line expected from each successive call of the
// editor, and the number of bell characters in the console output.
struct RedirectedCase {
    const char* name;
    std::string input;
    std::vector<std::string> lines;
    size_t beeps;
};

std::string repeated(char c, size_t count) { return std::string(count, c); }

// 300 characters: a letter for each group of 16, so the kept groups can be told apart.
std::string grouped_300() {
    std::string text;
    // Integer division gives 16 equal letters in a row. The 300 characters are 18 full groups, 'a'
    // to 'r', and a last group of 12 's' that starts at offset 288.
    for (size_t i = 0; i < 300; ++i) text += char('a' + i / 16);
    return text;
}

// A line holds at most 255 characters, and a group that would pass this is dropped whole with one
// beep. 255 is 15 groups and 15 more, which fits; with 256 the 16th group is full, so 240 remain.
// Of the 300, three full groups fail after 240, and the last 12 still fit, making 252. Tab at 3
// goes to the next multiple of 8. Literals are split after \xFE because a following b would be
// read as another hex digit.
const RedirectedCase REDIRECTED[] = {
    {"CR ends a line; the LF after it does nothing", "ab\r\ncd\r\n", {"ab", "cd"}, 0},
    {"a lone LF does nothing", "ab\ncd\r", {"abcd"}, 0},
    {"an empty line", "\r", {""}, 0},
    {"Backspace", "abc\bd\r", {"abd"}, 0},
    {"Backspace at position 0 deletes the first character", "AB\x0b\b\r", {"B"}, 0},
    {"Esc erases the line", "junk\x1bok\r", {"ok"}, 0},
    {"Tab at 3 places 5 blanks", "abc\tx\r", {"abc     x"}, 0},
    {"Left and overwrite", "abc\x1d\x1dX\r", {"aXc"}, 0},
    {"Ctrl-K home, Ctrl-R insert",
     "bc\x0b\x12"
     "a\r",
     {"abc"},
     0},
    {"Ctrl-E erases to the end", "keepdrop\x1d\x1d\x1d\x1d\x05\r", {"keep"}, 0},
    {"Ctrl-B and Ctrl-F move by words", "one two\x02\x02\x06*\r", {"one *wo"}, 0},
    {"the byte FEh is typed",
     "a\xFE"
     "b\r",
     {"a\xFE"
      "b"},
     0},
    {"the byte 0 types FEh",
     std::string("a\0b\r", 4),
     {"a\xFE"
      "b"},
     0},
    {"255 characters make a full line", repeated('x', 255) + "\r", {repeated('x', 255)}, 0},
    {"the 16th group of 256 does not fit", repeated('x', 256) + "\r", {repeated('x', 240)}, 1},
    {"groups past the limit are dropped whole",
     grouped_300() + "\r",
     {grouped_300().substr(0, 240) + grouped_300().substr(288)},
     3},
};

TEST(LineEditorRedirected, BytesAreKeysOfTheControlTable) {
    for (const auto& c : REDIRECTED) {
        SCOPED_TRACE(c.name);
        // Standard input is part of the setup, so each case needs a new machine.
        MachineSetup setup;
        setup.standard_input = c.input;
        std::vector<std::string> lines;
        const auto run = run_steps({[&](ConsoleMachine& m) {
                                       // The editor is called once for each expected line; more
                                       // calls would run into the end of the input.
                                       for (size_t i = 0; i < c.lines.size(); ++i) lines.push_back(edited_line(m));
                                   }},
                                   setup);
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(size_t(std::ranges::count(run->console, '\a')), c.beeps);
    }
}

TEST(LineEditorRedirected, TheEndOfTheInputIsError62OutsideTheEditorsModes) {
    MachineSetup setup;
    // The second line has no CR. Its two characters must not be returned as a line: the end of the
    // input raises the error instead.
    setup.standard_input = "ab\rcd";
    run_steps({[](ConsoleMachine& m) {
                  EXPECT_EQ(edited_line(m), "ab");
                  try {
                      m.module().line_editor.line_editor();
                      ADD_FAILURE() << "the end of the input ended the line";
                  } catch (const core::BasicError& error) {
                      EXPECT_EQ(error.code(), basrun::abi::error::INPUT_PAST_END_OF_FILE);
                  }
                  constexpr uint8_t MODES =
                      core::console_flag::LINE_EDITOR_ECHO | core::console_flag::LINE_EDITOR_COMMANDS;
                  // The error leaves the editor by an exception, and the mode flags must be
                  // cleared on that path too, or the program would go on with the editor's modes
                  // set.
                  EXPECT_EQ(m.state().console_flags() & MODES, 0);
              }},
              setup);
}

TEST(LineEditorRedirected, TheLineIsEditedOnTheScreenWhenOnlyInputIsRedirected) {
    MachineSetup setup;
    setup.standard_input = "abc\x1d\x1dX\r";
    run_steps({[](ConsoleMachine& m) {
                  m.state().set_cursor_row(4);
                  m.state().set_cursor_col(3);
                  EXPECT_EQ(edited_line(m), "aXc");
                  // The line starts in column 3, so two blanks come before it. After the X the
                  // cursor is in column 5; Enter moves it past the c, to column 6.
                  EXPECT_EQ(m.row_text(4), "  aXc");
                  EXPECT_EQ(m.state().cursor_col(), 6) << "Enter leaves the cursor at the end";
              }},
              setup);
}

TEST(LineEditorRedirected, BothRedirectedTheCursorStaysAndTheOutputGetsTheLineOnce) {
    MachineSetup setup;
    // Traced: abc is typed, two Lefts and Ctrl-K go to the start, X replaces a, Ctrl-R turns
    // insert on so that Y goes in before b, and Ctrl-N moves to the end for the '!'.
    setup.standard_input = "abc\x1d\x1d\x0bX\x12Y\x0e!\r";
    setup.redirect_stdout = true;
    run_steps({[](ConsoleMachine& m) {
                  auto& memory = m.memory();
                  // Reads the cursor position and shape as the BIOS holds them, so that a cursor
                  // moved or reshaped there is noticed even if the runtime's own row and column
                  // are unchanged.
                  const auto bios_cursor =
                      [&] {
            return std::pair{memory.read16(platform::BIOS_DATA_SEGMENT, platform::BiosDataArea::CURSOR_POSITIONS),
                             memory.read16(platform::BIOS_DATA_SEGMENT, platform::BiosDataArea::CURSOR_SHAPE)};
                  };
                  m.state().set_cursor_row(4);
                  m.state().set_cursor_col(3);
                  const auto before = bios_cursor();
                  const uint16_t shown = m.state().shown_cursor();
                  EXPECT_EQ(edited_line(m), "XYbc!");
                  EXPECT_EQ(m.state().cursor_row(), 4);
                  EXPECT_EQ(m.state().cursor_col(), 3);
                  EXPECT_EQ(bios_cursor(), before);
                  EXPECT_EQ(m.state().shown_cursor(), shown);
                  // The output holds the finished line alone, without the characters that were
                  // overwritten or the cursor movements.
                  EXPECT_EQ(m.standard_output, "XYbc!");
                  EXPECT_EQ(m.row_text(4), "");
              }},
              setup);
}

}  // namespace
