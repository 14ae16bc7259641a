// Standard output redirected: characters go to DOS handle 1 with DOS's line ends, the column is
// counted for PRINT, and the screen is never touched.

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

#include "core/runtime_state.h"
#include "platform/bios/bios_data_area.h"
#include "platform/devices/parallel_port.h"
#include "support/display_screen.h"
#include "unit/console/console_machine.h"

using namespace basrun;
using namespace basrun::testing;
namespace flag = core::console_flag;
namespace target = console::output_target;

namespace {

// The marker text stands in the top row and the cursor is put on its first letter, so a character
// that reached the screen would overwrite the marker and show up in row_text(1).
MachineSetup redirected() {
    MachineSetup setup;
    setup.redirect_stdout = true;
    setup.before_start = [](platform::Machine& machine) {
        print_at(machine, 0, 0, "untouched", 0x07);
        machine.video_bios().set_cursor_position(0, 0, 0);
    };
    return setup;
}

TEST(RedirectedOutput, LineEndsAreCarriageReturnLineFeedAndTheColumnIsCounted) {
    struct Piece {
        std::string text;
        std::string written;
        // Counted from 1, so AB moves it from 1 to 3. A tab goes to the next stop, 3 to 9 and 9 to
        // 17, although a single tab byte is written.
        uint8_t column;  // stdout_column afterwards
    };
    // The pieces run in order on one machine and each column continues from the piece before, so
    // inserting or moving one changes the columns expected after it.
    const Piece pieces[] = {
        {"AB", "AB", 3},
        {"\r", "\r\n", 1},
        {"C\n", "C\r\n", 1},
        {std::string("x\0y", 3), "xy", 4},  // character 0 is not written but counts
        {"\t", "\t", 9},
        {"\t", "\t", 17},
        {"\x08\x1B", "\x08\x1B", 19},
        {"\x0B", "\x0B", 1},
        {"zz\x0C", "zz\x0C", 1},
        {"\x07", "\x07", 2},  // passed on like any character, never run
    };
    auto run = run_steps({[&pieces](ConsoleMachine& m) {
                             EXPECT_NE(m.state().console_flags() & flag::STDOUT_REDIRECTED, 0);
                             // Collects the output of the pieces so far; comparing the whole text
                             // each time also catches bytes added late or changed by a later
                             // piece.
                             std::string expected;
                             for (const auto& piece : pieces) {
                                 SCOPED_TRACE(piece.written);
                                 m.put(piece.text);
                                 expected += piece.written;
                                 EXPECT_EQ(m.standard_output, expected);
                                 EXPECT_EQ(m.state().stdout_column(), piece.column);
                                 // The channel reports the same count from 0, so column 3 after AB
                                 // is channel column 2.
                                 EXPECT_EQ(m.channel().channel_column(), piece.column - 1);
                             }
                         }},
                         redirected());
    EXPECT_EQ(run->console, "") << "the bell went to the file, not to the console";
}

// PRINT's strings and blanks reach standard output in one DOS write each, with the bytes and
// the column that character after character gives; with the line editor's commands on, a run is
// taken character by character, so its escape still works.
TEST(RedirectedOutput, ARunIsOneWriteOfWhatItsCharactersGiveOneByOne) {
    struct Case {
        const char* name;
        // A std::string with an explicit length keeps what follows the embedded character 0; a
        // plain literal would end there and the codes behind it would go untested.
        std::string text;
        uint8_t extra_flags;
    };
    const Case cases[] = {
        {"plain", "plain text", 0},
        {"control codes", std::string("tab\there\rcr\nlf\0nul\x0B\x07", 20), 0},
        {"a line end inside a long run", std::string(200, 'w') + "\r\n" + std::string(200, 'z'), 0},
        {"a line-editor command",
         "\xFF\x1D\xFF\xFF"
         "ab",
         flag::LINE_EDITOR_COMMANDS},
    };
    auto run =
        run_steps({[&cases](ConsoleMachine& m) {
                      for (const auto& c : cases) {
                          SCOPED_TRACE(c.name);
                          m.set_flags(c.extra_flags);
                          // Both passes must start in the same column, because a tab advances by
                          // an amount that depends on it. Without the second reset below, the
                          // final columns could not be compared.
                          m.state().set_stdout_column(3);
                          const size_t before = m.standard_output.size();
                          m.put(c.text);
                          // What the character-by-character pass wrote becomes the expected text
                          // for the run, so the table needs no written form of its own.
                          const std::string one_by_one = m.standard_output.substr(before);
                          const uint8_t column = m.state().stdout_column();

                          m.state().set_stdout_column(3);
                          const size_t writes = m.standard_output_writes;
                          m.print_string(c.text);
                          EXPECT_EQ(m.standard_output.substr(before + one_by_one.size()), one_by_one);
                          EXPECT_EQ(m.state().stdout_column(), column);
                          if (c.extra_flags == 0) {
                              EXPECT_EQ(m.standard_output_writes, writes + 1);
                          }
                          // The flag is taken back before the next case and before the write
                          // counts below, which expect a run to go out in one piece.
                          m.clear_flags(c.extra_flags);
                      }
                      const size_t writes = m.standard_output_writes;
                      constexpr std::array<uint8_t, 6> BLANKS = {' ', ' ', ' ', ' ', ' ', ' '};
                      m.channel().channel_put_raw(BLANKS);
                      EXPECT_EQ(m.standard_output_writes, writes + 1) << "padding blanks";
                      EXPECT_EQ(m.standard_output.substr(m.standard_output.size() - 6), "      ");

                      // More than one write holds: the pieces join without a seam.
                      std::string lines;
                      // Each line has 14 characters and a line feed, so 100 lines are 1500 bytes,
                      // and 1600 once each line end has become carriage return and line feed.
                      for (int line = 0; line < 100; ++line) lines += "line of twenty\n";
                      const size_t before = m.standard_output.size();
                      m.put(lines);
                      const std::string one_by_one = m.standard_output.substr(before);
                      // The same bytes go straight to the channel as one run. The number of writes
                      // is left open here, since the text is split; just the joined bytes have to
                      // match.
                      m.channel().channel_put_raw({reinterpret_cast<const uint8_t*>(lines.data()), lines.size()});
                      EXPECT_EQ(m.standard_output.substr(before + one_by_one.size()), one_by_one);
                  }},
                  redirected());
    EXPECT_EQ(run->report.exit_code, 0);
}

TEST(RedirectedOutput, TheScreenIsNeverMadeReady) {
    auto run = run_steps({[](ConsoleMachine& m) {
                             // Read after start-up but before any output. Making the screen ready
                             // would hide the cursor and so change this shape, which makes it a
                             // second witness beside the SCREEN_READY flag.
                             const uint16_t shape = m.machine().bios().data_area().cursor_shape();
                             m.put("text\r\n");
                             m.print_string("a printed string");
                             m.put("\x0C");
                             EXPECT_EQ(m.state().console_flags() & flag::SCREEN_READY, 0);
                             EXPECT_EQ(m.machine().bios().data_area().cursor_shape(), shape);
                         }},
                         redirected());
    // The carriage return and the line feed of the first text are each a line end of their own, so
    // the pair comes out as two of them.
    EXPECT_EQ(run->standard_output, "text\r\n\r\na printed string\x0C");
    EXPECT_EQ(run->row_text(1), "untouched");
    EXPECT_EQ(run->row_text(2), "");
}

// Who gets a character, by the console flags.
TEST(RedirectedOutput, TheTargetFollowsTheFlags) {
    struct Case {
        uint8_t flags;
        // Chooses a nonzero current file. With STDOUT_REDIRECTED alone, file 0 sends the character
        // to STDOUT and a nonzero file sends it to SCREEN.
        bool screen_file;
        // A set of target bits, so screen and printer can both be present; 0 means that the
        // character goes nowhere.
        uint8_t expected;
    };
    // Redirection replaces the screen unless a screen file is current or the line editor echoes;
    // that echo is dropped when standard input is redirected too. Key line drawing silences
    // redirected output and keeps the printer out. The printer joins the screen, but joins STDOUT
    // just when line-editor commands are on and standard input is not redirected.
    const Case cases[] = {
        {0, false, target::SCREEN},
        {flag::STDOUT_REDIRECTED, false, target::STDOUT},
        {flag::STDOUT_REDIRECTED, true, target::SCREEN},
        {flag::STDOUT_REDIRECTED | flag::KEY_LINE_DRAWING, false, 0},
        {flag::STDOUT_REDIRECTED | flag::LINE_EDITOR_ECHO, false, target::SCREEN},
        {flag::STDOUT_REDIRECTED | flag::LINE_EDITOR_ECHO | flag::STDIN_REDIRECTED, false, 0},
        {flag::PRINTER_ECHO, false, target::SCREEN | target::PRINTER},
        {flag::PRINTER_ECHO | flag::KEY_LINE_DRAWING, false, target::SCREEN},
        {flag::PRINTER_ECHO | flag::STDOUT_REDIRECTED, false, target::STDOUT},
        {flag::PRINTER_ECHO | flag::STDOUT_REDIRECTED, true, target::SCREEN | target::PRINTER},
        {flag::PRINTER_ECHO | flag::STDOUT_REDIRECTED | flag::LINE_EDITOR_COMMANDS, false,
         target::STDOUT | target::PRINTER},
        {flag::PRINTER_ECHO | flag::STDOUT_REDIRECTED | flag::LINE_EDITOR_COMMANDS | flag::STDIN_REDIRECTED, false,
         target::STDOUT},
    };
    auto run = run_steps({[&cases](ConsoleMachine& m) {
        // The cases overwrite the whole flag byte, so the flags of the running machine are kept
        // and put back before the run goes on to its termination.
        const uint8_t kept = m.state().console_flags();
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << "flags " << int(c.flags) << " file " << c.screen_file);
            m.state().set_console_flags(c.flags);
            m.state().set_current_file(c.screen_file ? 0x0100 : 0);
            EXPECT_EQ(m.screen().output_target(), c.expected);
        }
        m.state().set_console_flags(kept);
        m.state().set_current_file(0);
    }});
    EXPECT_EQ(run->report.exit_code, 0);
}

