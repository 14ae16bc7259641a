#pragma once
// The code generator: the checked syntax tree to a module's bytecode, and, with the image
// writer, source text to an executable image (docs/compiler.md, "Code generation").

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/diagnostics.h"
#include "compiler/image_writer.h"
#include "compiler/parser.h"
#include "compiler/syntax_tree.h"

namespace basrun::compiler {

struct CompiledProgram {
    Program program;  // the checked tree and its tables
    WrittenImage image;
    // Data-segment offset of every module-level scalar, by symbol index.
    std::map<int, uint16_t> variable_offsets;
};

struct CompileResult {
    std::optional<CompiledProgram> compiled;  // empty when there are diagnostics
    std::vector<std::string> messages;        // "file:line:column: message", source order
};

// Generates the main module of `program` into `writer` (a writer for one module), reporting
// every construct it cannot compile yet. Returns the variable offsets.
std::map<int, uint16_t> generate_module(const Program& program, const std::string& module_name,
                                        ImageWriter& writer, Diagnostics& diagnostics);

// Front end, code generator and image writer in one call. Never throws for any source.
CompileResult compile_program(std::string_view source, std::string file_name, const IncludeReader& reader);

// The module name the error report shows: the file name without folder and extension, upper
// case, at most 8 characters.
std::string module_name_for(std::string_view file_name);

}  // namespace basrun::compiler
