// basrun on a pseudo-terminal as a person uses it: keys typed at the terminal reach the program
// as the emulated keyboard's, Ctrl-C is Ctrl-Break rather than the end of basrun, and the
// terminal's settings come back however basrun ends.

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <string_view>
#include <thread>

#include "host/terminal_display.h"

using namespace basrun;

namespace {

struct Session {
    std::string output;
    int exit_code = -1;
    bool cooked_after = false;  // the terminal in line mode with echo once basrun had gone
};

// Runs examples/KEYECHO.EXE (it types back each key until Enter or an extended key) on a pseudo-terminal. Once the
// alternate screen is on, `typed` is written to the terminal, then `signal_number` is sent if
// not 0. Gives up after ten seconds.
Session type_at_basrun(std::string_view typed, int signal_number = 0) {
    Session session;
    int controller = -1;
    const pid_t child = forkpty(&controller, nullptr, nullptr, nullptr);
    if (child < 0) return session;
    if (child == 0) {
        const std::string program = std::string(BASRUN_SOURCE_DIR) + "/examples/KEYECHO.EXE";
        execl(BASRUN_BINARY, "basrun", program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool typed_yet = false;
    char buffer[4096];
    for (;;) {
        pollfd query{controller, POLLIN, 0};
        if (poll(&query, 1, 20) > 0) {
            const ssize_t count = read(controller, buffer, sizeof buffer);
            if (count > 0) session.output.append(buffer, size_t(count));
        }
        if (!typed_yet && session.output.find(host::TERMINAL_ENTER) != std::string::npos) {
            // The keyboard goes raw just after the screen comes up.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            EXPECT_EQ(write(controller, typed.data(), typed.size()), ssize_t(typed.size()));
            if (signal_number != 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                kill(child, signal_number);
            }
            typed_yet = true;
        }
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            while (poll(&query, 1, 50) > 0) {
                const ssize_t count = read(controller, buffer, sizeof buffer);
                if (count <= 0) break;
                session.output.append(buffer, size_t(count));
            }
            session.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            termios settings{};
            session.cooked_after = tcgetattr(controller, &settings) == 0 && (settings.c_lflag & ICANON) &&
                                   (settings.c_lflag & ECHO) && (settings.c_lflag & ISIG);
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
            ADD_FAILURE() << "basrun did not finish; output so far: " << session.output;
            break;
        }
    }
    close(controller);
    return session;
}

// What basrun leaves on the normal screen: the program's last screen as text.
std::string farewell(const Session& session) {
    const size_t restored = session.output.rfind(host::TERMINAL_RESTORE);
    return restored == std::string::npos ? std::string() : session.output.substr(restored);
}

}  // namespace

TEST(TerminalKeyboard, KeysTypedAtTheTerminalReachTheProgram) {
    // a, b, Ctrl-C (Ctrl-Break, which DOS reads as the character 03h, a heart on the screen), c,
    // and the Up key's sequence, whose first byte 00h ends the program.
    const Session session = type_at_basrun(
        "ab\x03"
        "c\x1b[A");
    EXPECT_EQ(session.exit_code, 0) << "Ctrl-C did not end basrun; Up ended the program\n" << session.output;
    EXPECT_NE(farewell(session).find("ab\u2665c"), std::string::npos) << session.output;
    EXPECT_TRUE(session.cooked_after) << "the terminal's settings came back";
}

TEST(TerminalKeyboard, ASignalStillRestoresTheTerminal) {
    const Session session = type_at_basrun("x", SIGTERM);
    EXPECT_EQ(session.exit_code, 128 + SIGTERM) << session.output;
    EXPECT_TRUE(session.cooked_after) << "raw mode ended with the process";
}

TEST(TerminalKeyboard, CtrlBackslashQuitsAndRestoresTheTerminal) {
    const Session session = type_at_basrun("x\x1c");
    EXPECT_EQ(session.exit_code, 128 + SIGQUIT) << session.output;
    EXPECT_TRUE(session.cooked_after);
    EXPECT_NE(farewell(session).size(), 0u) << "the screen was restored too";
}
