/*
 * Checks how an emulated screen is turned into terminal escape sequences and how the terminal is
 * given back at the end. Some tests draw a machine's screen on a pseudo-terminal and compare the
 * bytes that arrive at its other end, or look at the captured cells without a terminal. Others
 * fork a child that raises a signal under the guard, or run the basrun binary itself on a
 * pseudo-terminal. The byte comparisons depend on order: each refresh sends the difference from
 * the one before, so pending output must be read between refreshes.
 */
#include "host/terminal_display.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/bios/video_bios.h"
#include "platform/cpu/assembler.h"
#include "platform/loader/mz_image.h"
#include "platform/machine.h"
#include "support/display_screen.h"

using namespace basrun;
using basrun::testing::display_config;
using basrun::testing::print_at;
using platform::DisplayAdapter;
using platform::Monitor;

namespace {

// A pseudo-terminal in raw mode: the display writes to the terminal side, the test reads what
// arrived at the other end.
class PseudoTerminal {
public:
    // If openpty fails both descriptors stay -1 and opened() is false, which tests must check
    // first because a constructor cannot use ASSERT.
    PseudoTerminal() {
        if (openpty(&m_controller, &m_terminal, nullptr, nullptr, nullptr) != 0) return;
        termios settings{};
        tcgetattr(m_terminal, &settings);
        // Outside raw mode the terminal would alter output, such as turning LF into CR LF, and
        // exact comparisons would fail.
        cfmakeraw(&settings);
        tcsetattr(m_terminal, TCSANOW, &settings);
    }
    ~PseudoTerminal() {
        if (m_terminal >= 0) close(m_terminal);
        if (m_controller >= 0) close(m_controller);
    }
    bool opened() const { return m_terminal >= 0; }
    int terminal() const { return m_terminal; }
    // The parent calls this after a fork, so that the child holds the last terminal side and its
    // end can be seen. Setting -1 keeps the destructor from closing the descriptor a second time.
    void close_terminal() {
        close(m_terminal);
        m_terminal = -1;
    }

