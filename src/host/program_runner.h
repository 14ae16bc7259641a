#pragma once
// Runs one executable image on a fresh emulated PC, the way basrun does for a user.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/headless_display.h"
#include "host/key_script.h"
#include "host/standard_handles.h"
#include "platform/clock.h"
#include "platform/devices/video/display_config.h"
#include "platform/dos/environment_block.h"
#include "platform/real_time_pacer.h"

namespace basrun::platform {
class Machine;
struct MachineConfig;
struct RunOutcome;
}  // namespace basrun::platform
namespace basrun::core {
class Runtime;
}
namespace basrun::runtime {
class RuntimeModule;
}

namespace basrun::host {

class OutputBuffer;
class SignalGuard;
class TerminalDisplay;
class TerminalKeyboard;
class WindowDisplay;

struct DriveMapping {
    char letter = 'C';
    std::filesystem::path folder;
};

struct RunOptions {
    platform::ClockMode clock_mode = platform::ClockMode::RealTime;
    std::vector<DriveMapping> drives;    // the only drives DOS has (basrun gives C: = its folder)
    std::vector<std::string> arguments;  // the program's command tail
    // The DOS environment's NAME=value strings; the host's own stay out unless put here.
    std::vector<std::string> environment = platform::default_environment();
    uint64_t instruction_limit = 0;  // 0: none
    // Where DOS's CON output goes instead of the emulated screen (tests capture it here); empty:
    // the screen, through the video BIOS's teletype.
    std::function<void(std::span<const uint8_t>)> console_output;
    // The host's own standard handles behind DOS handles 0-2 (a terminal is CON, anything else
    // a redirection); they replace what configure_machine put there. What the program writes to them is held back (output_buffer.h) and flushed before
    // input is read, before a host file operation, when it has waited 50 ms of host time (the
    // machine's host_clock), and when the run ends. In real time a terminal on standard input is
    // the keyboard. Off: everything is CON and only the key script types, as the tests want.
    bool use_host_handles = false;
    HostDescriptors host_descriptors;
    // Redirected standard input passes its bytes unchanged; otherwise a lone LF arrives as CR LF.
    bool stdin_binary = false;
    // Typed on the emulated keyboard from the start (--keys, --keys-file); given, the keyboard is
    // standard input whatever the host's is, and the terminal types nothing.
    std::optional<std::vector<KeyEvent>> key_script;
    // The display hardware, how the screen is shown while the program runs, and what of it is
    // written to files at exit.
    platform::DisplayConfig display_hardware;
    DisplayMode display = DisplayMode::Headless;
    ExitCapture exit_capture;
    // What stands on the cables of LPT1-LPT3 (host_printer.h): a host file the printer's bytes
    // are appended to, "-" for standard error, or nothing (empty): printing there times out.
    std::array<std::string, 3> printers;
    // Last word on the machine before it is built (tests choose DOS versions, hardware).
    std::function<void(platform::MachineConfig&)> configure_machine;
};

// Exit codes of basrun itself, beside the program's own DOS exit code.
constexpr int EXIT_BASRUN_FAILURE = 2;
// The program waited for a key when nothing could type one any more.
constexpr int EXIT_NO_MORE_KEYS = 3;

struct RunReport {
    int exit_code = 0;
    std::string error;  // empty when the program ran to its end
};

// One machine with one program on it, and the run-time module when the program is a compiled
// BASIC program. Tests keep the session to look at the machine after the run.
class Session {
public:
    explicit Session(const RunOptions& options);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    platform::Machine& machine() { return *m_machine; }
    // The run-time module of the program running, once the loader brought it in.
    runtime::RuntimeModule* module() { return m_module.get(); }
    core::Runtime* runtime();
#if BASRUN_WINDOW
    // The window of --display window; nothing before it opened, or when it could not.
    WindowDisplay* window() { return m_window.get(); }
#endif

    // Loads an executable image; the error message when it cannot be run.
    std::optional<std::string> load(std::span<const uint8_t> file, const std::string& dos_path);
    // Puts the run-time module in memory by itself and points the CPU at its stand-alone entry.
    void load_runtime_module_alone();
    RunReport run();

private:
    void schedule_terminal_refresh();
    void schedule_output_flush();
    void schedule_terminal_keys();
    void open_window();
    void schedule_window();
    void window_closed();
    // What the run came to, once the window was closed during it.
    RunReport window_closed_report(const platform::RunOutcome& outcome);

    RunOptions m_options;
    // Outlives the machine, whose handles write into it.
    std::unique_ptr<OutputBuffer> m_output;
    std::unique_ptr<platform::Machine> m_machine;
    std::unique_ptr<runtime::RuntimeModule> m_module;
    // What SIGINT, SIGQUIT and SIGTERM do: write out held output, put back a raw keyboard's
    // settings, and with the terminal front-end restore the terminal. The display goes first at destruction, so the terminal is restored
    // while a signal would still restore it too.
    std::unique_ptr<SignalGuard> m_signal_guard;
    std::unique_ptr<TerminalDisplay> m_terminal;
    std::unique_ptr<TerminalKeyboard> m_terminal_keyboard;
    platform::RealTimePacer::HostClock m_host_clock;
#if BASRUN_WINDOW
    std::unique_ptr<WindowDisplay> m_window;
    uint64_t m_window_drawn_ns = 0;
#endif
    std::string m_window_error;  // why the window asked for is not there
};

// The DOS path under which a host file appears: "C:\GAMES\SPACE.EXE" when the file lies in the
// folder of drive C:, otherwise the file's name on the first drive ("C:\SPACE.EXE").
std::string dos_path_for(const std::filesystem::path& file, const std::vector<DriveMapping>& drives);

// Never throws for anything the file or the program can cause.
RunReport run_image(std::span<const uint8_t> file, const std::string& dos_path, const RunOptions& options);
RunReport run_file(const std::filesystem::path& file, const RunOptions& options);
// The run-time module started by itself: its banner and exit code 1.
RunReport run_runtime_module_alone(const RunOptions& options);

// Writes the listing of an image file to `out` (image_listing.h); an error message when it is no
// image.
std::optional<std::string> disassemble_file(const std::filesystem::path& file, std::string& out);

}  // namespace basrun::host
