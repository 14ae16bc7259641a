#pragma once
// The front end in one call: lex, parse and check a program.

#include <string>
#include <string_view>
#include <vector>

#include "compiler/diagnostics.h"
#include "compiler/parser.h"
#include "compiler/syntax_tree.h"

namespace basrun::compiler {

struct FrontEndResult {
    Program program;  // the tree with the checker's annotations, even when there are errors
    std::vector<Diagnostic> diagnostics;

    bool succeeded() const { return diagnostics.empty(); }
    // Each diagnostic as "file:line:column: message".
    std::vector<std::string> messages() const;
};

// The reader is asked for each $INCLUDE file; an empty reader makes every $INCLUDE an error.
FrontEndResult compile_front(std::string_view source, std::string file_name, const IncludeReader& reader);

}  // namespace basrun::compiler
