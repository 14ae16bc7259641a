#include "host/signal_guard.h"

#include <unistd.h>

#include <atomic>

#include "host/output_buffer.h"
#include "host/terminal_display.h"

namespace basrun::host {

namespace {

// What the handler of the innermost guard does; only a signal handler needs it global.
std::atomic<SignalEnding> g_ending = SignalEnding::AsTheSignal;
std::atomic<OutputBuffer*> g_held = nullptr;
std::atomic<bool> g_graceful = false;
// The signal that asked the run to stop; 0 while none did.
std::atomic<int> g_stop_request = 0;
// How many BlockingReads are in progress.
std::atomic<int> g_blocking_reads = 0;

// Written only while no signal is handled.
struct SavedTerminal {
    volatile sig_atomic_t saved = 0;
    int descriptor = -1;
    termios settings{};
};
SavedTerminal g_saved_terminal;

// Only async-signal-safe calls: the held bytes' writes, one write of a constant, tcsetattr, then
// _exit or the signal once more with its default action, delivered as the handler returns.
void end_now(int signal_number) {
    if (OutputBuffer* held = g_held.load()) held->flush_from_signal();
    const SignalEnding ending = g_ending.load();
    if (ending == SignalEnding::RestoreTerminal) {
        ssize_t written = write(STDOUT_FILENO, TERMINAL_RESTORE.data(), TERMINAL_RESTORE.size());
        (void)written;
    }
    if (g_saved_terminal.saved) tcsetattr(g_saved_terminal.descriptor, TCSANOW, &g_saved_terminal.settings);
    if (ending != SignalEnding::AsTheSignal) _exit(128 + signal_number);
    signal(signal_number, SIG_DFL);
    raise(signal_number);
}

void end_on_signal(int signal_number) {
    int none = 0;
    if (g_graceful.load() && g_blocking_reads.load() == 0 && g_stop_request.compare_exchange_strong(none, signal_number))
        return;
    end_now(signal_number);
}

}  // namespace

SignalGuard::SignalGuard(SignalEnding ending, OutputBuffer* held)
    : m_previous_ending(g_ending.exchange(ending)),
      m_previous_held(g_held.exchange(held)),
      m_previous_graceful(g_graceful.exchange(false)) {
    struct sigaction action {};
    action.sa_handler = end_on_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &m_previous_interrupt);
    sigaction(SIGTERM, &action, &m_previous_terminate);
    sigaction(SIGQUIT, &action, &m_previous_quit);
}

SignalGuard::~SignalGuard() {
    sigaction(SIGINT, &m_previous_interrupt, nullptr);
    sigaction(SIGTERM, &m_previous_terminate, nullptr);
    sigaction(SIGQUIT, &m_previous_quit, nullptr);
    g_held.store(m_previous_held);
    g_ending.store(m_previous_ending);
    g_graceful.store(m_previous_graceful);
}

void SignalGuard::stop_gracefully() { g_graceful.store(true); }

const std::atomic<int>& SignalGuard::stop_request() const { return g_stop_request; }

void SignalGuard::end_as_signalled() {
    const int signal_number = g_stop_request.load();
    g_graceful.store(false);
    end_now(signal_number);
    _exit(128 + signal_number);
}

BlockingRead::BlockingRead() {
    g_blocking_reads.fetch_add(1);
    // A request that came just before would wait with the read.
    if (const int signal_number = g_stop_request.load()) end_now(signal_number);
}

BlockingRead::~BlockingRead() { g_blocking_reads.fetch_sub(1); }

void remember_terminal_settings(int descriptor, const termios& settings) {
    g_saved_terminal.saved = 0;
    g_saved_terminal.descriptor = descriptor;
    g_saved_terminal.settings = settings;
    g_saved_terminal.saved = 1;
}

void forget_terminal_settings() { g_saved_terminal.saved = 0; }

}  // namespace basrun::host
