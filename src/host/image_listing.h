#pragma once
// The listing `basrun --disassemble` prints: the code of an executable image, one instruction a
// line, far calls of the run-time named by routine.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace basrun::host {

// Writes the listing of an MZ file to `out`; an error message when it is no image. A compiled
// BASIC program is listed module by module, each from its entry point to its LineTable, so its
// headers and tables are never decoded as instructions; any other image from its entry point.
std::optional<std::string> disassemble_image(std::span<const uint8_t> file, std::string& out);

}  // namespace basrun::host
