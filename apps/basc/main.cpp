// basc: compiles BASIC source files to an executable image that basrun runs.

#include <fmt/format.h>
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "abi/module_formats.h"
#include "compiler/codegen.h"
#include "compiler/diagnostics.h"
#include "platform/cpu/disassembler.h"

namespace {

using basrun::compiler::EXIT_COMPILE_ERRORS;
// Covers a bad command line, a source that cannot be read and an image that cannot be written; a
// program that does not compile returns EXIT_COMPILE_ERRORS instead.
constexpr int EXIT_USAGE = 2;

// An empty file gives an empty string, while a missing file, a folder or one that will not open
// gives nullopt, so callers must test the optional and not the text. Binary mode keeps the bytes
// as they are, carriage returns included.
std::optional<std::string> read_text(const std::filesystem::path& file) {
    std::error_code ec;
    // The error_code overload keeps a failed query from throwing; it then counts as "not a regular
    // file".
    if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The lines of a source file, for the listing; empty when it cannot be read again.
std::vector<std::string> source_lines_of(const std::filesystem::path& file) {
    std::vector<std::string> lines;
    const auto text = read_text(file);
    if (!text) return lines;
    size_t start = 0;
    // The test is <= so that the text after the last line feed counts as a line, even when empty:
    // "a\n" has size 2, gives "a", then start is 2 and gives "", then start is 3 and the loop
    // ends.
    while (start <= text->size()) {
        size_t end = text->find('\n', start);
        if (end == std::string::npos) end = text->size();
        std::string line = text->substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

// Each module's code from its entry point, one instruction a line, each source line written
// before the code it became; the header is skipped.
void print_listing(const basrun::compiler::CompiledProgram& compiled, const std::vector<std::string>& sources) {
    const auto entry = basrun::abi::module_header::ENTRY;
    // Code, modules, line marks and sources are matched by index alone, so sources must be in the
    // order in which the modules were given to compile_modules.
    for (size_t i = 0; i < compiled.image.code.size(); ++i) {
        if (compiled.image.code.size() > 1) fmt::print("; {}\n", sources[i]);
        // File 0 is the module's source; the others are its $INCLUDE files, beside it.
        const auto& names = compiled.modules[i].program.files.names;
        const auto folder = std::filesystem::path(sources[i]).parent_path();
        // Indexed by a mark's file number. A file that cannot be read still gets an empty entry,
        // which keeps the later numbers right.
        std::vector<std::vector<std::string>> files;
        for (size_t f = 0; f < names.size(); ++f)
            files.push_back(source_lines_of(f == 0 ? std::filesystem::path(sources[i]) : folder / names[f]));
        const auto& marks = compiled.image.source_lines[i];
        // Only moves forward, so the marks must be in ascending order of offset.
        size_t next_mark = 0;
        std::pair<int, int> shown{-1, 0};
        const auto& code = compiled.image.code[i];
        std::vector<uint8_t> body(code.begin() + entry, code.end());
        // Disassembly starts at the entry offset, not at 0, so that the printed offsets can be
        // compared with those in the marks.
        const basrun::platform::FarAddress start{compiled.image.layout.code_paragraphs[i], entry};
        for (const auto& line : basrun::platform::disassemble(body, start)) {
            // The first four characters of a disassembled line are its offset in hexadecimal:
            // "01A4" gives 420.
            const auto offset = uint16_t(std::stoul(line.substr(0, 4), nullptr, 16));
            // Takes every mark up to and including this instruction's offset, so several source
            // lines may be written before one instruction.
            for (; next_mark < marks.size() && marks[next_mark].offset <= offset; ++next_mark) {
                const auto& mark = marks[next_mark];
                // Marks in a row for the same line print it once; a return to it after another
                // line prints it again.
                if (std::pair{mark.file, mark.line} == shown) continue;
                shown = {mark.file, mark.line};
                // The conditional yields a temporary vector in both cases, and the const reference
                // keeps it alive to the end of the loop body.
                const auto& lines =
                    size_t(mark.file) < files.size() ? files[size_t(mark.file)] : std::vector<std::string>{};
                // Source lines count from 1. A number outside the file leaves the text empty, but
                // the name and number are still printed.
                const std::string text =
                    mark.line >= 1 && size_t(mark.line) <= lines.size() ? lines[size_t(mark.line - 1)] : "";
                const std::string name = size_t(mark.file) < names.size() ? names[size_t(mark.file)] : "";
                fmt::print("; {}:{}: {}\n", name, mark.line, text);
            }
            fmt::print("{}\n", line);
        }
    }
}

// Beside the source, named as DOS names it: prog.bas gives PROG.EXE.
std::filesystem::path default_image_file(const std::filesystem::path& source) {
    std::string name = source.stem().string();
    // Goes through unsigned char because toupper is undefined for negative char values.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return source.parent_path() / (name + ".EXE");
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"basc: compiles DOS-era BASIC source to an executable image", "basc"};
    app.set_version_flag("--version", "basc 0.1.0");
    std::vector<std::string> sources;
    std::string output;
    bool listing = false;
    app.add_option("FILE.bas", sources, "the source files; the first is the main module")->required();
    app.add_option("-o,--output", output, "the image to write (default: the first file's name in capitals with .EXE)");
    app.add_flag("--listing", listing, "print the generated code of each module beside its source lines");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 reports help and version requests as parse errors too; exit prints the text and
        // returns 0 for those. Its other codes all become EXIT_USAGE.
        const int code = app.exit(e);
        return code == 0 ? 0 : EXIT_USAGE;
    }
    std::vector<basrun::compiler::SourceModule> modules;
    for (const auto& name : sources) {
        const std::filesystem::path file = name;
        const auto text = read_text(file);
        if (!text) {
            fmt::print(stderr, "basc: {}: cannot read the file\n", name);
            return EXIT_USAGE;
        }
        const auto folder = file.parent_path();
        // The reader looks for $INCLUDE files in the module's own folder, not the current one. It
        // holds folder by value because it is called after this loop pass has ended.
        modules.push_back({*text, name, [folder](const std::string& include) { return read_text(folder / include); }});
    }
    const auto result = basrun::compiler::compile_modules(modules);
    for (const auto& message : result.messages) fmt::print(stderr, "{}\n", message);
    // Returns before the image file is opened, so a failed compilation leaves an earlier image as
    // it was.
    if (!result.compiled) return EXIT_COMPILE_ERRORS;
    if (listing) print_listing(*result.compiled, sources);

    const std::filesystem::path source_file = sources.front();
    const std::filesystem::path image_file =
        output.empty() ? default_image_file(source_file) : std::filesystem::path(output);
    std::ofstream out(image_file, std::ios::binary | std::ios::trunc);
    const auto& bytes = result.compiled->image.file;
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) {
        fmt::print(stderr, "basc: {}: cannot write the image\n", image_file.string());
        return EXIT_USAGE;
    }
    return 0;
}
