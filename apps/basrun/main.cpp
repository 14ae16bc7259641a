// basrun: runs a compiled BASIC program (an executable image) on the emulated PC.

#include <fmt/format.h>
#include <CLI/CLI.hpp>

#include <unistd.h>
#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "compiler/diagnostics.h"
#include "host/headless_display.h"
#include "host/host_printer.h"
#include "host/image_listing.h"
#include "host/key_script.h"
#include "host/program_runner.h"
#include "host/source_compilation.h"
#include "host/standard_handles.h"
#include "platform/bios/real_time_clock.h"
#include "platform/machine.h"

namespace {

using basrun::host::DriveMapping;
using basrun::host::EXIT_BASRUN_FAILURE;

// Takes the letter in either case: "c=/games" gives drive C and the folder "/games". The minimum
// of three characters turns away "C=", which names no folder. On failure the message goes to
// error, without the "basrun:" prefix, which the caller adds.
std::optional<DriveMapping> parse_drive(const std::string& text, std::string& error) {
    if (text.size() < 3 || text[1] != '=' || !std::isalpha(static_cast<unsigned char>(text[0]))) {
        error = fmt::format("--drive wants LETTER=FOLDER, not '{}'", text);
        return std::nullopt;
    }
    DriveMapping drive{char(std::toupper(static_cast<unsigned char>(text[0]))), text.substr(2)};
    // With an error_code, a folder that cannot be examined is reported as not being one instead of
    // throwing.
    std::error_code ec;
    if (!std::filesystem::is_directory(drive.folder, ec)) {
        error = fmt::format("--drive {}: '{}' is not a folder", drive.letter, drive.folder.string());
        return std::nullopt;
    }
    return drive;
}

// The host's own variables, for --env-inherit.
std::vector<std::string> host_environment() {
    std::vector<std::string> variables;
    // The host's list ends with a null pointer; a null list gives no variables.
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) variables.emplace_back(*entry);
    return variables;
}

// Puts NAME=VALUE in place of a variable called NAME, or after the others; false when the text
// has no name before its "=".
bool set_environment_variable(std::vector<std::string>& variables, const std::string& text) {
    // The first "=" ends the name, so a value may hold more of them: "A=B=C" sets A to "B=C". An
    // empty value, as in "A=", is accepted.
    const size_t separator = text.find('=');
    if (separator == 0 || separator == std::string::npos) return false;
    // The name keeps its "=", so that setting PATH does not match PATHEXT. It is a view into text,
    // and the comparison distinguishes capitals from small letters.
    const std::string_view name(text.data(), separator + 1);
    const auto same_name = [name](const std::string& variable) { return variable.starts_with(name); };
    if (auto found = std::find_if(variables.begin(), variables.end(), same_name); found != variables.end())
        *found = text;
    else
        variables.push_back(text);
    return true;
}

// The display settings as the command line gives them; empty: not given.
struct DisplayTexts {
    std::string display;
    std::string adapter;
    std::string monitor;
    std::string video_kb;
    bool alt400 = false;
};

// Empty text counts as success and leaves value alone, so the caller puts the default there first.
// A bad text also leaves value alone; setting only selects which accepted names the message lists.
template <typename Value, typename Parser>
bool parse_setting(const std::string& text, Parser parse, basrun::host::DisplaySetting setting, const char* option,
                   Value& value) {
    if (text.empty()) return true;
    const auto parsed = parse(text);
    if (!parsed) {
        fmt::print(stderr, "basrun: {} wants {}, not '{}'\n", option, basrun::host::display_setting_names(setting),
                   text);
        return false;
    }
    value = *parsed;
    return true;
}

// The environment variable that names the front-end for every run without --display.
constexpr const char* DISPLAY_VARIABLE = "BASRUN_DISPLAY";

