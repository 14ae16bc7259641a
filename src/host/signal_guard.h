#pragma once
// While a guard lives, SIGINT, SIGQUIT and SIGTERM first write out the output the session holds
// back (output_buffer.h) and put back the terminal settings a raw-mode keyboard remembered, then
// end the process:
//   RestoreTerminal  also restore the terminal on standard output, where the terminal front-end
//                    draws, and exit with 128 + the signal (130 for Ctrl-C);
//   RestoreSettings  exit with 128 + the signal: standard output is no terminal of basrun's;
//   AsTheSignal      by the signal itself, as without the guard.
// The previous handlers come back at destruction. A signal handler reaches nothing but globals,
// so the guard keeps what its handler needs in the one place this process has for it; guards
// nest, the innermost one counts.
//
// With stop_gracefully(), the first signal only asks the run to stop (stop_request() holds its
// number), so that the program's files are flushed and closed before end_as_signalled() ends
// the process as above; a second signal ends it at once. So does the first one while the run is
// blocked in a host read (BlockingRead), which would never come back to see the request; what
// DOS wrote is in its host files already, and the held output goes out with the signal.

#include <signal.h>
#include <termios.h>

#include <atomic>
#include <cstdint>

namespace basrun::host {

class OutputBuffer;

enum class SignalEnding : uint8_t { RestoreTerminal, RestoreSettings, AsTheSignal };

class SignalGuard {
public:
    explicit SignalGuard(SignalEnding ending, OutputBuffer* held = nullptr);
    ~SignalGuard();
    SignalGuard(const SignalGuard&) = delete;
    SignalGuard& operator=(const SignalGuard&) = delete;

    void stop_gracefully();
    const std::atomic<int>& stop_request() const;
    // The held output, the terminal settings, then the ending of the signal that stopped the run.
    [[noreturn]] void end_as_signalled();

private:
    struct sigaction m_previous_interrupt {};
    struct sigaction m_previous_terminate {};
    struct sigaction m_previous_quit {};
    SignalEnding m_previous_ending;
    OutputBuffer* m_previous_held;
    bool m_previous_graceful;
};

// Marks a read of a host descriptor that may wait for ever (a pipe that stays open).
class BlockingRead {
public:
    BlockingRead();
    ~BlockingRead();
    BlockingRead(const BlockingRead&) = delete;
    BlockingRead& operator=(const BlockingRead&) = delete;
};

// The settings a terminal in raw mode had before (TerminalKeyboard), for the signal handler to
// put back.
void remember_terminal_settings(int descriptor, const termios& settings);
void forget_terminal_settings();

}  // namespace basrun::host