    // Everything written so far: reads until nothing more comes for a while, or the end.
    std::string read_available(int quiet_ms = 100) {
        std::string out;
        char buffer[4096];
        pollfd query{m_controller, POLLIN, 0};
        while (poll(&query, 1, quiet_ms) > 0) {
            const ssize_t count = read(m_controller, buffer, sizeof buffer);
            // Once the last terminal side is closed, Linux fails the read with an error instead of
            // returning 0. Both count as the end.
            if (count <= 0) break;
            out.append(buffer, size_t(count));
        }
        return out;
    }

private:
    int m_controller = -1;
    int m_terminal = -1;
};

bool ends_with(const std::string& text, std::string_view end) {
    // The size check comes first because the subtraction would wrap around for a text shorter than
    // `end`.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

TEST(TerminalDisplay, DrawsTwoColoursThenOnlyTheChangedCellsAndRestoresAtExit) {
    PseudoTerminal pty;
    ASSERT_TRUE(pty.opened());
    platform::Machine machine(display_config(DisplayAdapter::Vga, Monitor::AnalogColour));
    // The high digit is the background and the low digit the foreground. PC and terminal swap the
    // red and blue bits: PC blue 1 is terminal colour 4, so 1Eh becomes 93 (bright yellow) on 44.
    print_at(machine, 0, 0, "AB", 0x1E);  // yellow on blue
    // CFh is 1100 1111 in binary: the top bit blinks, background 4 is red and foreground 15 is
    // bright white, hence 97;41;5.
    print_at(machine, 0, 2, "CD", 0xCF);  // bright white on red, blinking
    machine.video_bios().set_cursor_position(0, 5, 10);
    {
        host::TerminalDisplay display(pty.terminal());
        display.refresh(machine);
        const std::string first = pty.read_available();
        // rfind with position 0 tries just the start of the text, so it works as a starts-with
        // test.
        ASSERT_EQ(first.rfind(host::TERMINAL_ENTER, 0), 0u) << "the alternate screen comes first";
        // Cells with equal attributes share one colour sequence, and no cursor move is sent
        // between neighbours.
        EXPECT_NE(first.find("\x1b[1;1H\x1b[0;93;44mAB\x1b[0;97;41;5mCD\x1b[0;37;40m   "), std::string::npos) << first;
        // The BIOS counts rows and columns from 0 and the terminal from 1, so 5, 10 becomes 6;11.
        EXPECT_TRUE(ends_with(first, "\x1b[6;11H\x1b[?25h")) << first;
        EXPECT_EQ(first.find("\x1b[?1049l"), std::string::npos);

        print_at(machine, 0, 1, "X", 0xCF);
        // Sets the cursor to the same place as before, so that the X is the one difference between
        // the two refreshes.
        machine.video_bios().set_cursor_position(0, 5, 10);
        display.refresh(machine);
        // Writing the cell moves the terminal's own cursor, so it must be sent back to 6;11
        // afterwards.
        EXPECT_EQ(pty.read_available(), "\x1b[1;2H\x1b[0;97;41;5mX\x1b[6;11H");

        display.refresh(machine);
        EXPECT_EQ(pty.read_available(), "") << "nothing changed, nothing sent";

        machine.video_bios().set_cursor_position(0, 7, 0);
        display.refresh(machine);
        EXPECT_EQ(pty.read_available(), "\x1b[8;1H");
    }
    // The block's end destroys the display, and that sends the restore sequence and nothing more.
    EXPECT_EQ(pty.read_available(), host::TERMINAL_RESTORE);
}

TEST(TerminalDisplay, GraphicsAreHalfBlocksAndModeChangesRedraw) {
    PseudoTerminal pty;
    ASSERT_TRUE(pty.opened());
    platform::Machine machine(display_config(DisplayAdapter::Cga, Monitor::Colour));
    host::TerminalDisplay display(pty.terminal());
    display.refresh(machine);
    // Throws away the first drawing, so that the searches below see just what the mode change
    // sends.
    pty.read_available();

    auto& bios = machine.video_bios();
    // The 320 x 200 pixels become 80 x 25 cells of 4 x 8 pixels, each cell an upper and a lower
    // half.
    ASSERT_TRUE(bios.set_mode(0x04));  // 320 x 200 in four colours: 4 x 4 pixels per half block
    for (uint16_t y = 0; y < 4; ++y)
        for (uint16_t x = 0; x < 4; ++x) bios.write_pixel(0, x, y, 3);  // the top half of cell 0
    // 100 / 4 is column 25; 197 / 8 is row 24 with 5 left over, which is in the lower half (4 to
    // 7).
    bios.write_pixel(0, 100, 197, 1);  // one pixel in the bottom half of row 24, column 25
    const auto screen = host::capture_terminal_screen(machine);
    ASSERT_TRUE(screen.graphics);
    ASSERT_EQ(screen.cells.size(), size_t(host::GRAPHICS_COLUMNS * host::GRAPHICS_ROWS));
    // The upper half block paints its top half in the foreground colour and leaves the bottom half
    // in the background colour, so one character carries two picture dots.
    EXPECT_EQ(screen.cells[0].character, host::UPPER_HALF_BLOCK);
    EXPECT_NE(screen.cells[0].foreground, 0);
    EXPECT_EQ(screen.cells[0].background, 0);
    EXPECT_EQ(screen.cells[1].foreground, 0);
    const auto& lone = screen.cells[24 * 80 + 25];
    EXPECT_EQ(lone.foreground, 0);
    EXPECT_NE(lone.background, 0) << "a single pixel still shows";
    EXPECT_FALSE(screen.cursor_visible);

    display.refresh(machine);
    const std::string graphics = pty.read_available();
    EXPECT_NE(graphics.find("\x1b[2J"), std::string::npos) << "a new mode starts from a cleared terminal";
    EXPECT_NE(graphics.find("\u2580"), std::string::npos);
    EXPECT_NE(graphics.find("\x1b[?25l"), std::string::npos) << "no text cursor over graphics";

    // 319 / 4 is 79, the last column, which the terminal counts as 80 in row 1.
    bios.write_pixel(0, 319, 0, 2);
    display.refresh(machine);
    const std::string changed = pty.read_available();
    EXPECT_EQ(changed.rfind("\x1b[1;80H", 0), 0u) << changed;
    EXPECT_EQ(changed.find("\x1b[2;"), std::string::npos) << "only the changed cell: " << changed;

    // Mode 1 is 40-column text, so column 39 is the last one.
    ASSERT_TRUE(bios.set_mode(0x01));
    print_at(machine, 0, 39, "Z", 0x02);
    display.refresh(machine);
    const std::string text = pty.read_available();
    EXPECT_NE(text.find("\x1b[2J"), std::string::npos) << "back to text: the picture is cleared";
    EXPECT_NE(text.find("\x1b[0;32;40mZ"), std::string::npos) << text;
    EXPECT_EQ(text.find("\u2580"), std::string::npos);
}

TEST(TerminalDisplay, MonochromeAttributesBecomeTerminalColoursAndUnderline) {
    // No terminal is needed here: the captured cells already hold the translated colours.
    platform::Machine machine(display_config(DisplayAdapter::Mda, Monitor::Mono));
    print_at(machine, 0, 0, "R", 0x70);  // reverse video
    print_at(machine, 0, 1, "U", 0x01);  // underlined
    const auto screen = host::capture_terminal_screen(machine);
    ASSERT_FALSE(screen.graphics);
    ASSERT_EQ(screen.columns, 80);
    EXPECT_EQ(screen.cells[0].character, 'R');
    // Reverse video is dark on light, so the foreground has the lower colour number. The exact
    // shades are left open.
    EXPECT_LT(screen.cells[0].foreground, screen.cells[0].background);
    EXPECT_TRUE(screen.cells[1].underline);
    EXPECT_FALSE(screen.cells[2].underline);
}

TEST(TerminalDisplay, NearestColourFindsThePcColours) {
    struct Case {
        uint32_t rgb;
        uint8_t colour;
    };
    // Six exact PC colours come first, followed by two more and three near misses. F0F0F0 is 15
    // per channel from white but 70 from AAAAAA, so it becomes 15; 0000B0 is 6 from blue, and
    // 00A8A8 is 2 per channel from cyan.
    const Case cases[] = {{0x000000, 0},  {0x0000AA, 1},  {0xAA5500, 6}, {0xAAAAAA, 7},  {0x555555, 8},
                          {0xFFFF55, 14}, {0xFFFFFF, 15}, {0x0000B0, 1}, {0xF0F0F0, 15}, {0x00A8A8, 3}};
    for (const auto& c : cases) EXPECT_EQ(host::nearest_pc_colour(c.rgb), c.colour) << std::hex << c.rgb;
}

TEST(TerminalDisplay, SignalsRestoreTheTerminalAndExitWithTheirCode) {
    const std::pair<int, int> cases[] = {{SIGINT, 130}, {SIGTERM, 143}};
    for (const auto& [signal_number, exit_code] : cases) {
        SCOPED_TRACE(signal_number);
        PseudoTerminal pty;
        ASSERT_TRUE(pty.opened());
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The guard is given no descriptor, so the pseudo-terminal has to be the child's
            // standard output.
            dup2(pty.terminal(), STDOUT_FILENO);
            host::TerminalSignalGuard guard;
            host::TerminalDisplay display(STDOUT_FILENO);
            raise(signal_number);
            _exit(0);  // not reached when the guard works
        }
        pty.close_terminal();
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), exit_code);
        const std::string output = pty.read_available();
        // Nothing was refreshed, so entering and restoring is the whole output. The restore
        // appears once, as the signal ends the process before the display's destructor could send
        // another.
        EXPECT_EQ(output, std::string(host::TERMINAL_ENTER) + std::string(host::TERMINAL_RESTORE));
    }
}

