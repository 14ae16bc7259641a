/*
 * Stores diagnostics in the order they are reported, up to a cap, and formats them as text.
 */
#include "compiler/diagnostics.h"

#include <fmt/format.h>

namespace basrun::compiler {

// The 100th message is stored together with the closing note, so the list ends at 101 entries and
// later reports are dropped.
void Diagnostics::report(Position position, std::string message) {
    if (m_entries.size() >= MAXIMUM_ERRORS) return;
    m_entries.push_back({position, std::move(message)});
    // One last entry says why the rest are missing.
    if (m_entries.size() == MAXIMUM_ERRORS) m_entries.push_back({position, std::string(TOO_MANY_ERRORS)});
}

std::string format_diagnostic(const SourceFiles& files, const Diagnostic& diagnostic) {
    // A file index outside the list prints as "?".
    const auto file = diagnostic.position.file;
    const std::string_view name = file >= 0 && static_cast<std::size_t>(file) < files.names.size()
                                      ? std::string_view(files.names[static_cast<std::size_t>(file)])
                                      : std::string_view("?");
    return fmt::format("{}:{}:{}: {}", name, diagnostic.position.line, diagnostic.position.column, diagnostic.message);
}

}  // namespace basrun::compiler
