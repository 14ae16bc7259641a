/*
 * Turns variables and a program path into the bytes of an environment block, and parses such a
 * block back out of segmented memory. The reader moves one position forward through the variables,
 * the count word and the path, so its steps must keep that order.
 */
#include "platform/dos/environment_block.h"

#include <algorithm>

namespace basrun::platform {

namespace {

constexpr uint16_t STRINGS_AFTER_ENVIRONMENT = 1;

void append_string(std::vector<uint8_t>& out, std::string_view text) {
    for (char c : text) {
        if (c == 0) break;
        out.push_back(uint8_t(c));
    }
    out.push_back(0);
}

// Reads one 0-terminated string starting at `position`; fails at the end of the block.
bool read_string(Memory& memory, uint16_t segment, uint32_t size, uint32_t& position, std::string& text) {
    text.clear();
    while (position < size) {
        const uint8_t c = memory.read8(segment, uint16_t(position++));
        if (c == 0) return true;
        text.push_back(char(c));
    }
    return false;
}

}  // namespace

std::vector<std::string> default_environment() { return {"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\"}; }

std::vector<uint8_t> build_environment_block(std::span<const std::string> variables, std::string_view program_path) {
    std::vector<uint8_t> out;
    for (const auto& variable : variables) {
        // A leading 0 counts as empty too, since append_string would write only the terminator.
        if (variable.empty() || variable.front() == 0) continue;
        append_string(out, variable);
    }
    out.push_back(0);
    out.push_back(uint8_t(STRINGS_AFTER_ENVIRONMENT));
    out.push_back(uint8_t(STRINGS_AFTER_ENVIRONMENT >> 8));
    append_string(out, program_path);
    return out;
}

Result<EnvironmentContents> read_environment_block(Memory& memory, uint16_t segment, uint32_t size) {
    // This bound also keeps the offsets read below 0x8000, so the uint16_t casts lose nothing.
    size = std::min(size, ENVIRONMENT_MAX_BYTES);
    EnvironmentContents contents;
    uint32_t position = 0;
    std::string text;
    for (;;) {
        if (!read_string(memory, segment, size, position, text)) return Failure{DosError::InvalidEnvironment};
        if (text.empty()) break;
        contents.variables.push_back(text);
    }
    // A block of the single byte 0 ends its list at position 1, and 1 + 2 > 1 fails it.
    if (position + 2 > size) return Failure{DosError::InvalidEnvironment};
    const uint16_t count = memory.read16(segment, uint16_t(position));
    position += 2;
    // A count of 0 leaves program_path empty; above 1, only the first string is read.
    if (count >= 1 && !read_string(memory, segment, size, position, contents.program_path))
        return Failure{DosError::InvalidEnvironment};
    return contents;
}

}  // namespace basrun::platform
