// SIGINT and SIGTERM under a guard, each in a child process of its own.

#include "host/signal_guard.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <string>
#include <string_view>

#include "host/output_buffer.h"
#include "host/standard_handles.h"

using namespace basrun::host;

namespace {

// The span borrows the text's memory, so the text must outlive it.
std::span<const uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

struct Ended {
    // The raw status from waitpid. It tells an exit from a death by signal only through the WIF...
    // macros.
    int status = 0;
    std::string written;  // what reached the held output's pipe
};

// A child holds `text` back for a pipe, puts up its guards and raises the signal.
template <typename Guards>
Ended raise_in_child(int signal_number, std::string_view text, Guards guards) {
    int fds[2] = {-1, -1};
    EXPECT_EQ(::pipe(fds), 0);
    // The signal ends the process that raises it, so it is raised in a child and the test process
    // lives on to look at the result.
    const pid_t child = fork();
    EXPECT_GE(child, 0);
    if (child == 0) {
        ::close(fds[0]);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);  // where the terminal would be restored
        // The clock stands still at 0, so passing time cannot be what sends the held text out.
        OutputBuffer buffer([] { return uint64_t(0); });
        buffer.hold(descriptor_writer(fds[1]))(bytes_of(text));
        guards(buffer, [signal_number] { raise(signal_number); });
        // _exit skips the cleanup of the test program copied by fork. Its status 0 matches none of
        // the endings the tests expect.
        _exit(0);  // not reached when the guard works
    }
    ::close(fds[1]);
    Ended ended;
    // Waiting before reading works because the text is a few bytes and fits in the pipe. A text
    // larger than the pipe's capacity would block the child and this wait with it.
    EXPECT_EQ(waitpid(child, &ended.status, 0), child);
    char chunk[256];
    // The loop ends when read returns 0, which needs every write end closed: the parent's above
    // and the child's by its end.
    for (ssize_t got; (got = ::read(fds[0], chunk, sizeof chunk)) > 0;) ended.written.append(chunk, size_t(got));
    ::close(fds[0]);
    return ended;
}

TEST(SignalGuard, HeldOutputIsWrittenThenTheSignalEndsTheProcessAsChosen) {
    for (const int signal_number : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal_number);
        const auto as_signal = raise_in_child(signal_number, "held", [](OutputBuffer& held, auto raise_now) {
            SignalGuard guard(SignalEnding::AsTheSignal, &held);
            raise_now();
        });
        ASSERT_TRUE(WIFSIGNALED(as_signal.status)) << "killed by the signal, as without a guard";
        EXPECT_EQ(WTERMSIG(as_signal.status), signal_number);
        EXPECT_EQ(as_signal.written, "held");

        const auto terminal = raise_in_child(signal_number, "held", [](OutputBuffer& held, auto raise_now) {
            SignalGuard guard(SignalEnding::RestoreTerminal, &held);
            raise_now();
        });
        ASSERT_TRUE(WIFEXITED(terminal.status));
        // The shell's convention for a death by signal: 130 for SIGINT (2), 143 for SIGTERM (15).
        EXPECT_EQ(WEXITSTATUS(terminal.status), 128 + signal_number);
        EXPECT_EQ(terminal.written, "held");
    }
}

TEST(SignalGuard, TheOuterGuardCountsAgainOnceTheInnerOneIsGone) {
    const auto ended = raise_in_child(SIGTERM, "outer", [](OutputBuffer& held, auto raise_now) {
        SignalGuard outer(SignalEnding::RestoreTerminal, &held);
        { SignalGuard inner(SignalEnding::AsTheSignal, nullptr); }
        // The inner guard had no buffer and another ending. Exit code 143 together with the
        // written text shows that both of the outer guard's settings are in force again.
        raise_now();
    });
    ASSERT_TRUE(WIFEXITED(ended.status));
    EXPECT_EQ(WEXITSTATUS(ended.status), 128 + SIGTERM);
    EXPECT_EQ(ended.written, "outer");
}

}  // namespace
