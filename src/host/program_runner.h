#pragma once
// Runs one executable image on a fresh emulated PC, the way basrun does for a user.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/clock.h"

namespace basrun::host {

struct DriveMapping {
    char letter = 'C';
    std::filesystem::path folder;
};

struct RunOptions {
    platform::ClockMode clock_mode = platform::ClockMode::RealTime;
    std::vector<DriveMapping> drives;    // empty: C: is the current folder
    std::vector<std::string> arguments;  // the program's command tail
    uint64_t instruction_limit = 0;      // 0: none
    // Where the program's console output goes (the host's standard output by default).
    std::function<void(std::span<const uint8_t>)> console_output;
};

// Exit codes of basrun itself, beside the program's own DOS exit code.
constexpr int EXIT_BASRUN_FAILURE = 2;

struct RunReport {
    int exit_code = 0;
    std::string error;  // empty when the program ran to its end
};

// The DOS path under which a host file appears: "C:\GAMES\SPACE.EXE" when the file lies in the
// folder of drive C:, otherwise the file's name on the first drive ("C:\SPACE.EXE").
std::string dos_path_for(const std::filesystem::path& file, const std::vector<DriveMapping>& drives);

// Never throws for anything the file or the program can cause.
RunReport run_image(std::span<const uint8_t> file, const std::string& dos_path,
                    const RunOptions& options);
RunReport run_file(const std::filesystem::path& file, const RunOptions& options);

// Writes the disassembly of a file's load image to `out`; an error message when it is no image.
std::optional<std::string> disassemble_file(const std::filesystem::path& file, std::string& out);

}  // namespace basrun::host
