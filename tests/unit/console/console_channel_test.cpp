// The console's print channel: a plain string in one piece, anything else character by
// character, with the same result on the screen.

#include <gtest/gtest.h>

#include <string>

#include "core/runtime_state.h"
#include "unit/console/console_machine.h"

using namespace basrun;
using namespace basrun::testing;
namespace flag = core::console_flag;

namespace {

TEST(ConsoleChannel, ColumnWidthAndNewline) {
    auto run = run_steps({[](ConsoleMachine& m) {
        EXPECT_EQ(m.channel().channel_width(), 80);
        EXPECT_EQ(m.channel().channel_column(), 0);
        m.print_string("abc");
        EXPECT_EQ(m.channel().channel_column(), 3);
        m.channel().channel_newline();
        EXPECT_EQ(m.channel().channel_column(), 0);
        EXPECT_EQ(m.state().cursor_row(), 2);
        const uint8_t raw[] = {'r', 9, 'w'};
        m.channel().channel_put_raw(std::span<const uint8_t>(raw));
        EXPECT_EQ(m.channel().channel_column(), 9);
        m.channel().channel_put_char('!');
    }});
    EXPECT_EQ(run->row_text(1), "abc");
    EXPECT_EQ(run->row_text(2), "r       w!");
}

// The run is written at the cursor with write_attribute and the cursor moves past it.
TEST(ConsoleChannel, APlainStringThatFitsIsWrittenAtTheCursor) {
    auto run = run_steps({[](ConsoleMachine& m) {
        m.state().set_cursor_col(71);
        m.state().set_write_attribute(0x31);
        m.print_string("0123456789");
        EXPECT_EQ(m.state().cursor_row(), 1);
        EXPECT_EQ(m.state().cursor_col(), 81) << "exactly to the end of the line, not beyond";
        m.print_string("");
        EXPECT_EQ(m.state().cursor_col(), 81);
        m.print_string("w");
        EXPECT_EQ(m.state().cursor_row(), 2);
        EXPECT_EQ(m.state().cursor_col(), 2);
    }});
    EXPECT_EQ(run->row_text(1), std::string(70, ' ') + "0123456789");
    EXPECT_EQ(run->attribute_at(1, 71), 0x31);
    EXPECT_EQ(run->attribute_at(1, 80), 0x31);
    EXPECT_EQ(run->row_text(2), "w");
}

// A run past the line limit, or with a control character in it, goes through console_put_char:
// it wraps, and its control codes run.
TEST(ConsoleChannel, WhatTheFastPathCannotTakeGoesCharacterByCharacter) {
    auto run = run_steps({[](ConsoleMachine& m) {
        m.state().set_cursor_col(76);
        m.print_string("abcdefgh");
        EXPECT_EQ(m.state().cursor_row(), 2);
        EXPECT_EQ(m.state().cursor_col(), 4);
        m.print_string("\r");
        m.print_string(
            "12\x07"
            "34\r5");
        EXPECT_EQ(m.state().cursor_row(), 4);
    }});
    EXPECT_EQ(run->row_text(1), std::string(75, ' ') + "abcde");
    EXPECT_EQ(run->row_text(2), "fgh");
    EXPECT_EQ(run->row_text(3), "1234") << "the bell is rung, not shown";
    EXPECT_EQ(run->row_text(4), "5");
    EXPECT_EQ(run->console, "\x07");
}

// While the line editor sends commands, FFh in a string is its escape, so strings go one by one.
TEST(ConsoleChannel, TheLineEditorsCommandModeKeepsStringsOffTheFastPath) {
    auto run = run_steps({[](ConsoleMachine& m) {
        m.set_flags(flag::LINE_EDITOR_COMMANDS);
        m.print_string(
            "x\xFF"
            "Ay");
        m.clear_flags(flag::LINE_EDITOR_COMMANDS);
        m.print_string("\xFF");
    }});
    EXPECT_EQ(run->row_text(1).substr(0, 3), "xAy");
    EXPECT_EQ(run->character_at(1, 4), 0xFF);
}

TEST(ConsoleChannel, PutCharsWritesTheFirstCharactersOfTheString) {
    auto run = run_steps({[](ConsoleMachine& m) {
        m.print_string("whole");
        m.channel().channel_newline();
        // channel_put_chars on the descriptor print_string left behind.
        const uint16_t descriptor = m.image.layout.variables.front();
        m.channel().channel_put_chars(descriptor, 3);
        m.channel().channel_newline();
        m.channel().channel_put_chars(descriptor, 99);
    }});
    EXPECT_EQ(run->row_text(1), "whole");
    EXPECT_EQ(run->row_text(2), "who");
    EXPECT_EQ(run->row_text(3), "whole");
}

TEST(ConsoleChannel, TheFitRuleUsesTheCursorColumn) {
    auto run = run_steps({[](ConsoleMachine& m) {
        m.state().set_cursor_col(75);
        EXPECT_FALSE(m.channel().channel_fit(6));
        EXPECT_TRUE(m.channel().channel_fit(7));
        EXPECT_EQ(m.state().cursor_row(), 2);
        EXPECT_EQ(m.state().cursor_col(), 1);
    }});
    EXPECT_EQ(run->report.exit_code, 0);
}

}  // namespace
