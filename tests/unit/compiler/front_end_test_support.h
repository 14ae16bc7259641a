#pragma once
// Helpers shared by the compiler's unit tests.

#include <string>
#include <string_view>

#include "compiler/diagnostics.h"
#include "compiler/parser.h"
#include "compiler/tree_printer.h"

namespace basrun::compiler::testing {

// The parsed tree, followed by " | message@line:column" for each diagnostic.
inline std::string parse_to_text(std::string_view source) {
    Program program;
    Diagnostics diagnostics;
    parse_program(source, "t.bas", IncludeReader{}, program, diagnostics);
    auto text = print_block(program.body);
    for (const auto& diagnostic : diagnostics.entries())
        text += " | " + diagnostic.message + "@" + std::to_string(diagnostic.position.line) + ":" +
                std::to_string(diagnostic.position.column);
    return text;
}

}  // namespace basrun::compiler::testing