TEST(TerminalDisplay, GuardPutsThePreviousHandlersBack) {
    struct sigaction before {};
    // With a null new action, sigaction just reports the current handler.
    sigaction(SIGINT, nullptr, &before);
    {
        host::TerminalSignalGuard guard;
        struct sigaction during {};
        sigaction(SIGINT, nullptr, &during);
        EXPECT_NE(during.sa_handler, before.sa_handler);
    }
    struct sigaction after {};
    sigaction(SIGINT, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

namespace {

// A program that never ends by itself.
std::filesystem::path write_endless_program() {
    platform::Assembler code;
    auto loop = code.new_label();
    // The program is one jump to itself, so a run ends through an instruction limit or a signal.
    code.bind(loop).jmp(loop);
    platform::MzImage image;
    image.load_image = code.finish();
    image.stack = {uint16_t(image.load_paragraphs()), 0x200};
    image.min_extra_paragraphs = 0x20;
    const auto file = platform::write_mz_image(image).value();
    // The process id keeps test processes that run side by side from overwriting each other's
    // file. The caller removes it.
    const auto path = std::filesystem::temp_directory_path() / ("basrun-endless-" + std::to_string(getpid()) + ".exe");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    return path;
}

struct Finished {
    std::string output;
    // Stays -1 if the child could not be forked, died from a signal or ran out of time.
    int exit_code = -1;
};

// Runs basrun on a pseudo-terminal; `signal_number` (0: none) is sent once the alternate screen
// is on. Gives up after ten seconds.
Finished run_basrun_on_terminal(std::vector<std::string> arguments, int signal_number = 0) {
    Finished result;
    int controller = -1;
    const pid_t child = forkpty(&controller, nullptr, nullptr, nullptr);
    if (child < 0) return result;
    if (child == 0) {
        // The pointers lead into `arguments`, which lives until execv replaces the process. execv
        // needs the list to end with a null pointer.
        std::vector<char*> argv{const_cast<char*>("basrun")};
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        execv(BASRUN_BINARY, argv.data());
        // Reached when execv fails; 127 is the shell's code for a command that could not be run.
        _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool signalled = false;
    char buffer[4096];
    for (;;) {
        pollfd query{controller, POLLIN, 0};
        // The short wait lets the loop come round to check the child and the deadline even when no
        // output arrives.
        if (poll(&query, 1, 20) > 0) {
            const ssize_t count = read(controller, buffer, sizeof buffer);
            if (count > 0) result.output.append(buffer, size_t(count));
        }
        // Searches all output so far, since the sequence may be split over two reads. Signalling
        // before it appears could hit basrun before it is ready to restore anything.
        if (signal_number != 0 && !signalled && result.output.find(host::TERMINAL_ENTER) != std::string::npos) {
            kill(child, signal_number);
            signalled = true;
        }
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            // The child may have written more between the last read and its end, so the rest is
            // drained before the result is judged.
            while (poll(&query, 1, 50) > 0) {
                const ssize_t count = read(controller, buffer, sizeof buffer);
                if (count <= 0) break;
                result.output.append(buffer, size_t(count));
            }
            result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            // SIGKILL cannot be caught, so the wait that follows is sure to end and leaves no
            // zombie process.
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
            ADD_FAILURE() << "basrun did not finish; output so far: " << result.output;
            break;
        }
    }
    close(controller);
    return result;
}

}  // namespace

TEST(TerminalDisplay, BasrunOnATerminalDrawsThereAndLeavesTheLastScreenBehind) {
    const auto result = run_basrun_on_terminal({std::string(BASRUN_SOURCE_DIR) + "/examples/HELLO.EXE"});
    EXPECT_EQ(result.exit_code, 0) << result.output;
    ASSERT_EQ(result.output.rfind(host::TERMINAL_ENTER, 0), 0u) << result.output;
    const size_t restored = result.output.find(host::TERMINAL_RESTORE);
    ASSERT_NE(restored, std::string::npos) << result.output;
    const size_t drawn = result.output.find("Hello from the emulated PC!");
    // If the text were not found, `drawn` would be npos, the largest size_t, and this check would
    // fail as well.
    EXPECT_LT(drawn, restored) << "drawn in the alternate screen first";
    EXPECT_NE(result.output.find("Hello from the emulated PC!", restored), std::string::npos)
        << "and left on the normal screen";
}

TEST(TerminalDisplay, BasrunRestoresTheTerminalBeforeItsErrorMessage) {
    const auto program = write_endless_program();
    // The limit of 100000 instructions turns the endless program into a failed run, which exits
    // with 2 and prints a message.
    const auto result = run_basrun_on_terminal({"--deterministic", "--max-instructions", "100000", program.string()});
    EXPECT_EQ(result.exit_code, 2);
    const size_t restored = result.output.find(host::TERMINAL_RESTORE);
    const size_t message = result.output.find("basrun:");
    ASSERT_NE(restored, std::string::npos) << result.output;
    ASSERT_NE(message, std::string::npos) << result.output;
    // A message printed earlier would vanish with the alternate screen.
    EXPECT_LT(restored, message);
    std::filesystem::remove(program);
}

TEST(TerminalDisplay, BasrunInterruptedRestoresTheTerminal) {
    const auto program = write_endless_program();
    // No instruction limit is passed here, so the signal is what ends the run: 128 + 2 and 128 +
    // 15.
    for (const auto& [signal_number, exit_code] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
        SCOPED_TRACE(signal_number);
        const auto result = run_basrun_on_terminal({program.string()}, signal_number);
        EXPECT_EQ(result.exit_code, exit_code);
        EXPECT_TRUE(ends_with(result.output, host::TERMINAL_RESTORE)) << result.output;
    }
    std::filesystem::remove(program);
}
