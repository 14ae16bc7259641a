#include "host/program_runner.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>

#include <unistd.h>

#include "abi/conventions.h"
#include "core/runtime.h"
#include "host/flushing_drive.h"
#include "host/host_printer.h"
#include "host/image_listing.h"
#include "host/output_buffer.h"
#include "host/redirected_input.h"
#include "host/signal_guard.h"
#include "host/standard_handles.h"
#include "host/terminal_display.h"
#include "host/terminal_keyboard.h"
#if BASRUN_WINDOW
#include "host/window_display.h"
#endif
#include "platform/bios/video_bios.h"
#include "platform/cpu/cpu.h"
#include "platform/devices/keyboard8042.h"
#include "platform/dos/dos_kernel.h"
#include "platform/dos/host_folder_drive.h"
#include "platform/key_typist.h"
#include "platform/loader/mz_image.h"
#include "platform/loader/program_loader.h"
#include "platform/machine.h"
#include "platform/video/renderer.h"
#include "runtime/runtime_module.h"

namespace basrun::host {

namespace {

// An executable larger than conventional memory cannot be a DOS program; reading stops there.
constexpr std::streamsize MAX_PROGRAM_FILE = 1 << 20;

std::optional<std::vector<uint8_t>> read_file(const std::filesystem::path& file, std::string& error) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        error = std::filesystem::exists(file, ec) ? "not a regular file" : "no such file";
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "cannot open the file";
        return std::nullopt;
    }
    std::vector<uint8_t> bytes;
    char buffer[65536];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        bytes.insert(bytes.end(), buffer, buffer + in.gcount());
        if (std::streamsize(bytes.size()) > MAX_PROGRAM_FILE) {
            error = "too large for a DOS program";
            return std::nullopt;
        }
    }
    return bytes;
}

std::string upper_dos_name(std::string name) {
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return name;
}

// The colour of graphics-mode characters CON writes (text modes keep the cell's attribute).
constexpr uint8_t CON_TELETYPE_COLOUR = 0x07;

// How often, in virtual time, held output is checked for having waited long enough.
constexpr platform::Clocks OUTPUT_FLUSH_CHECK_INTERVAL = platform::clocks_from_ms(10);

// How long a program has, once its window is closed, to end on the Ctrl-Break that closing
// typed, in virtual time.
constexpr platform::Clocks WINDOW_CLOSE_GRACE = platform::clocks_from_ms(2000);

// Ends the run when that time is up. No std::exception: it passes the machine's own handlers
// and reaches Session::run.
struct WindowCloseGraceOver {};

}  // namespace

std::string dos_path_for(const std::filesystem::path& file, const std::vector<DriveMapping>& drives) {
    std::error_code ec;
    const auto absolute = std::filesystem::weakly_canonical(file, ec);
    for (const auto& drive : drives) {
        const auto root = std::filesystem::weakly_canonical(drive.folder, ec);
        const auto relative = absolute.lexically_relative(root);
        if (!relative.empty() && *relative.begin() != "..") {
            std::string path = fmt::format("{}:", drive.letter);
            for (const auto& part : relative) path += "\\" + upper_dos_name(part.string());
            return path;
        }
    }
    const char letter = drives.empty() ? 'C' : drives.front().letter;
    return fmt::format("{}:\\{}", letter, upper_dos_name(file.filename().string()));
}