// The line editor echoes on the screen even with standard output redirected.
TEST(RedirectedOutput, TheLineEditorsEchoReachesTheScreen) {
    auto run = run_steps({[](ConsoleMachine& m) {
                             // The echo flag covers the first text alone: with it set the
                             // characters go to the screen, and once it is cleared the next text
                             // goes back to standard output.
                             m.set_flags(flag::LINE_EDITOR_ECHO);
                             m.put("typed");
                             m.clear_flags(flag::LINE_EDITOR_ECHO);
                             m.put("out");
                         }},
                         redirected());
    // The five letters of typed cover the first five of untouched and leave ched behind them.
    EXPECT_EQ(run->row_text(1), "typedched");
    EXPECT_EQ(run->standard_output, "out");
}

// What the printer at the end of LPT1's cable was given.
class CapturedPrinter final : public platform::PrinterSink {
public:
    // Reports ready at each query, so the test does not depend on how a busy or absent printer is
    // handled.
    platform::PrinterCondition condition() const override { return platform::PrinterCondition::Ready; }
    void print(uint8_t byte) override { bytes.push_back(char(byte)); }
    std::string bytes;
};

// The printer echo (Ctrl-PrtSc) sends what the console shows to LPT1 through the printer
// device, its carriage return with a line feed; a line-editor command reaches the printer behind
// FFh, but for a carriage return. The screen still has every character.
TEST(RedirectedOutput, ThePrinterEchoPrintsOnLpt1) {
    // Shared between the machine's port and the test, so the collected bytes can still be read
    // after the run.
    const auto printed = std::make_shared<CapturedPrinter>();
    MachineSetup setup;
    setup.before_start = [printed](platform::Machine& machine) { machine.parallel_port(0)->attach(printed); };
    auto run = run_steps({[](ConsoleMachine& m) {
                             m.set_flags(flag::PRINTER_ECHO);
                             m.put("p\r");
                             m.set_flags(flag::LINE_EDITOR_COMMANDS);
                             // Two commands in one text: FFh 1Ch reaches the printer as a pair,
                             // while FFh with a carriage return arrives as a plain carriage return
                             // and line feed.
                             m.put("\xFF\x1C\xFF\r");
                             // Both flags go off before the q, which therefore appears on the
                             // screen but not among the printed bytes.
                             m.clear_flags(flag::PRINTER_ECHO | flag::LINE_EDITOR_COMMANDS);
                             m.put("q");
                         }},
                         setup);
    EXPECT_EQ(run->report.exit_code, 0) << run->console;
    EXPECT_EQ(printed->bytes, "p\r\n\xFF\x1C\r\n");
    EXPECT_EQ(run->row_text(1), "p");
    // The two carriage returns, one plain and one given as a command, move the cursor from row 1
    // to row 3.
    EXPECT_EQ(run->row_text(3), "q");
}

}  // namespace
