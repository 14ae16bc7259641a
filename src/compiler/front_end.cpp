#include "compiler/front_end.h"

#include <algorithm>
#include <tuple>

#include "compiler/checker.h"

namespace basrun::compiler {

std::vector<std::string> FrontEndResult::messages() const {
    std::vector<std::string> lines;
    lines.reserve(diagnostics.size());
    for (const auto& diagnostic : diagnostics) lines.push_back(format_diagnostic(program.files, diagnostic));
    return lines;
}

FrontEndResult compile_front(std::string_view source, std::string file_name, const IncludeReader& reader) {
    FrontEndResult result;
    Diagnostics diagnostics;
    parse_program(source, std::move(file_name), reader, result.program, diagnostics);
    // The checker runs on a tree with syntax errors too: it has been repaired where the parser
    // skipped, so semantic errors are found in the same run.
    if (!diagnostics.full()) check_program(result.program, diagnostics);
    result.diagnostics = diagnostics.take();
    // Phases report in their own order; the reader wants source order.
    std::stable_sort(result.diagnostics.begin(), result.diagnostics.end(),
                     [](const Diagnostic& a, const Diagnostic& b) {
        const auto& p = a.position;
        const auto& q = b.position;
        return std::tie(p.file, p.line, p.column) < std::tie(q.file, q.line, q.column);
    });
    // ... except the note that the list was cut short, which stays last.
    auto cap = std::find_if(result.diagnostics.begin(), result.diagnostics.end(), [](const Diagnostic& diagnostic) {
        return diagnostic.message == Diagnostics::TOO_MANY_ERRORS;
    });
    if (cap != result.diagnostics.end()) std::rotate(cap, cap + 1, result.diagnostics.end());
    return result;
}

}  // namespace basrun::compiler