Session::Session(const RunOptions& options) : m_options(options) {
    platform::MachineConfig config;
    config.clock_mode = options.clock_mode;
    // CON writes on the emulated screen through the video BIOS, as DOS does, whichever
    // front-end shows that screen (or none does); a test may take it for itself.
    config.console_output = options.console_output;
    if (!config.console_output) {
        config.console_output = [this](std::span<const uint8_t> bytes) {
            for (const uint8_t byte : bytes) m_machine->video_bios().teletype(byte, CON_TELETYPE_COLOUR);
        };
    }
    config.display = options.display_hardware;
    if (options.configure_machine) options.configure_machine(config);
    m_host_clock = config.host_clock ? config.host_clock : platform::host_monotonic_ns;
    m_output = std::make_unique<OutputBuffer>(m_host_clock);
    bool output_held = false;
    const auto& host = options.host_descriptors;
    if (options.use_host_handles) {
        config.standard_handles = detect_standard_handles(host);
        output_held = config.standard_handles[platform::StandardStream::Output].write ||
                      config.standard_handles[platform::StandardStream::Error].write;
        hold_standard_output(config.standard_handles, *m_output);
        auto& input = config.standard_handles[platform::StandardStream::Input];
        if (options.key_script) {
            input = {};
        } else if (input.read && !options.stdin_binary) {
            input.read = dos_text_reader(std::move(input.read));
        }
    }
    for (size_t printer = 0; printer < options.printers.size(); ++printer) {
        if (options.printers[printer].empty()) continue;
        config.printers[printer] = std::make_shared<HostPrinter>(options.printers[printer], *m_output);
        output_held = true;
    }
    m_machine = std::make_unique<platform::Machine>(config);
    const bool terminal_types = options.use_host_handles && !options.key_script &&
                                options.clock_mode == platform::ClockMode::RealTime && is_terminal(host.input);
    if (options.display == DisplayMode::Terminal) {
        m_signal_guard = std::make_unique<TerminalSignalGuard>(m_output.get());
        m_terminal = std::make_unique<TerminalDisplay>(STDOUT_FILENO);
        schedule_terminal_refresh();
    } else if (terminal_types) {
        m_signal_guard = std::make_unique<SignalGuard>(SignalEnding::RestoreSettings, m_output.get());
    } else if (options.use_host_handles || output_held) {
        m_signal_guard = std::make_unique<SignalGuard>(SignalEnding::AsTheSignal, m_output.get());
    }
    if (m_signal_guard) {
        m_signal_guard->stop_gracefully();
        m_machine->watch_stop_request(m_signal_guard->stop_request());
    }
    if (output_held) schedule_output_flush();
    for (const auto& drive : options.drives) {
        m_machine->dos().drives().attach(
            drive.letter, flushing_drive(std::make_unique<platform::HostFolderDrive>(drive.folder), *m_output));
    }
    if (options.key_script) type_key_events(m_machine->typist(), *options.key_script);
    if (terminal_types) {
        m_terminal_keyboard = std::make_unique<TerminalKeyboard>(host.input);
        // A person's keys go in as soon as the buffer takes them.
        m_machine->typist().set_interval(0);
        m_machine->typist().set_live(true);
        schedule_terminal_keys();
    }
    if (options.display == DisplayMode::Window) open_window();
    // A compiled BASIC program brings the run-time module in before its first instruction.
    m_machine->loader().set_runtime_module_hook([this](platform::Cpu&, const platform::LoadedProgram& program) {
        m_module = std::make_unique<runtime::RuntimeModule>(*m_machine);
        m_module->bind_program(program);
    });
}

Session::~Session() = default;

core::Runtime* Session::runtime() { return m_module ? &m_module->runtime() : nullptr; }

void Session::schedule_terminal_refresh() {
    m_machine->scheduler().schedule_in(
        TERMINAL_REFRESH_INTERVAL,
        [this] {
        // The terminal may be a redirected standard output as well (--display terminal).
        m_output->flush();
        m_terminal->refresh(*m_machine);
        schedule_terminal_refresh();
        },
        "terminal refresh");
}

// The check reads the host clock, as the delay is host time; virtual time only says when to look.
void Session::schedule_output_flush() {
    m_machine->scheduler().schedule_in(
        OUTPUT_FLUSH_CHECK_INTERVAL,
        [this] {
        m_output->flush_when_due();
        schedule_output_flush();
        },
        "output flush");
}

void Session::schedule_terminal_keys() {
    m_machine->scheduler().schedule_in(
        platform::clocks_from_ms(TERMINAL_KEY_POLL_MS),
        [this] {
        // Whatever the person answers, they have seen what came before.
        m_output->flush();
        m_terminal_keyboard->poll(m_machine->typist());
        schedule_terminal_keys();
        },
        "terminal keys");
}

#if BASRUN_WINDOW
void Session::open_window() {
    m_window = WindowDisplay::open(m_window_error);
    if (!m_window) return;
    // The window's keys may come at any time, however long it was silent.
    m_machine->typist().set_live(true);
    schedule_window();
}

void Session::schedule_window() {
    m_machine->scheduler().schedule_in(
        WINDOW_POLL_INTERVAL,
        [this] {
        if (m_window->poll(m_machine->keyboard())) {
            window_closed();
            return;
        }
        // Virtual time may run far ahead of the host's: the picture follows the host's clock.
        const uint64_t now_ns = m_host_clock();
        if (now_ns - m_window_drawn_ns >= WINDOW_FRAME_NS) {
            m_window_drawn_ns = now_ns;
            m_window->show(platform::render_display(m_machine->video(), m_machine->scheduler().now()));
        }
        schedule_window();
        },
        "window");
}

// The program ends as Ctrl-Break ends it, closing its files; a key wait after that (the goodbye
// prompt) ends the run, as nothing can type any more. The break goes straight to the keyboard,
// as the key's would: a full BIOS buffer does not hold it back.
void Session::window_closed() {
    m_machine->typist().set_live(false);
    m_machine->keyboard().type(platform::keystroke_scan_codes(*named_key("Break")));
    m_machine->scheduler().schedule_in(
        WINDOW_CLOSE_GRACE, [] { throw WindowCloseGraceOver{}; }, "window close grace");
}

