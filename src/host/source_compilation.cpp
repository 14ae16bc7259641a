/*
 * Turns a BASIC source file into an executable image held in memory. compile_source_file() loads
 * the text, passes it to the compiler with a callback for include files, and moves the messages
 * and any image into its result; failures come back as messages.
 */
#include "host/source_compilation.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <optional>

#include "compiler/codegen.h"

namespace basrun::host {

namespace {

std::optional<std::string> read_text(const std::filesystem::path& file) {
    std::error_code ec;
    // The error_code overload returns false on a failed lookup instead of throwing. Directories
    // stop here too, since opening one as a stream can succeed on Linux.
    if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

bool is_basic_source(const std::filesystem::path& file) {
    std::string extension = file.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    return extension == ".BAS";
}

SourceCompilation compile_source_file(const std::filesystem::path& file) {
    SourceCompilation compilation;
    const auto source = read_text(file);
    if (!source) {
        compilation.messages.push_back(file.string() + ": cannot read the file");
        return compilation;
    }
    const auto folder = file.parent_path();
    // The reader holds folder by reference, so it must not be used after this function returns.
    const compiler::IncludeReader reader = [&folder](const std::string& name) { return read_text(folder / name); };
    auto result = compiler::compile_program(*source, file.string(), reader);
    compilation.messages = std::move(result.messages);
    if (result.compiled) compilation.image = std::move(result.compiled->image.file);
    return compilation;
}

}  // namespace basrun::host
