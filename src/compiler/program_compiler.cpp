// The whole compilation: each source through the front end, the modules matched with each
// other (COMMON, procedures defined in one module and called from another), each module's
// code generated, and the image written.

#include <algorithm>
#include <stdexcept>
#include <tuple>

#include "compiler/codegen.h"
#include "compiler/codegen_internal.h"
#include "compiler/front_end.h"

namespace basrun::compiler {

// Generates one module and adds it to the image, returning the offsets of its variables. The code,
// variable and constant positions all come from the writer, so a module has to be added before the
// next one is started.
std::map<int, uint16_t> generate_module(const Program& program, const std::string& module_name,
                                        const ModuleContext& context, ImageWriter& writer, Diagnostics& diagnostics) {
    ModuleAssembly module(writer.next_code_paragraph());
    CodeGenerator generator(program, context, module, lay_out_module(program, context, writer.next_variables_offset()),
                            diagnostics);
    generator.generate_module_code();
    // The constants lie after the variables, whose size is known once the code has added its
    // hidden ones (FOR limits and the like).
    auto constants = generator.place_constants(writer.next_constants_offset(generator.variable_bytes()));
    // Filled in after the code and constants are done, because the generator's frame size, flags
    // and first DATA item are results of that work. Module index 0 is the first source given to
    // compile_modules, which makes it the main module.
    ModuleSettings settings;
    settings.name = module_name;
    settings.frame_size = generator.frame_size();
    settings.flags = generator.module_flags();
    settings.first_data_item = generator.first_data_item();
    // CHAIN keeps the main module's blank COMMON.
    if (context.index == 0 && context.common) settings.common_length = context.common->blank_bytes;
    writer.add_module(module.finish(settings), generator.variable_bytes(), std::move(constants));
    return generator.variable_offsets();
}

namespace {

// Linking and code generation report into the same list in their own order, so it is put back into
// source order. File numbers compare first, which places the main file, number 0, ahead of its
// includes. Messages at the same position keep the order they were reported in.
void sort_by_position(std::vector<Diagnostic>& diagnostics) {
    std::stable_sort(diagnostics.begin(), diagnostics.end(), [](const Diagnostic& a, const Diagnostic& b) {
        return std::tie(a.position.file, a.position.line, a.position.column) <
               std::tie(b.position.file, b.position.line, b.position.column);
    });
}

}  // namespace

// Runs in stages and returns after the first that leaves messages, with compiled unset. Every
// source goes through the front end before that check, so errors in several modules are reported
// together. An empty source list returns neither messages nor a program.
CompileResult compile_modules(const std::vector<SourceModule>& sources) {
    CompileResult result;
    std::vector<FrontEndResult> fronts;
    for (const auto& source : sources) fronts.push_back(compile_front(source.text, source.file_name, source.reader));
    for (const auto& front : fronts)
        for (auto& message : front.messages()) result.messages.push_back(std::move(message));
    if (fronts.empty() || !result.messages.empty()) return result;

    const size_t count = fronts.size();
    // Sized once here, because the linked entries below hold pointers into this vector and into
    // fronts. Neither may grow or be reordered while they are in use.
    std::vector<Diagnostics> diagnostics(count);
    std::vector<LinkedModule> linked;
    bool trace = false;
    for (size_t i = 0; i < count; ++i) {
        linked.push_back({&fronts[i].program, module_name_for(sources[i].file_name), &diagnostics[i]});
        // One module containing TRON turns tracing on for all of them, since every context
        // receives the same value.
        trace = trace || contains_tron(fronts[i].program.body);
    }
    const CommonLayout common = lay_out_common(linked);
    const auto procedures = link_procedures(linked);
    // A link error skips code generation, but not the loop below that collects the messages.
    const bool linked_cleanly =
        std::none_of(diagnostics.begin(), diagnostics.end(), [](const Diagnostics& d) { return d.has_errors(); });

    ImageWriter writer(count);
    // Read before any module is added, so it is the first variables offset, and every module is
    // given this same start for COMMON.
    const uint16_t common_start = writer.next_variables_offset();
    std::vector<std::map<int, uint16_t>> offsets(count);
    for (size_t i = 0; i < count && linked_cleanly; ++i) {
        const ModuleContext context{i, count, &common, common_start, &procedures, trace};
        // A failure here does not stop the other modules from being generated. The reported
        // message makes the function return before the incomplete image is finished.
        try {
            offsets[i] = generate_module(fronts[i].program, linked[i].name, context, writer, diagnostics[i]);
        } catch (const std::logic_error& error) {
            // A jump to a label the checker let through unresolved: a compiler bug, reported.
            diagnostics[i].report({}, std::string("internal error in the code generator: ") + error.what());
        }
    }
    for (size_t i = 0; i < count; ++i) {
        // Nothing is lost by the overwrite: front-end messages would have ended the function
        // earlier.
        fronts[i].diagnostics = diagnostics[i].take();
        sort_by_position(fronts[i].diagnostics);
        for (auto& message : fronts[i].messages()) result.messages.push_back(std::move(message));
    }
    if (!result.messages.empty()) return result;

    auto image = writer.finish();
    // This failure concerns the whole image and has no source position, so the message carries the
    // first module's main file name if there is one.
    if (!image) {
        const auto& names = fronts.front().program.files.names;
        result.messages.push_back(names.empty() ? image.error() : names.front() + ": " + image.error());
        return result;
    }
    CompiledProgram compiled;
    // The programs are moved out of fronts, so this has to come after the last use of linked and
    // of the file names.
    for (size_t i = 0; i < count; ++i)
        compiled.modules.push_back({std::move(fronts[i].program), std::move(offsets[i])});
    compiled.image = std::move(image).value();
    result.compiled = std::move(compiled);
    return result;
}

CompileResult compile_program(std::string_view source, std::string file_name, const IncludeReader& reader) {
    return compile_modules({SourceModule{std::string(source), std::move(file_name), reader}});
}

}  // namespace basrun::compiler
