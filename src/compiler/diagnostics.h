#pragma once
// Source positions and the diagnostics collected by every phase of the front end.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace basrun::compiler {

// The exit code of basrun and basc when a BASIC source does not compile.
constexpr int EXIT_COMPILE_ERRORS = 1;

// file indexes SourceFiles::names; line and column count from 1.
struct Position {
    int file = 0;
    int line = 0;
    int column = 0;
};

struct Diagnostic {
    Position position;
    std::string message;
};

struct SourceFiles {
    std::vector<std::string> names;
};

// Collects diagnostics up to a cap, so a pathological input cannot flood the caller.
class Diagnostics {
public:
    static constexpr std::size_t MAXIMUM_ERRORS = 100;
    static constexpr std::string_view TOO_MANY_ERRORS = "too many errors, stopping";

    void report(Position position, std::string message);
    bool has_errors() const { return !m_entries.empty(); }
    bool full() const { return m_entries.size() >= MAXIMUM_ERRORS; }
    const std::vector<Diagnostic>& entries() const { return m_entries; }
    std::vector<Diagnostic> take() { return std::move(m_entries); }

private:
    std::vector<Diagnostic> m_entries;
};

// "file:line:column: message"
std::string format_diagnostic(const SourceFiles& files, const Diagnostic& diagnostic);

}  // namespace basrun::compiler
