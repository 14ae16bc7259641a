// basrun: runs a compiled BASIC program (an executable image) on the emulated PC.

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <optional>
#include <filesystem>
#include <string>
#include <vector>

#include "host/program_runner.h"

namespace {

using basrun::host::DriveMapping;
using basrun::host::EXIT_BASRUN_FAILURE;

std::optional<DriveMapping> parse_drive(const std::string& text, std::string& error) {
    if (text.size() < 3 || text[1] != '=' || !std::isalpha(static_cast<unsigned char>(text[0]))) {
        error = fmt::format("--drive wants LETTER=FOLDER, not '{}'", text);
        return std::nullopt;
    }
    DriveMapping drive{char(std::toupper(static_cast<unsigned char>(text[0]))), text.substr(2)};
    std::error_code ec;
    if (!std::filesystem::is_directory(drive.folder, ec)) {
        error = fmt::format("--drive {}: '{}' is not a folder", drive.letter, drive.folder.string());
        return std::nullopt;
    }
    return drive;
}

}  // namespace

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

    app.add_flag("--deterministic", deterministic,
                 "virtual time never waits for the host: every run is identical");
    app.add_option("--drive", drive_texts, "map a drive letter to a host folder: C=DIR (default C=.)")
        ->allow_extra_args(false);
    app.add_flag("--disassemble", disassemble, "print the program's bytecode instead of running it");
    app.add_flag("--runtime-module", module_alone,
                 "start the run-time module by itself (it shows its banner and exits with 1)");
    app.add_option("--max-instructions", instruction_limit,
                   "stop the program after this many instructions (exit code 2)");
    // Everything from the program's name on belongs to the program.
    app.prefix_command();
    app.footer("usage: basrun [options] PROGRAM.EXE [program arguments...]");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? 0 : EXIT_BASRUN_FAILURE;
    }
    const auto rest = app.remaining();
    if (module_alone) {
        basrun::host::RunOptions options;
        options.use_host_handles = true;
        options.clock_mode = deterministic ? basrun::platform::ClockMode::Deterministic
                                           : basrun::platform::ClockMode::RealTime;
        const auto report = basrun::host::run_runtime_module_alone(options);
        if (!report.error.empty()) fmt::print(stderr, "basrun: {}\n", report.error);
        return report.exit_code;
    }
    if (rest.empty()) {
        fmt::print(stderr, "basrun: no program given (basrun --help tells more)\n");
        return EXIT_BASRUN_FAILURE;
    }
    program = rest.front();
    arguments.assign(rest.begin() + 1, rest.end());

    basrun::host::RunOptions options;
    options.use_host_handles = true;
    options.clock_mode = deterministic ? basrun::platform::ClockMode::Deterministic
                                       : basrun::platform::ClockMode::RealTime;
    options.arguments = arguments;
    options.instruction_limit = instruction_limit;
    for (const auto& text : drive_texts) {
        std::string error;
        auto drive = parse_drive(text, error);
        if (!drive) {
            fmt::print(stderr, "basrun: {}\n", error);
            return EXIT_BASRUN_FAILURE;
        }
        options.drives.push_back(*drive);
    }
    if (options.drives.empty()) options.drives.push_back({'C', std::filesystem::current_path()});

    if (disassemble) {
        std::string listing;
        if (auto error = basrun::host::disassemble_file(program, listing)) {
            fmt::print(stderr, "basrun: {}: {}\n", program, *error);
            return EXIT_BASRUN_FAILURE;
        }
        std::fputs(listing.c_str(), stdout);
        return 0;
    }

    const auto report = basrun::host::run_file(program, options);
    if (!report.error.empty()) fmt::print(stderr, "basrun: {}: {}\n", program, report.error);
    return report.exit_code;
}
