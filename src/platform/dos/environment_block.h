#pragma once
// The DOS environment block of a process, a DOS memory block of its own:
//
//   "NAME=value" 0  ...  "NAME=value" 0     the variables
//   0                                       an empty string ends them
//   01h 00h                                 a word: one string follows
//   "C:\PROG.EXE" 0                         the program's full DOS path
//
// The variables are what the caller gives (basrun passes default_environment(), never the
// host's). An environment without variables is the single 0 that ends the list.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_error.h"
#include "platform/memory.h"

namespace basrun::platform {

// DOS refuses environments larger than this.
constexpr uint32_t ENVIRONMENT_MAX_BYTES = 0x8000;

std::vector<std::string> default_environment();

// Empty strings are left out (they would end the list); a string stops at an embedded 0.
std::vector<uint8_t> build_environment_block(std::span<const std::string> variables, std::string_view program_path);

struct EnvironmentContents {
    std::vector<std::string> variables;
    std::string program_path;
    friend bool operator==(const EnvironmentContents&, const EnvironmentContents&) = default;
};

// Reads a block of `size` bytes at segment:0 back; a block whose strings run past its end is
// InvalidEnvironment.
Result<EnvironmentContents> read_environment_block(Memory& memory, uint16_t segment, uint32_t size);

}  // namespace basrun::platform