// Fills the options' display from the texts; false (after a one-line message) on a bad value.
bool apply_display_texts(const DisplayTexts& texts, basrun::host::RunOptions& options) {
    using namespace basrun::host;
    auto& hardware = options.display_hardware;
    // The default when neither the option nor the variable names a display: the terminal only if
    // standard output (handle 1) is one.
    options.display = is_terminal(1) ? DisplayMode::Terminal : DisplayMode::Headless;
    std::string display = texts.display;
    // Option and separator record where the name came from, so that a later message reads
    // "--display window" or "BASRUN_DISPLAY=window".
    const char* option = "--display";
    char separator = ' ';
    // The variable counts only when --display is absent. A variable set to nothing behaves like an
    // unset one, since parse_setting passes over empty text.
    if (const char* variable = std::getenv(DISPLAY_VARIABLE); display.empty() && variable != nullptr) {
        display = variable;
        option = DISPLAY_VARIABLE;
        separator = '=';
    }
    if (!parse_setting(display, parse_display_mode, DisplaySetting::Mode, option, options.display) ||
        !parse_setting(texts.adapter, parse_display_adapter, DisplaySetting::Adapter, "--adapter", hardware.adapter))
        return false;
    // The name "window" is understood in every build, so whether this build can open one is a
    // separate test.
    if (options.display == DisplayMode::Window && !BASRUN_WINDOW) {
        fmt::print(stderr, "basrun: {}{}window: this basrun was built without window support (no SDL2)\n", option,
                   separator);
        return false;
    }
    // Asked for by name, the headless screen and the window are the program's console whatever
    // the host's own handles are: DOS handles 0 to 2 are CON, and its output is on the screen.
    if (!display.empty() && options.display != DisplayMode::Terminal) options.use_host_handles = false;
    // The usual monitor depends on the adapter, so this must come after --adapter is parsed and
    // before --monitor, which may then replace it.
    hardware.monitor = default_monitor(hardware.adapter);
    if (!parse_setting(texts.monitor, parse_monitor, DisplaySetting::Monitor, "--monitor", hardware.monitor) ||
        !parse_setting(texts.video_kb, parse_video_memory_kb, DisplaySetting::VideoMemory, "--video-kb",
                       hardware.ega_memory_kb))
        return false;
    if (!texts.alt400) return true;
    // Comes last because alt400_available judges the whole hardware, so the adapter, monitor and
    // memory must be settled by now.
    hardware.alt400 = basrun::platform::Alt400::Present;
    if (basrun::platform::alt400_available(hardware)) return true;
    fmt::print(stderr, "basrun: --alt400 wants a CGA, an EGA with 128 KB or more, or a VGA, on a colour monitor\n");
    return false;
}

// --cpu-speed: a preset's name or a number of instructions per second.
std::optional<uint64_t> parse_cpu_speed(const std::string& text) {
    // Presets are tried before numbers, so "386" selects the machine and not 386 instructions per
    // second. Names must match exactly.
    for (const auto& preset : basrun::platform::CPU_SPEED_PRESETS)
        if (text == preset.name) return preset.instructions_per_second;
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be one number: "4000k" stops at the k and is refused, as are an empty
    // text, a value too large for 64 bits and zero.
    if (error != std::errc{} || end != text.data() + text.size() || value == 0) return std::nullopt;
    return value;
}

// --clock-start "YYYY-MM-DD HH:MM:SS": a time that exists, in the years DOS keeps (1980-2099).
std::optional<basrun::platform::CalendarTime> parse_clock_start(const std::string& text) {
    unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // Catches anything left after the seconds: it is filled only if a further character follows,
    // and the count of conversions is then 7, not 6.
    char end = 0;
    // The pattern "YYYY-MM-DD HH:MM:SS" is 19 characters long. sscanf alone would accept shorter
    // fields, such as a month written as "1"; the length test turns away "2026-1-01 00:00:00",
    // which has 18.
    if (text.size() != 19 ||
        std::sscanf(text.c_str(), "%4u-%2u-%2u %2u:%2u:%2u%c", &year, &month, &day, &hour, &minute, &second, &end) != 6)
        return std::nullopt;
    const basrun::platform::CalendarTime time{uint16_t(year), uint8_t(month),  uint8_t(day),
                                              uint8_t(hour),  uint8_t(minute), uint8_t(second)};
    // Both end years are accepted. The range is tested on the unsigned value as read, before it
    // was narrowed to 16 bits.
    if (year < 1980 || year > 2099 || !basrun::platform::RealTimeClock::is_valid(time)) return std::nullopt;
    return time;
}