RunReport Session::window_closed_report(const platform::RunOutcome& outcome) {
    if (outcome.reason == platform::StopReason::Exited) return {outcome.exit_code, {}};
    if (outcome.reason == platform::StopReason::NoMoreKeys && m_module && m_module->program_end.ending())
        return {abi::EXIT_NORMAL, {}};
    return {EXIT_BASRUN_FAILURE, "the window was closed, and the program did not end on Ctrl-Break"};
}
#else
void Session::open_window() { m_window_error = "this basrun was built without window support"; }
#endif

std::optional<std::string> Session::load(std::span<const uint8_t> file, const std::string& dos_path) {
    platform::LoadRequest request;
    request.file = file;
    request.program_path = dos_path;
    request.arguments = m_options.arguments;
    request.environment = m_options.environment;
#if BASRUN_WINDOW
    if (m_window) m_window->set_program(dos_path);
#endif
    auto loaded = m_machine->loader().load(request);
    if (!loaded) return loaded.error().message;
    try {
        m_machine->loader().start(m_machine->cpu(), loaded.value());
    } catch (const std::runtime_error& error) {
        return std::string(error.what());
    }
    return std::nullopt;
}

void Session::load_runtime_module_alone() {
    m_module = std::make_unique<runtime::RuntimeModule>(*m_machine);
    m_module->enter_standalone();
}

RunReport Session::run() {
    if (!m_window_error.empty()) return {EXIT_BASRUN_FAILURE, m_window_error};
    platform::RunOutcome outcome{platform::StopReason::InternalError, 0, {}};
    try {
        outcome = m_machine->run(m_options.instruction_limit);
    } catch (const WindowCloseGraceOver&) {
        // The closed window's report below says what came of the run.
    }
    // However the run stopped, what the program wrote to its files reaches them.
    if (outcome.reason != platform::StopReason::Exited && m_module) m_module->close_files_after_stop();
    // Whatever comes next (basrun's own messages, the terminal's farewell) follows the output.
    m_output->flush();
    std::fflush(stdout);
    if (m_terminal_keyboard) m_terminal_keyboard->restore();
    if (m_terminal) {
        m_terminal->refresh(*m_machine);
        m_terminal->restore(screen_text_to_last_row(m_machine->video()));
    }
#if BASRUN_WINDOW
    if (m_window && !m_window->closed())
        m_window->show(platform::render_display(m_machine->video(), m_machine->scheduler().now()));
#endif
    if (auto error = write_exit_capture(*m_machine, m_options.exit_capture)) return {EXIT_BASRUN_FAILURE, *error};
#if BASRUN_WINDOW
    if (m_window && m_window->closed()) return window_closed_report(outcome);
#endif
    if (outcome.reason == platform::StopReason::StopRequested) {
        // Every file the program had open is closed: DOS's too, whose host files buffer.
        m_machine.reset();
        m_signal_guard->end_as_signalled();
    }
    switch (outcome.reason) {
        case platform::StopReason::Exited: return {outcome.exit_code, {}};
        case platform::StopReason::NoMoreKeys:
            return {EXIT_NO_MORE_KEYS, m_options.key_script
                                           ? "the program waits for a key, and the key script has ended"
                                           : "the program waits for a key, and nothing can type one (give --keys, or "
                                             "run on a terminal without --deterministic)"};
        case platform::StopReason::Fault:
        case platform::StopReason::StopRequested:
        case platform::StopReason::InstructionLimit:
        case platform::StopReason::InternalError: break;
    }
    return {EXIT_BASRUN_FAILURE, outcome.message};
}

RunReport run_image(std::span<const uint8_t> file, const std::string& dos_path, const RunOptions& options) {
    Session session(options);
    if (auto error = session.load(file, dos_path)) return {EXIT_BASRUN_FAILURE, *error};
    return session.run();
}

RunReport run_runtime_module_alone(const RunOptions& options) {
    Session session(options);
    session.load_runtime_module_alone();
    return session.run();
}

RunReport run_file(const std::filesystem::path& file, const RunOptions& options) {
    std::string error;
    const auto bytes = read_file(file, error);
    if (!bytes) return {EXIT_BASRUN_FAILURE, error};
    return run_image(*bytes, dos_path_for(file, options.drives), options);
}

std::optional<std::string> disassemble_file(const std::filesystem::path& file, std::string& out) {
    std::string error;
    const auto bytes = read_file(file, error);
    if (!bytes) return error;
    return disassemble_image(*bytes, out);
}

}  // namespace basrun::host
