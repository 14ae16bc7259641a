#pragma once
// BASIC source compiled in memory, for `basrun prog.bas`.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace basrun::host {

// Whether `file` names BASIC source (a .BAS extension in any case) rather than an image.
bool is_basic_source(const std::filesystem::path& file);

struct SourceCompilation {
    std::vector<uint8_t> image;         // the executable image; empty when there are messages
    std::vector<std::string> messages;  // "file:line:column: message", or why the file is unreadable
};

// Reads and compiles one BASIC source file; $INCLUDE files are looked up beside it.
SourceCompilation compile_source_file(const std::filesystem::path& file);

}  // namespace basrun::host