// A real-time run starts at the host's local time.
basrun::platform::CalendarTime host_local_time() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0, so 126 and 0 become January 2026. A leap second,
    // which the host may give as 60, is held at 59.
    return {uint16_t(local.tm_year + 1900), uint8_t(local.tm_mon + 1), uint8_t(local.tm_mday),
            uint8_t(local.tm_hour),         uint8_t(local.tm_min),     uint8_t(std::min(local.tm_sec, 59))};
}

// --keys or --keys-file, parsed; false (after a one-line message) when the script is not one.
bool apply_key_script(const std::string& script, const std::string& file, basrun::host::RunOptions& options) {
    // Without either option the key script stays unset, which is different from having an empty
    // one.
    if (script.empty() && file.empty()) return true;
    if (!script.empty() && !file.empty()) {
        fmt::print(stderr, "basrun: --keys and --keys-file: one key script at a time\n");
        return false;
    }
    // Both sources end in the same text and parser; option only remembers which of them a syntax
    // message should name.
    std::string text = script;
    const char* option = "--keys";
    if (!file.empty()) {
        option = "--keys-file";
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            fmt::print(stderr, "basrun: --keys-file: cannot read '{}'\n", file);
            return false;
        }
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string error;
    options.key_script = basrun::host::parse_key_script(text, error);
    if (!options.key_script) {
        fmt::print(stderr, "basrun: {}: {}\n", option, error);
        return false;
    }
    return true;
}

// Listing has to be a reference: callers fill that string in the same argument list, through the
// call that yields error, and a copy might be taken before it was filled. When error is set the
// listing is not printed.
int print_listing(const std::string& program, const std::optional<std::string>& error, const std::string& listing) {
    if (error) {
        fmt::print(stderr, "basrun: {}: {}\n", program, *error);
        return EXIT_BASRUN_FAILURE;
    }
    std::fputs(listing.c_str(), stdout);
    return 0;
}

// One usage line, naming what CLI11 cannot know: everything from the program's name on belongs
// to the program.
class UsageFormatter : public CLI::Formatter {
public:
    // Replaces only CLI11's usage line; the rest of the help text keeps its standard form.
    std::string make_usage(const CLI::App*, std::string) const override {
        return "Usage: basrun [OPTIONS] PROGRAM.EXE|PROGRAM.BAS [program arguments...]\n";
    }
};

}  // namespace

