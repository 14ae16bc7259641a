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
#include "compiler/linker.h"
#include "compiler/parser.h"
#include "compiler/syntax_tree.h"

namespace basrun::compiler {

struct CompiledModule {
    Program program;  // the checked tree and its tables
    // Data-segment offset of every module-level variable, by symbol index.
    std::map<int, uint16_t> variable_offsets;
};

struct CompiledProgram {
    std::vector<CompiledModule> modules;  // the main module first, in the image's order
    WrittenImage image;
};

struct CompileResult {
    std::optional<CompiledProgram> compiled;  // empty when there are diagnostics
    std::vector<std::string> messages;        // "file:line:column: message", source order per module
};

struct SourceModule {
    std::string text;
    std::string file_name;
    IncludeReader reader;  // for its $INCLUDE files
};

// What one module's code needs to know of the whole program.
struct ModuleContext {
    size_t index = 0;  // 0: the main module
    size_t module_count = 1;
    const CommonLayout* common = nullptr;
    uint16_t common_start = 0;  // the COMMON area: the start of the main module's variables
    // The module that defines each SUB and FUNCTION.
    const std::map<std::string, size_t>* procedures = nullptr;
    bool trace = false;  // TRON in any module: every statement of every module calls the trace
};

// Generates one module of a program into `writer`, reporting every construct it cannot
// compile yet. Returns the variable offsets.
std::map<int, uint16_t> generate_module(const Program& program, const std::string& module_name,
                                        const ModuleContext& context, ImageWriter& writer, Diagnostics& diagnostics);

// Front end, code generator and image writer in one call: the first source is the main
// module. Never throws for any source.
CompileResult compile_modules(const std::vector<SourceModule>& sources);
// A program of one module.
CompileResult compile_program(std::string_view source, std::string file_name, const IncludeReader& reader);

// The module name the error report shows: the file name without folder and extension, upper
// case, at most 8 characters.
std::string module_name_for(std::string_view file_name);

}  // namespace basrun::compiler
