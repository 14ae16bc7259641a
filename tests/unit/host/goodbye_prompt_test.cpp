// The goodbye prompt after an untrapped error appears only when neither
// standard input nor standard output is redirected: basrun itself, run on a
// pseudo-terminal and on pipes. In real time with nothing that could answer it,
// the prompt ends the run as every key wait does.

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "abi/routines.h"
#include "host/program_runner.h"
#include "platform/machine.h"
#include "support/module_image.h"

using namespace basrun::testing;

namespace {

// A program that raises error 5 and so ends with its message and the goodbye
// prompt.
BuiltImage failing_program() {
    ModuleSource main;
    main.code = [](ModuleCode& m) { m.call(basrun::abi::routine::ILLEGAL_FUNCTION_269); };
    return build_module_image({main});
}

std::filesystem::path write_failing_program() {
    const auto image = failing_program();
    const auto path = std::filesystem::temp_directory_path() / ("basrun-goodbye-" + std::to_string(getpid()) + ".exe");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.file.data()), std::streamsize(image.file.size()));
    return path;
}

struct Finished {
    std::string output;
    int exit_code = -1;
};

// Reads everything the child writes to `fd`, answering the goodbye prompt with
// Enter. A key typed before the prompt flushes the keyboard is lost, as on the
// real machine, so Enter is pressed again until the program has gone.
Finished collect(int fd, pid_t child, int answer_fd) {
    Finished result;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    auto last_answer = std::chrono::steady_clock::time_point{};
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) > 0) {
            char buffer[512];
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n <= 0) break;
            result.output.append(buffer, size_t(n));
        }
        const auto now = std::chrono::steady_clock::now();
        if (answer_fd >= 0 && result.output.find("goodbye") != std::string::npos &&
            now - last_answer > std::chrono::milliseconds(200)) {
            const char enter = '\r';
            EXPECT_EQ(write(answer_fd, &enter, 1), 1);
            last_answer = now;
        }
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            // drain what is left
            char buffer[512];
            pollfd q{fd, POLLIN, 0};
            while (poll(&q, 1, 50) > 0) {
                const ssize_t n = read(fd, buffer, sizeof buffer);
                if (n <= 0) break;
                result.output.append(buffer, size_t(n));
            }
            return result;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
            ADD_FAILURE() << "basrun did not finish; output so far: " << result.output;
            return result;
        }
    }
    int status = 0;
    waitpid(child, &status, 0);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

TEST(GoodbyePrompt, ShownOnATerminalAndAnsweredByAKey) {
    const auto program = write_failing_program();
    int master = -1;
    const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        execl(BASRUN_BINARY, "basrun", program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    const auto result = collect(master, child, master);
    close(master);
    std::filesystem::remove(program);
    EXPECT_EQ(result.exit_code, 0) << result.output;
    EXPECT_NE(result.output.find("Illegal function call"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("Press enter and say goodbye.   "), std::string::npos) << result.output;
}

TEST(GoodbyePrompt, NotShownWhenOutputIsRedirected) {
    const auto program = write_failing_program();
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(pipe_fds[1], 1);
        close(pipe_fds[0]);
        execl(BASRUN_BINARY, "basrun", "--deterministic", program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipe_fds[1]);
    const auto result = collect(pipe_fds[0], child, -1);
    close(pipe_fds[0]);
    std::filesystem::remove(program);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_NE(result.output.find("Illegal function call"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("goodbye"), std::string::npos) << result.output;
}

// In-process, in real time on a host clock that moves only when the machine sleeps, with no
// terminal and no key script: the prompt is shown and the wait gives up at once.
TEST(GoodbyePrompt, InRealTimeWithNothingToAnswerItTheRunEndsWithExitCodeThree) {
    constexpr uint64_t HOST_SECONDS = 10;
    basrun::host::RunOptions options;
    options.clock_mode = basrun::platform::ClockMode::RealTime;
    std::string console;
    options.console_output = [&](std::span<const uint8_t> bytes) { console.append(bytes.begin(), bytes.end()); };
    uint64_t host_ns = 0;
    options.configure_machine = [&](basrun::platform::MachineConfig& config) {
        config.host_clock = [&] { return host_ns; };
        config.host_sleep = [&](uint64_t ns) {
            host_ns += ns;
            // A wait that never ends would hold the test for ever.
            if (host_ns > HOST_SECONDS * 1'000'000'000) throw std::runtime_error("the goodbye prompt kept waiting");
        };
    };
    const auto image = failing_program();
    const auto report = basrun::host::run_image(image.file, "C:\\FAIL.EXE", options);
    EXPECT_EQ(report.exit_code, basrun::host::EXIT_NO_MORE_KEYS) << report.error;
    EXPECT_NE(report.error.find("the program waits for a key, and nothing can type one"), std::string::npos)
        << report.error;
    EXPECT_NE(console.find("Illegal function call"), std::string::npos) << console;
    EXPECT_NE(console.find("Press enter and say goodbye.   "), std::string::npos) << console;
}

}  // namespace