// Options are first collected mostly as plain text, then checked and turned into RunOptions, and
// only then is anything started. A bad value ends the run with one line on standard error and
// EXIT_BASRUN_FAILURE; once a program has run, its report supplies the exit code.
int main(int argc, char** argv) {
    // A program writing into a pipe whose reader has gone gets a short count, as DOS gives.
    std::signal(SIGPIPE, SIG_IGN);
    CLI::App app{"basrun: runs compiled DOS-era BASIC programs on an emulated PC", "basrun"};
    app.set_version_flag("--version", "basrun 0.1.0");

    std::string program;
    std::vector<std::string> arguments;
    std::vector<std::string> drive_texts;
    bool deterministic = false;
    bool disassemble = false;
    bool module_alone = false;
    uint64_t instruction_limit = 0;

    app.add_flag("--deterministic", deterministic, "virtual time never waits for the host: every run is identical");
    // An option bound to a vector would otherwise take all the words that follow it. With one
    // value for each --drive, the program's name in "--drive C=games PROG.EXE" is not taken for a
    // second mapping.
    app.add_option("--drive", drive_texts, "map a drive letter to a host folder: C=DIR (default C=.)")
        ->allow_extra_args(false);
    app.add_flag("--disassemble", disassemble,
                 "print the program's code, module by module, instead of running it (a .BAS file is compiled first)");
    app.add_flag("--runtime-module", module_alone,
                 "start the run-time module by itself (it shows its banner and exits with 1)");
    app.add_option("--max-instructions", instruction_limit,
                   "stop the program after this many instructions (exit code 2)");
    std::string cpu_speed_text;
    app.add_option("--cpu-speed", cpu_speed_text,
                   "hold the CPU to a period machine's speed: instructions per second, or xt, at or 386 "
                   "(default: as fast as the host allows, with the clock following real time)");
    std::string clock_start_text;
    app.add_option("--clock-start", clock_start_text,
                   "the emulated clock's date and time at start, \"YYYY-MM-DD HH:MM:SS\" (default: the host's "
                   "local time, or 2026-01-01 00:00:00 with --deterministic)");
    DisplayTexts display_texts;
    std::string screen_text_file;
    std::string screenshot_file;
    app.add_option("--display", display_texts.display,
                   "headless|terminal|window (default: $BASRUN_DISPLAY when set, else terminal when standard "
                   "output is a terminal); headless or window named here or in BASRUN_DISPLAY makes the emulated "
                   "screen the program's console even when output is redirected. The window shows the display "
                   "at 4:3 in any size, Alt+Enter for fullscreen; closing it is Ctrl-Break");
    app.add_option("--adapter", display_texts.adapter, "display adapter: mda|cga|hercules|ega|vga|mcga (default vga)");
    app.add_option("--monitor", display_texts.monitor,
                   "monitor: mono|colour|enhanced|analog-mono|analog-colour (default: the adapter's usual one)");
    app.add_option("--video-kb", display_texts.video_kb, "an EGA's video memory: 64|128|256 (default 256)");
    app.add_flag("--alt400", display_texts.alt400,
                 "add the 640 x 400 two-colour graphics hardware (BIOS mode 40h, SCREEN 4) to a CGA, EGA or VGA");
    app.add_option("--screen-text", screen_text_file,
                   "at exit, write the displayed text page to FILE as UTF-8, trailing blanks trimmed");
    app.add_option("--screenshot", screenshot_file, "at exit, write the displayed picture to FILE as PNG");
    std::string key_script;
    std::string key_script_file;
    bool stdin_binary = false;
    app.add_option("--keys", key_script,
                   "type SCRIPT on the emulated keyboard, which becomes standard input: characters type "
                   "themselves; {Enter} {Esc} {Tab} {Backspace} {Up} {Down} {Left} {Right} {Home} {End} {PgUp} "
                   "{PgDn} {Ins} {Del} {F1}...{F12}, {Ctrl+Left} {Alt+X} {Shift+F11} {Ctrl+Break}, {Wait N} "
                   "(N ms), {{ and }} for braces. A program still waiting for a key after the script ends "
                   "stops with exit code 3");
    app.add_option("--keys-file", key_script_file, "type the key script in FILE, as --keys does");
    std::vector<std::string> environment_texts;
    bool inherit_environment = false;
    // One value for each --env, as with --drive, so that the program's name after it is left
    // alone.
    app.add_option("--env", environment_texts,
                   "add NAME=VALUE to the program's DOS environment, replacing a variable of that name "
                   "(repeatable; the environment otherwise holds COMSPEC=C:\\COMMAND.COM and PATH=C:\\ only)")
        ->allow_extra_args(false);
    app.add_flag("--env-inherit", inherit_environment,
                 "start the DOS environment from the host's own variables instead");
    app.add_flag("--stdin-binary", stdin_binary,
                 "pass redirected standard input unchanged (otherwise a line feed alone arrives as CR LF)");
    // LPT1 prints into LPT1.PRN here unless told otherwise; LPT2 and LPT3 have nothing attached.
    std::array<std::string, 3> printer_texts = {"LPT1.PRN", "", ""};
    // Each option is bound to its element of printer_texts, which therefore must stay in place
    // until parsing is done. An option not given leaves the element's default; index 0 is LPT1.
    for (size_t printer = 0; printer < printer_texts.size(); ++printer) {
        app.add_option(fmt::format("--lpt{}", printer + 1), printer_texts[printer],
                       printer == 0 ? "append what the program prints on LPT1 (and PRN) to FILE, or write it to "
                                      "standard error with -; default LPT1.PRN in the current folder, made at the "
                                      "first byte"
                                    : fmt::format("append what the program prints on LPT{} to FILE, or to standard "
                                                  "error with -; default: nothing attached, printing times out",
                                                  printer + 1))
            ->type_name("FILE|-");
    }
    // Everything from the program's name on belongs to the program.
    app.prefix_command();
    app.formatter(std::make_shared<UsageFormatter>());

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Help and version requests arrive here as well and give 0; each real parse error becomes
        // the same failure code.
        const int code = app.exit(e);
        return code == 0 ? 0 : EXIT_BASRUN_FAILURE;
    }
    // Holds the program's name and then its arguments, even those that look like options here:
    // "--deterministic PROG.EXE --keys x" leaves PROG.EXE, --keys and x.
    const auto rest = app.remaining();
    basrun::host::RunOptions options;
    // Must be set before apply_display_texts, which turns it off when a screen other than the
    // terminal is asked for by name.
    options.use_host_handles = true;
    options.clock_mode =
        deterministic ? basrun::platform::ClockMode::Deterministic : basrun::platform::ClockMode::RealTime;
    options.instruction_limit = instruction_limit;
    if (!cpu_speed_text.empty()) {
        const auto speed = parse_cpu_speed(cpu_speed_text);
        if (!speed) {
            fmt::print(stderr, "basrun: --cpu-speed wants instructions per second or xt, at, 386, not '{}'\n",
                       cpu_speed_text);
            return EXIT_BASRUN_FAILURE;
        }
        if (deterministic) {
            fmt::print(stderr, "basrun: --cpu-speed paces real time; a --deterministic run has its own fixed speed\n");
            return EXIT_BASRUN_FAILURE;
        }
        // Captures the number itself, because the optional it came from is gone by the time the
        // hook is called.
        options.configure_machine = [speed = *speed](basrun::platform::MachineConfig& config) {
            config.cpu_speed = speed;
        };
    }
    std::optional<basrun::platform::CalendarTime> clock_start;
    if (!clock_start_text.empty()) {
        clock_start = parse_clock_start(clock_start_text);
        if (!clock_start) {
            fmt::print(stderr,
                       "basrun: --clock-start wants \"YYYY-MM-DD HH:MM:SS\", a time that exists between 1980 and "
                       "2099, not '{}'\n",
                       clock_start_text);
            return EXIT_BASRUN_FAILURE;
        }
    } else if (!deterministic) {
        // Only a real-time run reads the host's clock; a deterministic one without --clock-start
        // must not depend on the time of day.
        const auto host = host_local_time();
        // A host clock outside the DOS years is no error, since the user did not ask for that
        // time: clock_start stays empty and the configuration's own power-on time stands.
        if (basrun::platform::RealTimeClock::is_valid(host) && host.year >= 1980 && host.year <= 2099)
            clock_start = host;
    }
    if (clock_start) {
        // Adds to the hook that --cpu-speed may have set instead of dropping it. The capture
        // copies the old hook before the assignment replaces it; without --cpu-speed that copy is
        // empty, so it is tested before the call.
        options.configure_machine =
            [previous = options.configure_machine, start = *clock_start](basrun::platform::MachineConfig& config) {
            if (previous) previous(config);
            config.power_on = start;
        };
    }
    // The screen is where the run-time's own messages appear, so the module alone gets one too.
    if (!apply_display_texts(display_texts, options)) return EXIT_BASRUN_FAILURE;
    options.exit_capture = {screen_text_file, screenshot_file};
    options.stdin_binary = stdin_binary;
    for (size_t printer = 0; printer < printer_texts.size(); ++printer) {
        // An empty destination and the one for standard error are not file names and must pass
        // through unchanged.
        std::string destination = printer_texts[printer];
        // The file is opened at the first byte: where the run started, whatever happens before.
        if (!destination.empty() && destination != basrun::host::PRINTER_TO_STANDARD_ERROR) {
            std::error_code ec;
            const auto absolute = std::filesystem::absolute(destination, ec);
            // If no absolute path can be made, the name is kept as it was given.
            if (!ec) destination = absolute.string();
        }
        options.printers[printer] = destination;
    }
    if (!apply_key_script(key_script, key_script_file, options)) return EXIT_BASRUN_FAILURE;
    for (const auto& text : drive_texts) {
        std::string error;
        auto drive = parse_drive(text, error);
        if (!drive) {
            fmt::print(stderr, "basrun: {}\n", error);
            return EXIT_BASRUN_FAILURE;
        }
        options.drives.push_back(*drive);
    }
    // Without --drive, C: is the folder basrun was started in.
    std::error_code no_folder;
    // If the current folder cannot be found either, the list of drives simply stays empty.
    if (auto here = std::filesystem::current_path(no_folder); options.drives.empty() && !no_folder)
        options.drives.push_back({'C', here});
    // Comes before the test for a program because the module needs none; a program name, its
    // arguments and the --env settings have no effect here.
    if (module_alone) {
        const auto report = basrun::host::run_runtime_module_alone(options);
        if (!report.error.empty()) fmt::print(stderr, "basrun: {}\n", report.error);
        return report.exit_code;
    }
    if (rest.empty()) {
        fmt::print(stderr, "basrun: no program given (basrun --help tells more)\n");
        return EXIT_BASRUN_FAILURE;
    }
    program = rest.front();
    std::string listing;
    // Leaves out the program's own name. The range is valid because an empty rest has already
    // returned.
    arguments.assign(rest.begin() + 1, rest.end());
    options.arguments = arguments;
    // The inherited variables replace the whole starting environment, so this must come before the
    // --env settings, which then override single variables.
    if (inherit_environment) options.environment = host_environment();
    // Applied in the order given, so the last one wins: "--env A=1 --env A=2" leaves A=2.
    for (const auto& text : environment_texts) {
        if (!set_environment_variable(options.environment, text)) {
            fmt::print(stderr, "basrun: --env {}: not NAME=VALUE\n", text);
            return EXIT_BASRUN_FAILURE;
        }
    }

    if (basrun::host::is_basic_source(program)) {
        const auto compilation = basrun::host::compile_source_file(program);
        for (const auto& message : compilation.messages) fmt::print(stderr, "{}\n", message);
        // Any message at all stops here, so a source is run or disassembled only if it compiled
        // without one.
        if (!compilation.messages.empty()) return basrun::compiler::EXIT_COMPILE_ERRORS;
        if (disassemble)
            return print_listing(program, basrun::host::disassemble_image(compilation.image, listing), listing);
        // The image is handed over in memory, and this name only tells the program what it is
        // called: GAME.BAS runs as GAME.EXE. dos_path_for works from the drive mappings, so they
        // must be complete by now.
        const auto image_name = std::filesystem::path(program).replace_extension(".EXE");
        const auto report =
            basrun::host::run_image(compilation.image, basrun::host::dos_path_for(image_name, options.drives), options);
        if (!report.error.empty()) fmt::print(stderr, "basrun: {}: {}\n", program, report.error);
        return report.exit_code;
    }
    // Whatever is not BASIC source is taken to be an image already, and goes through the
    // file-based counterparts of the calls above.
    if (disassemble) return print_listing(program, basrun::host::disassemble_file(program, listing), listing);
    const auto report = basrun::host::run_file(program, options);
    if (!report.error.empty()) fmt::print(stderr, "basrun: {}: {}\n", program, report.error);
    return report.exit_code;
}
